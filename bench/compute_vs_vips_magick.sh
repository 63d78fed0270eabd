#!/usr/bin/env bash
# The Compute commands through `lumara-cli apply --second` on two 6000x4000
# JPEGs against libvips and ImageMagick doing the closest equivalent on the
# same files, each reading both JPEGs (Mask Edges: the 5x5 mean of one) and
# writing an uncompressed TIFF. Every tool runs with two threads. Best of
# three runs each.
#
# Needs the release build and the comparison tools (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/a.jpg"
convert -size 1500x1000 plasma:fractal -seed 12 -resize 6000x4000! -quality 90 "$work/b.jpg"
a="$work/a.jpg"
b="$work/b.jpg"
printf '5 1 5 1\n1 1 1 1 1\n' >"$work/box5.mat"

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
