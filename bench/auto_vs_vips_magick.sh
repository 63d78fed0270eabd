#!/usr/bin/env bash
# The automatic corrections through `lumara-cli` on a 6000x4000 JPEG against
# libvips and ImageMagick on the same file, all with two threads: Normalize
# (read the JPEG, measure, remap, write an uncompressed TIFF) against
# `vips hist_norm` and `convert -normalize`, and the statistics alone against
# `vips stats`. Best of three runs each.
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

convert -size 1500x1000 plasma:fractal -seed 11 -resize 6000x4000! -quality 90 "$work/photo.jpg"
in="$work/photo.jpg"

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
