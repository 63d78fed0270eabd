#!/usr/bin/env bash
# Saving a 6000x4000 picture as JPEG at quality 90: lumara-cli convert against
# cjpeg on the same pixels with the settings Save As uses (no chroma
# subsampling, optimised Huffman tables, floating-point DCT).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/release/src/cli/lumara-cli"
[ -x "$cli" ] || { echo "build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 6000x4000 plasma:fractal -seed 11 -depth 8 "$work/in.ppm"
convert "$work/in.ppm" "$work/in.bmp"

time_ms() {
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null
  e=$(date +%s%N)
  echo $(( (e - s) / 1000000 ))
}
best() { # the fastest of five runs
  local b=999999999 t
  for _ in 1 2 3 4 5; do t=$(time_ms "$@"); [ "$t" -lt "$b" ] && b=$t; done
  echo "$b"
}
ours=$(best "$cli" convert "$work/in.bmp" "$work/out.jpg" --quality 90)
theirs=$(best sh -c "cjpeg -quality 90 -sample 1x1 -optimize -dct float '$work/in.ppm' > '$work/ref.jpg'")
echo "lumara-cli convert: ${ours} ms"
echo "cjpeg:              ${theirs} ms"
awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "ratio lumara/cjpeg: %.2f\n", a / b }'
