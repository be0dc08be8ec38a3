#!/usr/bin/env bash
# The alarm watch's cost on the console's drain, with a producer faster than
# the console: the simulated exchange's flood (a fault report every 1000
# lines) is made once into a file, and each run writes that file into a
# fresh pty as fast as the console reads it (pty_file_producer.py). The time
# runs from the first byte written until the capture file holds the flood's
# end; start-up is not in it. Runs are interleaved, the median is given.
#
# Modes: none (no Alarms.ini), rules (the 20 rules of Alarms20.ini), every
# (one rule, "EXT", that matches nearly every line of the flood); each
# offscreen, in a visible window (on Xvfb) and offscreen with the alarm list
# open (VEXAPBX_OPEN_ALARM_LIST=1).
#   [VEXA_BIN=DIR] [VEXA_DISPLAY=:N] bench/alarms/drain_alarms.sh [MIB] [RUNS] [SETUPS]
#     SETUPS: any of offscreen visible list (default: all three)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
mib=${1:-32}
runs=${2:-3}
setups=${3:-"offscreen visible list"}
bin="${VEXA_BIN:-$top/build/bin}"
display=${VEXA_DISPLAY:-:97} # the Xvfb display the visible runs use
[ -x "$bin/vexapbx" ] || { echo "build first: scripts/setup"; exit 1; }
tmp=$(mktemp -d)
xvfb=""
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
. "$top/bench/console/flood_common.sh"

# The flood, once, as a bare cat reads it (the end marker included).
start_sim "$tmp/pty" --flood-faults 1000
cat "$tmp/pty" >"$tmp/flood.log" & c=$!
wait_marker "$tmp/flood.log"; kill $c $sim 2>/dev/null; wait $sim 2>/dev/null || true
body=$(flood_bytes_in "$tmp/flood.log")
echo "flood: $body bytes, $(head -c "$body" "$tmp/flood.log" | grep -a -c '^ALM ') fault reports," \
  "$(head -c "$body" "$tmp/flood.log" | grep -a -c 'EXT') lines holding EXT"
printf 'EXT^0^1^Warning^0^\r\n' >"$tmp/every.ini"

if [[ " $setups " == *" visible "* ]]; then
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  sleep 1
fi

drain() { # $1 setup, $2 Alarms.ini or ""; sets $elapsed $cpu $rss $same $listed
  local setup=$1 ini=$2 v qpa=offscreen list=""
  rm -rf "$tmp/prog" "$tmp/work" "$tmp/run" "$tmp/go"
  mkdir -p "$tmp/prog" "$tmp/work" "$tmp/run"
  chmod 700 "$tmp/run"
  cp "$bin/vexapbx" "$tmp/prog/"
  printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$tmp/work/Setings.ini"
  printf '1234\t3534\r\n' >"$tmp/work/cos.dat"
  [ -n "$ini" ] && cp "$ini" "$tmp/work/Alarms.ini"
  [ "$setup" = visible ] && qpa=xcb
  [ "$setup" = list ] && list=1
  python3 "$top/bench/alarms/pty_file_producer.py" "$tmp/flood.log" "$tmp/pty" "$tmp/go" >"$tmp/drain.out" & p=$!
  until [ -L "$tmp/pty" ]; do sleep 0.01; done
  (cd "$tmp/work" && DISPLAY=$display QT_QPA_PLATFORM=$qpa XDG_RUNTIME_DIR="$tmp/run" \
    VEXAPBX_PORTS="$tmp/pty" VEXAPBX_OPEN_ALARM_LIST=$list \
    exec ${WRAP:-} "$tmp/prog/vexapbx" >"$tmp/vexapbx.err" 2>&1) & v=$!
  until cap=$(find "$tmp/prog/archive" -name '*.CAP' 2>/dev/null | head -1) && [ -n "$cap" ]; do sleep 0.01; done
  # The console holds the device open (its start-up done), then a moment
  # for the window to settle.
  local dev
  dev=$(readlink "$tmp/pty")
  local waited=0
  until ls -l /proc/$v/fd 2>/dev/null | grep -q " $dev\$"; do
    sleep 0.01
    waited=$((waited + 1))
    if [ $waited -gt 2000 ]; then # a box instead of the port: say so, run again
      echo "the console did not open $dev; again" >&2
      kill $v $p 2>/dev/null; wait $v $p 2>/dev/null || true
      drain "$@"
      return
    fi
  done
  sleep 0.5
  # On a shared machine another program may be reopening a device path that
  # this pty now has (a console reconnecting to an exchange that ended): it
  # would read part of the flood. Such a run is made again.
  local others
  others=$(find /proc/[0-9]*/fd -lname "$dev" 2>/dev/null | cut -d/ -f3 | sort -u |
    grep -v -x -e "$v" -e "$p" || true)
  if [ -n "$others" ]; then
    echo "process $others also holds $dev; again" >&2
    kill $v $p 2>/dev/null; wait $v $p 2>/dev/null || true
    drain "$@"
    return
  fi
  local cpu0
  cpu0=$(awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' /proc/$v/stat)
  echo "$cap" >"$tmp/go.new" && mv "$tmp/go.new" "$tmp/go"
  wait $p
  elapsed=$(cat "$tmp/drain.out")
  cpu=$(awk -v hz="$(getconf CLK_TCK)" -v c0="$cpu0" '{print ($14 + $15) / hz - c0}' /proc/$v/stat)
  rss=$(awk '/VmHWM/{print $2}' /proc/$v/status)
  kill -TERM $v; wait $v || true
  same=no
  cmp -s <(head -c "$body" "$cap") <(head -c "$body" "$tmp/flood.log") && same=yes
  listed=$( (cat "$tmp/prog"/alarms/*/*/*.ALM 2>/dev/null || true) | wc -l)
  others=$(find /proc/[0-9]*/fd -lname "$dev" 2>/dev/null | cut -d/ -f3 | sort -u || true)
  if [ $same = no ] && [ -n "$others" ]; then
    echo "process $others held $dev during the run; again" >&2
    drain "$@"
  fi
}

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A times cpus
for run in $(seq "$runs"); do
  for setup in $setups; do
    for mode in none rules every; do
      ini=""
      [ $mode = rules ] && ini="${RULES_INI:-$top/bench/alarms/Alarms20.ini}"
      [ $mode = every ] && ini="$tmp/every.ini"
      drain "$setup" "$ini"
      printf 'run %d %-9s %-5s %6.2f s (console CPU %5.2f s)  peak RSS %7s kB  capture byte-exact: %s  alarms recorded: %s\n' \
        "$run" "$setup" "$mode" "$elapsed" "$cpu" "$rss" "$same" "$listed"
      times[$setup.$mode]+="$elapsed "
      cpus[$setup.$mode]+="$cpu "
    done
  done
done
for setup in $setups; do
  m0=$(echo "${times[$setup.none]}" | median)
  c0=$(echo "${cpus[$setup.none]}" | median)
  for mode in rules every; do
    m1=$(echo "${times[$setup.$mode]}" | median)
    c1=$(echo "${cpus[$setup.$mode]}" | median)
    printf '%-9s %-5s median drain %.2f s against %.2f s: ratio %.3f (console CPU ratio %.3f)\n' \
      "$setup" "$mode" "$m1" "$m0" "$(echo "$m1 / $m0" | bc -l)" "$(echo "$c1 / $c0" | bc -l)"
  done
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
