# Sourced by the side-by-side scripts: the release lumara-cli, the peers
# (libvips and ImageMagick, which scripts/install-deps brings), a scratch
# folder removed on exit, every tool held to two threads, and best_ms.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cli="$root/build/release/src/cli/lumara-cli"
[ -x "$cli" ] || { echo "build the release preset first" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips missing: run scripts/install-deps" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick missing: run scripts/install-deps" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# lumara-cli splits its rows over the machine's cores (two here).
export VIPS_CONCURRENCY=2 MAGICK_THREAD_LIMIT=2 OMP_NUM_THREADS=2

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
