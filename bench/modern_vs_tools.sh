#!/usr/bin/env bash
# Opening a 12-megapixel HEIC, AVIF and JPEG XL at full size: our imaging
# library (tests/modern_formats/open_picture) against the codecs' own
# decoders writing a cheap raw file (heif-convert to Y4M, avifdec to Y4M,
# djxl to PPM). Wall-clock means from hyperfine; the ratio is ours/theirs.
# Usage: bench/modern_vs_tools.sh [build dir] [folder for the pictures]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
dir=${2:-/tmp/lumara_bench_modern}
open="$build/tests/modern_formats/open_picture"
[ -x "$open" ] || { echo "build open_picture in $build first" >&2; exit 1; }
for t in convert heif-enc heif-convert avifenc avifdec cjxl djxl hyperfine; do
  command -v "$t" >/dev/null || { echo "$t not found" >&2; exit 1; }
done
mkdir -p "$dir"
[ -f "$dir/photo.png" ] ||
  convert -size 4000x3000 plasma:fractal -blur 0x2 -depth 8 "$dir/photo.png"
[ -f "$dir/photo.heic" ] || heif-enc -q 80 -p preset=ultrafast -o "$dir/photo.heic" "$dir/photo.png"
[ -f "$dir/photo.avif" ] || avifenc -s 10 "$dir/photo.png" "$dir/photo.avif" >/dev/null
[ -f "$dir/photo.jxl" ] || cjxl -d 1 -e 3 "$dir/photo.png" "$dir/photo.jxl" 2>/dev/null

mean() { # json file
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}
printf "%-5s %10s %10s %7s\n" kind "ours s" "tool s" ratio
for kind in heic avif jxl; do
  f="$dir/photo.$kind"
  case $kind in
    heic) tool="heif-convert $f $dir/out.y4m" ;;
    avif) tool="avifdec $f $dir/out.y4m" ;;
    jxl) tool="djxl $f $dir/out.ppm" ;;
  esac
  hyperfine -N -w 1 -r 5 --export-json "$dir/ours.json" "$open $f" >/dev/null 2>&1
  hyperfine -N -w 1 -r 5 --export-json "$dir/tool.json" "$tool" >/dev/null 2>&1
  o=$(mean "$dir/ours.json")
  t=$(mean "$dir/tool.json")
  awk -v k="$kind" -v o="$o" -v t="$t" 'BEGIN { printf "%-5s %10.3f %10.3f %7.2f\n", k, o, t, o / t }'
done
