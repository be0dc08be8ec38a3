#!/bin/sh
# Opening a capture day with the times gutter on against off, runs
# interleaved, medians:
#   bench/viewers/open_times.sh BENCH OFF ON RUNS [CPUS]
# BENCH: a viewers_bench; OFF and ON: program folders holding the same
# archive/YYYY/MM/DD-MM-YY.CAP, ON also its times/ record; CPUS: a taskset
# list (all cores when left out). CAP is the day's path under the folders.
set -eu
bench=$1 off=$2 on=$3 runs=$4 cpus=${5:-}
cap=${CAP:-archive/2007/01/01-01-07.CAP}
run() {
    if [ -n "$cpus" ]; then set -- taskset -c "$cpus" "$@"; fi
    "$@" 2>/dev/null | sed -n 's/.* in \([0-9.]*\) ms.*/\1/p'
}
out=$(mktemp)
i=0
while [ "$i" -lt "$runs" ]; do
    echo "$(run "$bench" open "$off/$cap") $(run "$bench" open "$on/$cap" times)" >>"$out"
    i=$((i + 1))
done
python3 - "$out" <<'PY'
import statistics, sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1]) if len(l.split()) == 2]
off, on = statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
print(f"{len(rows)} runs: median off {off:.2f} ms, on {on:.2f} ms, ratio {on / off:.3f}")
PY
rm -f "$out"
