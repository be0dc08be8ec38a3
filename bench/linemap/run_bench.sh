#!/usr/bin/env bash
# Times the workbook and cos.dat exports of a 100,000-line RC file (every line
# an ALC/16 extension) side by side with the same workbook written by a bare C
# program on libxlsxwriter and by python3-xlsxwriter. Prints wall time and
# peak resident memory (from /usr/bin/time -v) for each.
#   bench/linemap/run_bench.sh [BUILD_DIR] [LINES]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
lines=${2:-100000}
linemap=$build/bin/linemap
bare=$build/bin/linemap_bare_xlsx
window=$build/bin/linemap_window_bench
for b in "$linemap" "$bare" "$window"; do
  [ -x "$b" ] || { echo "missing $b: cmake --build $build --target linemap linemap_bare_xlsx linemap_window_bench"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$top/bench/linemap/make_rc.py" bench "$lines" > "$work/big.rc"
small=$((lines / 4))
/usr/bin/python3 "$top/bench/linemap/make_rc.py" bench "$small" > "$work/small.rc"

measure() { # label, command...
  local label=$1; shift
  /usr/bin/time -v -o "$work/time" "$@" > /dev/null
  local wall rss cpu
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time" |
    awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }')
  cpu=$(awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.2f", t }' "$work/time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time")
  printf '%-42s %8s s %8s s %7d MB\n' "$label" "$wall" "$cpu" $((rss / 1024))
}

echo "RC file: $lines lines, $(wc -c < "$work/big.rc") bytes; $(nproc) cores"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-42s %10s %10s %10s\n' "export" "wall" "user+sys" "peak RSS"
measure "linemap --xlsx ($lines rows)" "$linemap" --xlsx "$work/linemap.xlsx" "$work/big.rc"
measure "linemap --xlsx ($small rows)" "$linemap" --xlsx "$work/small.xlsx" "$work/small.rc"
measure "bare C libxlsxwriter, constant_memory" "$bare" "$work/big.rc" "$work/bare.xlsx"
measure "bare C libxlsxwriter, default mode" "$bare" --default-mode "$work/big.rc" "$work/bare-default.xlsx"
if /usr/bin/python3 -c 'import xlsxwriter' 2>/dev/null; then
  measure "python3-xlsxwriter, constant_memory" /usr/bin/python3 "$top/bench/linemap/workbook.py" "$work/big.rc" "$work/python.xlsx"
else
  echo "python3-xlsxwriter not installed (apt-get install python3-xlsxwriter): skipped"
fi
mkdir -p "$work/cos"
measure "linemap --cos ($lines lines)" "$linemap" --cos "$work/cos" "$work/big.rc"
echo "cos.dat: $(wc -l < "$work/cos/cos.dat") lines; workbooks: linemap $(stat -c %s "$work/linemap.xlsx") bytes, bare C $(stat -c %s "$work/bare.xlsx") bytes"
QT_QPA_PLATFORM=offscreen "$window" "$work/big.rc" "$work/window.xlsx" 2>/dev/null
