#!/usr/bin/env bash
# The adapter pulled and plugged back again and again during a flood: the
# console must come back every time without growing. Each cycle starts the
# simulated exchange on the same --link path with a flood of MIB mebibytes,
# lets it run for SECONDS, then ends it (the console sees its line lost)
# and waits a moment before the next start (the console reopens the path by
# itself). After every cycle the console's resident memory and number of open
# file descriptors are printed; at the end the first and last figures.
#   bench/console/replug_soak.sh [CYCLES] [SECONDS] [MIB]   (default 30 3 4)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cycles=${1:-30}
secs=${2:-3}
mib=${3:-4}
bin="${VEXA_BIN:-$top/build/bin}"
[ -x "$bin/vexapbx" ] || { echo "build first: scripts/setup"; exit 1; }
tmp=$(mktemp -d)
sim=""
con=""
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null || true
  [ -n "$con" ] && kill "$con" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/prog" "$tmp/work" "$tmp/run"
cp "$bin/vexapbx" "$tmp/prog/vexapbx"
chmod 700 "$tmp/run"
# Setings.ini: speed 38400, the first port, CR on, capture on, time-out 20 s.
printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  >"$tmp/work/Setings.ini"
printf '1234\t3534\r\n' >"$tmp/work/cos.dat"
link="$tmp/ttyPBX"

start_sim() {
  "$bin/pbxsim" --no-banner --flood "$mib" --link "$link" >>"$tmp/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
}
rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$con/status"; }
fds() { ls "/proc/$con/fd" | wc -l; }

start_sim
(cd "$tmp/work" && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$tmp/run" VEXAPBX_PORTS="$link" \
  exec "$tmp/prog/vexapbx" >"$tmp/console.out" 2>&1) &
con=$!
sleep "$secs"

printf '%5s %10s %5s %12s\n' cycle rss_KiB fds captured_MiB
first_rss="" first_fds=""
for c in $(seq "$cycles"); do
  kill "$sim"
  wait "$sim" 2>/dev/null || true
  sleep 1 # unplugged
  start_sim
  sleep "$secs"
  kill -0 "$con" 2>/dev/null || { echo "the console ended"; cat "$tmp/console.out"; exit 1; }
  r=$(rss_kib)
  f=$(fds)
  cap=$(du -sk "$tmp/prog/archive" | awk '{printf "%.1f", $1 / 1024}')
  printf '%5d %10d %5d %12s\n' "$c" "$r" "$f" "$cap"
  [ -z "$first_rss" ] && first_rss=$r && first_fds=$f
done
lost=$(grep -c 'lost:' "$tmp"/prog/logarch/*/*.LOG || true)
back=$(grep -c 'is back' "$tmp"/prog/logarch/*/*.LOG || true)
echo "after cycle 1: rss ${first_rss} KiB, ${first_fds} fds; after cycle ${cycles}: rss ${r} KiB, ${f} fds"
echo "log lines: ${lost} losses, ${back} returns"
