#!/usr/bin/env bash
# Next between two 6000x4000 JPEGs in fit mode (bench_browse), beside djpeg
# decoding the same photo at the reduced scale the viewer decodes at.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench="$root/build/release/bench/bench_browse"
[ -x "$bench" ] || { echo "build the release preset first" >&2; exit 1; }
export LUMARA_BENCH_DIR=$(mktemp -d)
trap 'rm -rf "$LUMARA_BENCH_DIR"' EXIT

out=$("$bench" --benchmark_format=console 2>/dev/null | grep -E 'BM_')
echo "$out"
width=$(echo "$out" | sed -n 's/.*decoded width=\([0-9.k]*\).*/\1/p')
jpg="$LUMARA_BENCH_DIR/browse/photo-2.jpg"
# The reduced scale from the decoded width (6000 wide at full size).
case "$width" in
  6k|6000) scale=1/1 ;; 3k|3000) scale=1/2 ;; 1.5k|1500) scale=1/4 ;; 750) scale=1/8 ;;
  *) scale=1/4 ;;
esac
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
t=$(for _ in 1 2 3 4 5 6 7; do
      s=$(date +%s%N); djpeg -scale "$scale" -bmp -outfile /dev/null "$jpg"; e=$(date +%s%N)
      echo $(( (e - s) / 100000 ))
    done | median)
echo "djpeg -scale $scale: $((t / 10)).$((t % 10)) ms (median of 7)"
