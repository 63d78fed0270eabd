#!/usr/bin/env bash
# Neighbourhood filters through `lumara-cli apply` on a 6000x4000 JPEG against
# libvips and ImageMagick doing the same filter on the same file, each reading
# the JPEG and writing an uncompressed TIFF, all with two threads. Best of
# three runs each.
#
# Needs the release build and the comparison tools (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"
taskset_cmd=()
command -v taskset >/dev/null && taskset_cmd=(taskset -c 0,1)

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/photo.jpg"
in="$work/photo.jpg"

# The kernels as vips matrices (integer, with their divisors).
printf '3 3 9 0\n1 1 1\n1 1 1\n1 1 1\n' >"$work/box3.mat"
printf '5 5 21 0\n0 1 1 1 0\n0 1 2 1 0\n0 2 3 2 0\n0 1 2 1 0\n0 1 1 1 0\n' >"$work/descreen.mat"
box3='3x3:1,1,1,1,1,1,1,1,1'
descreen='5x5:0,1,1,1,0,0,1,2,1,0,0,2,3,2,0,0,1,2,1,0,0,1,1,1,0'

# name | lumara line | vips command | ImageMagick options
ops=(
  "Gaussian|GAUSSIAN=255|vips conv $in $work/vips.tif $work/box3.mat --precision integer|-define convolve:scale=! -morphology Convolve $box3"
  "Despeckle3|DESPECKLE=2|vips rank $in $work/vips.tif 3 3 4|-statistic Median 3x3"
  "Despeckle7|DESPECKLE=9|vips rank $in $work/vips.tif 7 7 24|-statistic Median 7x7"
  "Unsharp|UNSHARPMASK=160,48|vips sharpen $in $work/vips.tif|-unsharp 0x1"
  "Descreen|DESCREEN_MEDIUM|vips conv $in $work/vips.tif $work/descreen.mat --precision integer|-define convolve:scale=! -morphology Convolve $descreen"
  "Gamma|GAMMA=150,150,150|vips gamma $in $work/vips.tif --exponent 1.5|-gamma 1.5"
)

printf '%-11s %9s %9s %9s %12s %12s\n' operation lumara vips magick lumara/vips lumara/magick
for row in "${ops[@]}"; do
  IFS='|' read -r name line vcmd mopts <<<"$row"
  l=$(best_ms "$cli" apply "$in" "$work/lumara.tif" "$line")
  # shellcheck disable=SC2086
  v=$(best_ms $vcmd)
  # shellcheck disable=SC2086
  m=$(best_ms convert -limit thread 2 "$in" $mopts -compress none "$work/magick.tif")
  awk -v n="$name" -v l="$l" -v v="$v" -v m="$m" \
    'BEGIN { printf "%-11s %7d ms %6d ms %6d ms %12.2f %12.2f\n", n, l, v, m, l / v, l / m }'
done
