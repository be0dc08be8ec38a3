#!/usr/bin/env bash
# The cost of the times record on the whole console: a 32 MiB flood from
# the simulated exchange drained (offscreen, capture on) by this build and
# by a build without line times (BASE_BIN, the bin folder of such a build),
# runs interleaved. For each run: the drain time, the console's CPU, whether
# the capture file is byte for byte the flood (against a bare cat), and for
# this build the record's size and whether every line has its time.
#   BASE_BIN=/path/to/base/build/bin bench/terminal/flood_times.sh [MIB] [RUNS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-32}
runs=${2:-5}
new="${VEXA_BIN:-$top/build/bin}"
base="${BASE_BIN:?BASE_BIN: the bin folder of a build without line times}"
check="$top/build/bin/line_times_check"
[ -x "$check" ] || check="$(dirname "$new")/bench/line_times_check"
[ -x "$check" ] || check=$(find "$top/build" -name line_times_check -type f | head -1)
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$tmp"' EXIT
bin=$new
. "$top/bench/console/flood_common.sh"

start_sim "$tmp/pty"
cat "$tmp/pty" >"$tmp/ref.log" & c=$!
wait_marker "$tmp/ref.log"; kill $c $sim 2>/dev/null; wait $sim 2>/dev/null || true
head -c "$(flood_bytes_in "$tmp/ref.log")" "$tmp/ref.log" >"$tmp/ref.body"
echo "flood: $(stat -c %s "$tmp/ref.body") bytes"

declare -A times cpus
for run in $(seq "$runs"); do
  for mode in off on; do
    bin=$base; [ $mode = on ] && bin=$new
    run_console offscreen ""
    head -c "$(flood_bytes_in "$cap")" "$cap" >"$tmp/cap.body"
    same=no; cmp -s "$tmp/cap.body" "$tmp/ref.body" && same=yes
    rec="-"
    if [ $mode = on ]; then
      tim=$(find "$tmp/prog/times" -name '*.TIM' | head -1)
      rec=$("$check" "$cap" "$tim" || true)
    fi
    printf 'run %d times %-3s %6.2f s (CPU %5.2f s)  capture byte-exact: %s  %s\n' \
      "$run" "$mode" "$elapsed" "$cpu" "$same" "$rec"
    times[$mode]+="$elapsed "
    cpus[$mode]+="$cpu "
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
m0=$(echo "${times[off]}" | median); m1=$(echo "${times[on]}" | median)
printf 'median drain: times off %.2f s, on %.2f s, ratio %.3f\n' "$m0" "$m1" "$(echo "$m1 / $m0" | bc -l)"
c0=$(echo "${cpus[off]}" | median); c1=$(echo "${cpus[on]}" | median)
printf 'median console CPU: times off %.2f s, on %.2f s, ratio %.3f\n' "$c0" "$c1" "$(echo "$c1 / $c0" | bc -l)"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
