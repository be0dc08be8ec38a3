#!/usr/bin/env bash
# The alarm watch's cost on the receive path: the console (offscreen,
# capture on) drains a flood from the simulated exchange with a fault report
# every 1000 lines, without rules and with the 20 rules of Alarms20.ini (10
# plain texts, 10 regular expressions), runs interleaved. For each run: the
# drain time, the peak resident memory, whether the capture file is byte for
# byte the flood (compared with what a bare cat read), and the alarms listed.
#   bench/alarms/flood_alarms.sh [MIB] [RUNS]      (default 32 MiB, 3 runs each)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-32}
runs=${2:-3}
bin="${VEXA_BIN:-$top/build/bin}"
[ -x "$bin/vexapbx" ] || { echo "build first: scripts/setup"; exit 1; }
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
. "$top/bench/console/flood_common.sh"
faults=(--flood-faults 1000)

# The reference: the flood as a bare cat reads it.
start_sim "$tmp/pty" "${faults[@]}"
cat "$tmp/pty" >"$tmp/ref.log" & c=$!
wait_marker "$tmp/ref.log"; kill $c $sim 2>/dev/null; wait $sim 2>/dev/null || true
head -c "$(flood_bytes_in "$tmp/ref.log")" "$tmp/ref.log" >"$tmp/ref.body"
echo "flood: $(stat -c %s "$tmp/ref.body") bytes, $(grep -a -c '^ALM ' "$tmp/ref.body") fault reports"

declare -A times cpus
for run in $(seq "$runs"); do
  for mode in none rules; do
    ini=""; [ $mode = rules ] && ini="$top/bench/alarms/Alarms20.ini"
    run_console offscreen "$ini" "${faults[@]}"
    head -c "$(flood_bytes_in "$cap")" "$cap" >"$tmp/cap.body"
    same=no; cmp -s "$tmp/cap.body" "$tmp/ref.body" && same=yes
    listed=$( (cat "$tmp/prog"/alarms/*/*/*.ALM 2>/dev/null || true) | wc -l)
    printf 'run %d %-6s %6.2f s (console CPU %5.2f s)   peak RSS %7s kB   capture byte-exact: %s   alarms recorded: %s\n' \
      "$run" "$mode" "$elapsed" "$cpu" "$rss" "$same" "$listed"
    times[$mode]+="$elapsed "
    cpus[$mode]+="$cpu "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m0=$(echo "${times[none]}" | median)
m1=$(echo "${times[rules]}" | median)
printf 'median drain: no rules %.2f s, 20 rules %.2f s, ratio %.3f\n' "$m0" "$m1" "$(echo "$m1 / $m0" | bc -l)"
c0=$(echo "${cpus[none]}" | median)
c1=$(echo "${cpus[rules]}" | median)
printf 'median console CPU: no rules %.2f s, 20 rules %.2f s, ratio %.3f\n' "$c0" "$c1" "$(echo "$c1 / $c0" | bc -l)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
