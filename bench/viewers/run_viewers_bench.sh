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
secs() { local s=$(date +%s.%N); "$@" >/dev/null; echo "$(date +%s.%N) $s" | awk '{printf "%.3f", $1-$2}'; }

if [ ! -d "$work/year/archive" ]; then
  "$bin" generate "$work/year" 365 2.8
fi
if [ ! -d "$work/busy/archive" ]; then
  "$bin" generate "$work/busy" 1 30
  "$bin" generate "$work/full" 1 330
fi
files=$(find "$work/year/archive" -type f | sort)
cat $files >/dev/null # same warm cache for both

echo "== find in the whole archive (365 days, $(du -sh "$work/year" | cut -f1))"
for c in case nocase; do
  flag=-F; [ $c = nocase ] && flag="-F -i"
  g=$(secs sh -c "LC_ALL=C grep $flag -c 'ALM 12' $(echo $files) >/dev/null")
  o=$( { /usr/bin/time -f "%e s %M kB" "$bin" findall "$work/year" "ALM 12" $c; } 2>&1 )
  echo "$c: grep $g s | ours: $o"
done

echo "== opening a busy day"
for d in busy full; do
  f=$(find "$work/$d/archive" -type f | head -1)
  w=$(secs wc -l "$f")
  o=$("$bin" open "$f")
  echo "$d: wc -l $w s | ours: $o"
done

echo "== find in a full terminal"
"$bin" termfind 60000 "ALM 12"
