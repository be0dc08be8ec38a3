# Shared by the flood scripts (sourced): the simulated exchange flooding a
# fresh pty, and the console draining it into its capture file.
# Needs: $bin (the build's bin folder), $tmp (a scratch folder), $mib.

now() { date +%s.%N; }

start_sim() { # $1: link path, further arguments to pbxsim; sets $sim
  local link=$1
  shift
  rm -f "$link"
  "$bin/pbxsim" --no-banner --flood "$mib" --link "$link" "$@" >"$tmp/sim.out" 2>&1 &
  sim=$!
  for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
}

wait_marker() { # $1: file; waits for the end marker
  until [ -f "$1" ] && tail -c 200 "$1" 2>/dev/null | grep -q 'FLOOD END'; do sleep 0.01; done
}

flood_bytes_in() { # $1: file; the bytes before the flood's end marker
  grep -a -b -o 'FLOOD END' "$1" | tail -1 | cut -d: -f1
}

expected_flood_bytes() {
  grep -o 'FLOOD END [0-9]*' "$tmp/sim.out" | awk '{print $3}'
}

# The console on a fresh copy of the program (so its capture tree is in
# $tmp/prog), draining a flood. $1: the QPA platform, $2: an Alarms.ini to
# put in its working folder (empty: none), further arguments to pbxsim.
# Sets $elapsed (seconds), $cpu (the console's user and system seconds,
# steadier than $elapsed on a busy machine), $rss (peak resident kB), $cap
# (the capture file).
run_console() {
  local qpa=$1 alarms=$2 v t0 t1
  shift 2
  rm -rf "$tmp/prog" "$tmp/work" "$tmp/run"
  mkdir -p "$tmp/prog" "$tmp/work" "$tmp/run"
  chmod 700 "$tmp/run"
  cp "$bin/vexapbx" "$tmp/prog/"
  printf '\x07\x00\x00\x00\x01\x00\x00\x00\x01\x00\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' >"$tmp/work/Setings.ini"
  printf '1234\t3534\r\n' >"$tmp/work/cos.dat"
  [ -n "$alarms" ] && cp "$alarms" "$tmp/work/Alarms.ini"
  start_sim "$tmp/pty" "$@"
  t0=$(now)
  (cd "$tmp/work" && QT_QPA_PLATFORM=$qpa XDG_RUNTIME_DIR="$tmp/run" VEXAPBX_PORTS="$tmp/pty" \
    exec "$tmp/prog/vexapbx" >"$tmp/vexapbx.err" 2>&1) & v=$!
  until cap=$(find "$tmp/prog/archive" -name '*.CAP' 2>/dev/null | head -1) && [ -n "$cap" ]; do sleep 0.01; done
  wait_marker "$cap"; t1=$(now)
  rss=$(awk '/VmHWM/{print $2}' /proc/$v/status 2>/dev/null || echo "?")
  cpu=$(awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) / hz}' /proc/$v/stat 2>/dev/null || echo 0)
  kill -TERM $v; wait $v || true
  kill $sim 2>/dev/null; wait $sim 2>/dev/null || true
  elapsed=$(echo "$t1 - $t0" | bc -l)
}
