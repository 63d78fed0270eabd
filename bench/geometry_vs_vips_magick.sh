#!/usr/bin/env bash
# Geometry through `lumara-cli apply` on a 6000x4000 JPEG against libvips and
# ImageMagick doing the same on the same file, each reading the JPEG and
# writing an uncompressed TIFF, all held to two threads. Best of three runs
# each, and a plain copy (convert) as the floor a quarter turn can approach.
# lumara-cli flushes its output to the disk before it ends (the others do
# not), so on a busy disk compare CPU time as well: /usr/bin/time -f %U+%S.
#
# Needs the release build, vips (libvips-tools) and ImageMagick (scripts/install-deps).
set -euo pipefail
. "$(dirname "$0")/common.sh"

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/photo.jpg"
in="$work/photo.jpg"

# name | lumara line | vips command | ImageMagick options
ops=(
  "COPY|NOMODIFYFLAG|vips copy $in $work/vips.tif|"
  "ROTATE90|ROTATE=90|vips rot $in $work/vips.tif d90|-rotate 90"
  "ROTATE33.5|ROTATE=33|vips rotate $in $work/vips.tif 33.5|-rotate 33.5"
  "RESAMPLE|RESAMPLE=1500,1000|vips resize $in $work/vips.tif 0.25 --kernel linear|-filter Triangle -resize 1500x1000!"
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
