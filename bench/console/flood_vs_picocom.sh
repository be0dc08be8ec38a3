#!/usr/bin/env bash
# Whole-program drain of a flood from the simulated exchange, side by side:
#   vexapbx (terminal view attached, capture on)  vs  picocom --logfile
#   (inside tmux, or inside xterm with --xvfb)    vs  a bare cat.
# Each run: pbxsim floods N MiB of CR LF lines on a fresh pty; the time is
# from the reader's start until the flood's end marker is in its file, and
# every byte of the flood is checked to be in that file.
#   bench/console/flood_vs_picocom.sh [--xvfb] [MIB]   (default 32 MiB)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
xvfb=0
if [ "${1:-}" = "--xvfb" ]; then xvfb=1; shift; fi
mib=${1:-32}
bin="${VEXA_BIN:-$top/build/bin}"
[ -x "$bin/vexapbx" ] || { echo "build first: scripts/setup"; exit 1; }
for p in picocom tmux; do command -v $p >/dev/null || { echo "needs $p (apt-get install $p)"; exit 1; }; done
tmp=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; tmux kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT

if [ $xvfb = 1 ]; then
  command -v xterm >/dev/null || { echo "needs xterm"; exit 1; }
  Xvfb :77 -screen 0 1280x800x24 >/dev/null 2>&1 &
  sleep 1
  export DISPLAY=:77
  qpa=xcb
else
  qpa=offscreen
fi

. "$top/bench/console/flood_common.sh"
check() { # $1: name, $2: file, $3: seconds
  local bytes expected
  expected=$(expected_flood_bytes)
  # every byte of the flood: the file's bytes before the marker line
  bytes=$(flood_bytes_in "$2")
  printf '%-34s %6.2f s   %8.1f MB/s   flood bytes in file %s of %s\n' "$1" "$3" \
    "$(echo "$expected / $3 / 1000000" | bc -l)" "$bytes" "$expected"
  [ "$bytes" = "$expected" ] || echo "   $((expected - bytes)) bytes short (picocom empties the port's input queue when it opens it)"
}

# a bare cat
start_sim "$tmp/pty"
t0=$(now); cat "$tmp/pty" >"$tmp/cat.log" & c=$!
wait_marker "$tmp/cat.log"; t1=$(now); kill $c $sim 2>/dev/null; wait $sim 2>/dev/null || true
check "cat" "$tmp/cat.log" "$(echo "$t1 - $t0" | bc -l)"

# picocom logging, feeding a terminal
start_sim "$tmp/pty"
t0=$(now)
if [ $xvfb = 1 ]; then
  xterm -geometry 160x50 -e picocom -q -b 38400 --logfile "$tmp/picocom.log" "$tmp/pty" & x=$!
else
  tmux new-session -d -s flood -x 160 -y 50 "picocom -q -b 38400 --logfile $tmp/picocom.log $tmp/pty"
fi
wait_marker "$tmp/picocom.log"; t1=$(now)
if [ $xvfb = 1 ]; then kill $x 2>/dev/null || true; else tmux kill-session -t flood; fi
kill $sim 2>/dev/null; wait $sim 2>/dev/null || true
check "picocom ($([ $xvfb = 1 ] && echo xterm || echo tmux))" "$tmp/picocom.log" "$(echo "$t1 - $t0" | bc -l)"

# the console: a copy of the program, so its capture tree is in $tmp
run_console "$qpa" ""
check "vexapbx ($qpa, capture on)" "$cap" "$elapsed"
echo "vexapbx peak resident memory: ${rss} kB"
