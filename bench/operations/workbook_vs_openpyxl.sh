#!/usr/bin/env bash
# Column B of a 100,000-row directory workbook, read by the console's reader
# and by python3-openpyxl in read-only mode, side by side; then the reader's
# peak memory at 100,000 and 400,000 rows.
#   bench/operations/workbook_vs_openpyxl.sh [build-dir]
# Needs the Debian package python3-openpyxl (not installed by scripts/setup:
# the comparison is not part of the tests).
set -euo pipefail
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null ||
  { echo "install python3-openpyxl first (apt-get install python3-openpyxl)"; exit 1; }
build=${1:-build}
prog="$build/bin/workbook_column_b"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$prog" --make "$dir/100k.xlsx" 100000
"$prog" --make "$dir/400k.xlsx" 400000

echo "== console reader, 100,000 rows"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$prog" "$dir/100k.xlsx"

echo "== python3-openpyxl read-only, 100,000 rows"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" /usr/bin/python3 - "$dir/100k.xlsx" <<'PY'
import sys, time
import openpyxl
t = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
ws = wb.worksheets[0]
cells = 0
for (value,) in ws.iter_rows(min_col=2, max_col=2, values_only=True):
    if value is not None:
        cells += 1
wb.close()
print("cells %d seconds %.3f" % (cells, time.perf_counter() - t))
PY

echo "== console reader, 400,000 rows (memory against row count)"
/usr/bin/time -f "elapsed %e s, max RSS %M KiB" "$prog" "$dir/400k.xlsx"
