#!/usr/bin/env bash
# The X requests a visible console sends while it drains a flood: the
# console talks to Xvfb through xtrace (Debian package xtrace), and the
# requests from the flood's first byte on are counted by kind and by the
# region their image was put to. Shows which widget repaints during a flood.
#   [VEXA_BIN=DIR] [VEXA_DISPLAY=:N] bench/alarms/x_requests.sh [MIB] [MODE] [LIST]
#     MODE: none, rules (Alarms20.ini) or every (one rule matching nearly
#     every line); LIST: 1 opens the alarm list at start.
#     The console's display is VEXA_DISPLAY plus one.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-2}
mode=${2:-every}
list=${3:-}
bin="${VEXA_BIN:-$top/build/bin}"
display=${VEXA_DISPLAY:-:97}
proxy=":$((${display#:} + 1))"
command -v xtrace >/dev/null || { echo "needs xtrace (apt-get install xtrace)"; exit 1; }
[ -x "$bin/vexapbx" ] || { echo "build first: scripts/setup"; exit 1; }
tmp=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$tmp"' EXIT
. "$top/bench/console/flood_common.sh"

start_sim "$tmp/pty" --flood-faults 1000
cat "$tmp/pty" >"$tmp/flood.log" & c=$!
wait_marker "$tmp/flood.log"; kill $c $sim 2>/dev/null; wait $sim 2>/dev/null || true

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & pids+=($!)
sleep 1
xtrace -n -d "$display" -D "$proxy" -k -b -o "$tmp/x.log" >/dev/null 2>&1 & pids+=($!)
sleep 0.5
mkdir -p "$tmp/prog" "$tmp/work" "$tmp/run"
chmod 700 "$tmp/run"
cp "$bin/vexapbx" "$tmp/prog/"
printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$tmp/work/Setings.ini"
printf '1234\t3534\r\n' >"$tmp/work/cos.dat"
[ "$mode" = every ] && printf 'EXT^0^1^Warning^0^\r\n' >"$tmp/work/Alarms.ini"
[ "$mode" = rules ] && cp "$top/bench/alarms/Alarms20.ini" "$tmp/work/Alarms.ini"
python3 "$top/bench/alarms/pty_file_producer.py" "$tmp/flood.log" "$tmp/pty" "$tmp/go" >"$tmp/drain.out" & p=$!
until [ -L "$tmp/pty" ]; do sleep 0.01; done
(cd "$tmp/work" && DISPLAY=$proxy QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp/run" \
  VEXAPBX_PORTS="$tmp/pty" VEXAPBX_OPEN_ALARM_LIST=$list exec "$tmp/prog/vexapbx" >"$tmp/err" 2>&1) & v=$!
pids+=($v)
until cap=$(find "$tmp/prog/archive" -name '*.CAP' 2>/dev/null | head -1) && [ -n "$cap" ]; do sleep 0.01; done
dev=$(readlink "$tmp/pty")
until ls -l /proc/$v/fd 2>/dev/null | grep -q " $dev\$"; do sleep 0.01; done
sleep 1.5 # the window settles
from=$(wc -l <"$tmp/x.log")
echo "$cap" >"$tmp/go"
wait $p
echo "drained in $(cat "$tmp/drain.out") s ($mode, list ${list:-0})"
sleep 0.3
kill -TERM $v; wait $v || true
tail -n +"$from" "$tmp/x.log" >"$tmp/flood.x"
echo "requests by kind:"
grep -o 'Request([0-9,]*): [A-Za-z]*' "$tmp/flood.x" | sort | uniq -c | sort -rn | head -8
echo "image regions put (clip rectangles):"
grep -o 'SetClipRectangles.*' "$tmp/flood.x" | sed 's/.*rectangles=//' | sort | uniq -c | sort -rn | head -8
