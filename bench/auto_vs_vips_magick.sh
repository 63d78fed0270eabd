#!/usr/bin/env bash
# The automatic corrections through `lumara-cli` on a 6000x4000 JPEG against
# libvips and ImageMagick on the same file, all with two threads: Normalize
# (read the JPEG, measure, remap, write an uncompressed TIFF) against
# `vips hist_norm` and `convert -normalize`, and the statistics alone against
# `vips stats`. Best of three runs each.
#
# Needs the release build and the comparison tools (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/photo.jpg"
in="$work/photo.jpg"

n_l=$(best_ms "$cli" apply "$in" "$work/lumara.tif" NORMALIZE)
n_v=$(best_ms vips hist_norm "$in" "$work/vips.tif")
n_m=$(best_ms convert -limit thread 2 "$in" -normalize -compress none "$work/magick.tif")
s_l=$(best_ms "$cli" stats "$in")
s_v=$(best_ms vips stats "$in" "$work/stats.csv")

printf '%-10s %9s %9s %9s %12s %12s\n' operation lumara vips magick lumara/vips lumara/magick
awk -v l="$n_l" -v v="$n_v" -v m="$n_m" \
  'BEGIN { printf "%-10s %6d ms %6d ms %6d ms %12.2f %12.2f\n", "NORMALIZE", l, v, m, l / v, l / m }'
awk -v l="$s_l" -v v="$s_v" \
  'BEGIN { printf "%-10s %6d ms %6d ms %9s %12.2f %12s\n", "stats", l, v, "-", l / v, "-" }'
