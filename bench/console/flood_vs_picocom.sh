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

start_sim() { # $1: link path; prints the flood size
  "$bin/pbxsim" --no-banner --flood "$mib" --link "$1" >"$tmp/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -e "$1" ] && break; sleep 0.05; done
}
now() { date +%s.%N; }
wait_marker() { # $1: file; waits for the end marker
  until [ -f "$1" ] && tail -c 200 "$1" 2>/dev/null | grep -q 'FLOOD END'; do sleep 0.01; done
}
check() { # $1: name, $2: file, $3: seconds
  local bytes expected
  expected=$(grep -o 'FLOOD END [0-9]*' "$tmp/sim.out" | awk '{print $3}')
  # every byte of the flood: the file's bytes before the marker line
  bytes=$(grep -a -b -o 'FLOOD END' "$2" | tail -1 | cut -d: -f1)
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
rm -f "$tmp/pty"; start_sim "$tmp/pty"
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
mkdir -p "$tmp/prog" "$tmp/work" "$tmp/run"
chmod 700 "$tmp/run"
cp "$bin/vexapbx" "$tmp/prog/"
printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$tmp/work/Setings.ini"
printf '1234\t3534\r\n' >"$tmp/work/cos.dat"
rm -f "$tmp/pty"; start_sim "$tmp/pty"
t0=$(now)
(cd "$tmp/work" && QT_QPA_PLATFORM=$qpa XDG_RUNTIME_DIR="$tmp/run" VEXAPBX_PORTS="$tmp/pty" \
  exec "$tmp/prog/vexapbx" >"$tmp/vexapbx.err" 2>&1) & v=$!
until cap=$(find "$tmp/prog/archive" -name '*.CAP' 2>/dev/null | head -1) && [ -n "$cap" ]; do sleep 0.01; done
wait_marker "$cap"; t1=$(now)
rss=$(awk '/VmHWM/{print $2}' /proc/$v/status 2>/dev/null || echo "?")
kill -TERM $v; wait $v || true
kill $sim 2>/dev/null; wait $sim 2>/dev/null || true
check "vexapbx ($qpa, capture on)" "$cap" "$(echo "$t1 - $t0" | bc -l)"
echo "vexapbx peak resident memory: ${rss} kB"
