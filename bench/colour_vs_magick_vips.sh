#!/usr/bin/env bash
# Reduction to 256 colours with Floyd-Steinberg dithering and the HLS shift on
# a 6000x4000 picture, against ImageMagick and libvips, every tool held to 2
# threads; then the colour error of each reduced picture against the
# original (mean and 99th percentile of the RGB distance and of delta E).
# Best of three runs each. The reduction alone is timed by bench_colour.
#
# Needs the release build and the comparison tools (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"
err="$root/build/release/bench/bench_colour_error"
[ -x "$err" ] || { echo "build the release preset first" >&2; exit 1; }

# A colourful stand-in for a photo, stored uncompressed so reading it costs little.
convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -blur 0x1 \
  -compress none "$work/photo.tif"
in="$work/photo.tif"

echo "reduce to 256 colours, Floyd-Steinberg (read TIFF, write palette PNG)"
l=$(best_ms "$cli" reduce "$in" "$work/lumara.png" 256 68)
m=$(best_ms convert "$in" -dither FloydSteinberg -colors 256 "$work/magick.png")
v=$(best_ms vips pngsave "$in" "$work/vips.png" --palette --dither 1)
printf '  lumara %6d ms   magick %6d ms   vips %6d ms   lumara/magick %.2f   lumara/vips %.2f\n' \
  "$l" "$m" "$v" "$(echo "$l / $m" | bc -l)" "$(echo "$l / $v" | bc -l)"
echo "  reduction alone in lumara: $("$cli" reduce "$in" "$work/lumara.png" 256 68)"
for tool in lumara magick vips; do
  printf '  %-7s %s\n' "$tool" "$("$err" "$in" "$work/$tool.png")"
done

echo "HLS shift (read TIFF, write TIFF)"
l=$(best_ms "$cli" apply "$in" "$work/lumara.tif" HLS=100,50,300)
m=$(best_ms convert "$in" -modulate 105,130,106 -compress none "$work/magick.tif")
v=$(best_ms sh -c "vips sRGB2HSV '$in' '$work/hsv.v' && vips HSV2sRGB '$work/hsv.v' '$work/vips.tif'")
printf '  lumara %6d ms   magick %6d ms   vips %6d ms   lumara/magick %.2f   lumara/vips %.2f\n' \
  "$l" "$m" "$v" "$(echo "$l / $m" | bc -l)" "$(echo "$l / $v" | bc -l)"
