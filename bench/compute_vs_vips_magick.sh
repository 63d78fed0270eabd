#!/usr/bin/env bash
# The Compute commands through `lumara-cli apply --second` on two 6000x4000
# JPEGs against libvips and ImageMagick doing the closest equivalent on the
# same files, each reading both JPEGs (Mask Edges: the 5x5 mean of one) and
# writing an uncompressed TIFF. Every tool runs with two threads. Best of
# three runs each.
#
# Needs the release build and the comparison tools (scripts/install-bench-deps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/release/src/cli/lumara-cli"
[ -x "$cli" ] || { echo "build the release preset first" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips missing: run scripts/install-bench-deps" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick missing: run scripts/install-deps" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export VIPS_CONCURRENCY=2 MAGICK_THREAD_LIMIT=2

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/a.jpg"
convert -size 1500x1000 plasma:fractal -seed 12 -resize 6000x4000! -quality 90 "$work/b.jpg"
a="$work/a.jpg"
b="$work/b.jpg"
printf '5 1 5 1\n1 1 1 1 1\n' >"$work/box5.mat"

best_ms() { # command... -> best wall time of three runs in ms
  local best=
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    e=$(date +%s%N)
    t=$(((e - s) / 1000000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

vips_multiply() {
  vips multiply "$a" "$b" "$work/product.v"
  vips linear "$work/product.v" "$work/vips.tif" 0.0039215686 0 --uchar
}
vips_average() {
  vips add "$a" "$b" "$work/sum.v"
  vips linear "$work/sum.v" "$work/vips.tif" 0.5 0 --uchar
}
vips_box5() { vips convsep "$a" "$work/vips.tif" "$work/box5.mat"; }
magick_multiply() { convert "$a" "$b" -compose Multiply -composite -compress none "$work/magick.tif"; }
magick_average() { convert "$a" "$b" -evaluate-sequence Mean -compress none "$work/magick.tif"; }
magick_box5() {
  convert "$a" -define convolve:scale='!' -morphology Convolve Square:2 -compress none \
    "$work/magick.tif"
}

# name | lumara line | vips | ImageMagick
ops=(
  "MULTIPLY|MULTIPLY|vips_multiply|magick_multiply"
  "AVERAGE|AVERAGE=50|vips_average|magick_average"
  "MASK_EDGES|MASK_EDGES=64,255|vips_box5|magick_box5"
)

printf '%-11s %9s %9s %9s %12s %12s\n' operation lumara vips magick lumara/vips lumara/magick
for row in "${ops[@]}"; do
  IFS='|' read -r name line vfn mfn <<<"$row"
  l=$(best_ms "$cli" apply "$a" "$work/lumara.tif" --second "$b" "$line")
  v=$(best_ms "$vfn")
  m=$(best_ms "$mfn")
  awk -v n="$name" -v l="$l" -v v="$v" -v m="$m" \
    'BEGIN { printf "%-11s %7d ms %6d ms %6d ms %12.2f %12.2f\n", n, l, v, m, l / v, l / m }'
done
