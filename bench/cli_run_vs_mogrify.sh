#!/usr/bin/env bash
# lumara-cli run over a folder of COUNT mixed files (default 1000) of SIZE
# (default 640x480) with -j 2 against ImageMagick's mogrify doing the same
# conversion (negate, gamma, write PNG).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$root/build/release/src/cli/lumara-cli"
[ -x "$cli" ] || { echo "build the release preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out-lumara" "$work/out-im"

count=${COUNT:-1000}
size=${SIZE:-640x480}
# COUNT inputs: JPEG, PNG, BMP, TIFF, TGA in turn, plus 4 broken files.
convert -size "$size" plasma:fractal -seed 7 "$work/base.png"
exts=(jpg png bmp tif tga)
for e in "${exts[@]}"; do convert "$work/base.png" "$work/base.$e"; done
n=0
for i in $(seq 0 $((count / 5 - 1))); do
  for e in "${exts[@]}"; do cp "$work/base.$e" "$work/in/f$n.$e"; n=$((n + 1)); done
done
for i in 1 2 3 4; do echo "not an image" > "$work/in/broken$i.png"; done
printf 'NEGATIVE\r\nGAMMA=120,120,120\r\n' > "$work/script.bip"

s=$(date +%s%N)
"$cli" run "$work/script.bip" "$work"/in/* -o "$work/out-lumara" --to png -j 2 || true
e=$(date +%s%N)
lumara_ms=$(( (e - s) / 1000000 ))

s=$(date +%s%N)
# mogrify stops at the first broken file, so it gets only the good ones.
# Two processes of one thread each, as lumara-cli's two jobs.
ls "$work"/in/f* | MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 \
  xargs -P 2 -n 50 mogrify -path "$work/out-im" -format png -negate -gamma 1.2
e=$(date +%s%N)
im_ms=$(( (e - s) / 1000000 ))

good=$(ls "$work"/in/f* | wc -l)
made=$(ls "$work/out-lumara" | wc -l)
echo "lumara-cli run -j 2: ${lumara_ms} ms for $((good + 4)) files ($good good, $made written)"
echo "mogrify (2 processes): ${im_ms} ms for the $good good files"
awk -v a="$lumara_ms" -v b="$im_ms" 'BEGIN { printf "ratio lumara/mogrify: %.2f\n", a / b }'
