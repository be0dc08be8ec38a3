#!/usr/bin/env bash
# Figures for the viewers, side by side with grep and wc on the same files.
#   bench/viewers/run_viewers_bench.sh [work folder]   (default /tmp/vexa-viewers-bench)
# Generates (once) a year of busy capture days, about 1 GB, a 30 MB day and a
# 330 MB day, then times: find in the whole archive against grep -F -c with
# the same case setting; opening the busy days against wc -l; find presses in
# a full 60000-line terminal.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
bin=$top/build/bench/viewers_bench
work=${1:-/tmp/vexa-viewers-bench}
mkdir -p "$work"

if [ ! -d "$work/year/archive" ]; then
  "$bin" generate "$work/year" 365 2.8
fi
if [ ! -d "$work/busy/archive" ]; then
  "$bin" generate "$work/busy" 1 30
fi
if [ ! -d "$work/full/archive" ]; then
  "$bin" generate "$work/full" 1 330
fi
mapfile -t files < <(find "$work/year/archive" -type f | sort)
cat "${files[@]}" >/dev/null # the same warm cache for both
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
TIMEFORMAT='%R s real, %U s user'

echo "== find in the whole archive (${#files[@]} files, $(du -sh "$work/year" | cut -f1))"
for c in case nocase; do
  flags=(-F -c); [ $c = nocase ] && flags=(-F -i -c)
  for run in 1 2; do
    echo -n "$c run $run: grep ${flags[*]}: "
    # (grep stops at the first match when its output is /dev/null)
    { time LC_ALL=C grep "${flags[@]}" 'ALM 12' "${files[@]}" >"$work/grep.out"; } 2>&1
    echo -n "$c run $run: ours: "
    /usr/bin/time -f "(%e s real, %U s user, max RSS %M kB)" "$bin" findall "$work/year" "ALM 12" $c 2>&1
  done
done

echo "== opening a busy day"
for d in busy full; do
  f=$(find "$work/$d/archive" -type f | head -1)
  # Five of each, interleaved: single runs on a shared machine are noisy.
  for run in 1 2 3 4 5; do
    echo -n "$d run $run: wc -l: "
    { time wc -l "$f" >/dev/null; } 2>&1
    echo -n "$d run $run: ours: "
    /usr/bin/time -f "(%e s real, max RSS %M kB)" "$bin" open "$f" 2>&1 | grep -v '^This plugin'
  done
done

echo "== the alarm list of a busy day (20 rules: bench/alarms/Alarms20.ini)"
for run in 1 2 3 4 5; do
  f=$(find "$work/busy/archive" -type f | head -1)
  "$bin" alarmlist "$f" "$top/bench/alarms/Alarms20.ini" 2>&1 | grep -v '^This plugin'
done

echo "== find in a full terminal"
"$bin" termfind 60000 "ALM 12"
