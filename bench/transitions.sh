#!/usr/bin/env bash
# Every transition effect at 1920 x 1080 on one core: each effect's median
# frame time, then the slowest effect's and the median effect's with the frame
# rates they allow (goal: 60 and 200 frames a second). Times are the CPU time
# of the drawing thread, which a busy machine disturbs less than the clock.
# Usage: bench/transitions.sh [build dir] [frames per effect]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
frames=${2:-40}
bench="$build/bench/bench_transitions"
[ -x "$bench" ] || { echo "build bench_transitions in $build first" >&2; exit 1; }
if command -v taskset >/dev/null; then
  exec taskset -c 0 "$bench" --summary "$frames"
fi
exec "$bench" --summary "$frames"
