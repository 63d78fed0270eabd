#!/usr/bin/env bash
# Start to first paint of a small picture opened by itself, alone in its
# folder and in a folder of 10,000 pictures (whose list fills in the
# background), median of several runs in Xvfb. Usage: bench/browse_first_paint.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
viewer="$root/build/release/src/app/lumara"
runs=${1:-11}
[ -x "$viewer" ] || { echo "build the release preset first" >&2; exit 1; }

if [ "${LUMARA_BENCH_INNER:-}" != 1 ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/run" "$tmp/alone" "$tmp/crowd" && chmod 700 "$tmp/run"
  convert -size 640x480 gradient:navy-orange "$tmp/alone/photo.jpg"
  cp "$tmp/alone/photo.jpg" "$tmp/crowd/photo.jpg"
  # 10,000 pictures, hard links of one so the folder costs no space.
  for i in $(seq -w 1 9999); do ln "$tmp/crowd/photo.jpg" "$tmp/crowd/p$i.jpg"; done
  LUMARA_BENCH_INNER=1 LUMARA_BENCH_TMP="$tmp" XDG_RUNTIME_DIR="$tmp/run" \
    XDG_CONFIG_HOME="$tmp/config" xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$runs"
  exit
fi

for folder in alone crowd; do
  file="$LUMARA_BENCH_TMP/$folder/photo.jpg"
  n=$(ls "$LUMARA_BENCH_TMP/$folder" | wc -l)
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    line=$(LUMARA_EXIT_AFTER_FIRST_PAINT=time "$viewer" "$file" 2>/dev/null | grep '^first paint')
    echo $(( (${line##* } - start) / 1000 ))
  done | sort -n | awk -v what="$folder ($n files)" '{ a[NR] = $1 } END {
    printf "%-20s start to first paint: median %.1f ms (min %.1f, max %.1f) over %d runs\n",
           what, a[int((NR + 1) / 2)] / 1000, a[1] / 1000, a[NR] / 1000, NR }'
done
