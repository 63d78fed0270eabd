#!/usr/bin/env bash
# Tone operations through `lumara-cli apply` on a 6000x4000 JPEG against
# libvips and ImageMagick doing the closest equivalent on the same file, each
# reading the JPEG and writing an uncompressed TIFF. Best of three runs each.
#
# Needs the release build and the comparison tools (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/photo.jpg"
in="$work/photo.jpg"

vips_saturation() {
  vips colourspace "$in" "$work/lch.v" lch
  vips linear "$work/lch.v" "$work/lch2.v" "1 1.5 1" "0 0 0"
  vips colourspace "$work/lch2.v" "$work/vips.tif" srgb
}

# name | lumara line | vips command | ImageMagick options
ops=(
  "GAMMA|GAMMA=150,150,150|vips gamma $in $work/vips.tif --exponent 1.5|-gamma 1.5"
  "BRIGHTNESS|BRIGHTNESS=40,40,40|vips linear $in $work/vips.tif 1.31 0|-brightness-contrast 30x0"
  "CONTRAST|CONTRAST=50,50,50|vips linear -- $in $work/vips.tif 1.39 -50|-brightness-contrast 0x30"
  "NEGATIVE|NEGATIVE|vips invert $in $work/vips.tif|-negate"
  "SATURATION|SATURATION=0,170|vips_saturation|-modulate 100,150"
)

printf '%-11s %9s %9s %9s %12s %12s\n' operation lumara vips magick lumara/vips lumara/magick
for row in "${ops[@]}"; do
  IFS='|' read -r name line vcmd mopts <<<"$row"
  l=$(best_ms "$cli" apply "$in" "$work/lumara.tif" "$line")
  # shellcheck disable=SC2086
  v=$(best_ms $vcmd)
  # shellcheck disable=SC2086
  m=$(best_ms convert "$in" $mopts -compress none "$work/magick.tif")
  awk -v n="$name" -v l="$l" -v v="$v" -v m="$m" \
    'BEGIN { printf "%-11s %7d ms %6d ms %6d ms %12.2f %12.2f\n", n, l, v, m, l / v, l / m }'
done
