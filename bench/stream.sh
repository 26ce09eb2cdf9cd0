#!/usr/bin/env bash
# Peak RSS of `kvl convert` on 48-megapixel PNG and TIFF files, which it
# reads from the file as the library asks instead of holding them, beside
# the same libraries' own decoders (pngtopam, tifftopnm), which hold the
# whole decoded picture.
#
#   bash bench/stream.sh                 # 3 runs of each, the largest peak kept
#   RUNS=5 bash bench/stream.sh
#   BEFORE=/path/to/an/older/kvl bash bench/stream.sh   # its column beside
#
# Not a test: nothing here fails on a large figure; it only reports, each
# row with its target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-3}
build=$root/build-bench
work=${BENCH_DIR:-$build/pictures}
before=${BEFORE:-}
width=8000
height=6000

log() { printf '%s\n' "$*" >&2; }
have() { command -v "$1" > /dev/null 2>&1; }

if ! have pngtopam || ! have pnmtopng || ! have pnmtotiff || ! have tifftopnm; then
  if [ "$(id -u)" = 0 ] && have apt-get; then
    log "installing netpbm ..."
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq netpbm; } \
      > /dev/null 2>&1 || true
  fi
fi
for tool in pngtopam pnmtopng pnmtotiff tifftopnm; do
  have "$tool" || { log "$tool (netpbm) is needed"; exit 1; }
done
[ -x /usr/bin/time ] || { log "/usr/bin/time (Debian's time) is needed"; exit 1; }

log "building kvl (Release) in $build ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target kvl > /dev/null
kvl=$build/cli/kvl
gen=$build/make_picture
if [ ! -x "$gen" ] || [ "$gen" -ot bench/make_picture.cpp ]; then
  g++ -O2 -std=c++20 -o "$gen" bench/make_picture.cpp
fi

mkdir -p "$work"
ppm=$work/stream48.ppm
if [ ! -s "$work/stream48.png" ] || [ ! -s "$work/stream48_interlaced.png" ] ||
  [ ! -s "$work/stream48.tif" ] || [ ! -s "$work/stream48_lzw.tif" ]; then
  log "making the $width x $height pictures ..."
  "$gen" "$width" "$height" "$ppm"
  pnmtopng "$ppm" > "$work/stream48.png" 2> /dev/null
  pnmtopng -interlace "$ppm" > "$work/stream48_interlaced.png" 2> /dev/null
  # Strips of about 8 KiB, one row each here: pnmtotiff's default, uncompressed.
  pnmtotiff "$ppm" > "$work/stream48.tif" 2> /dev/null
  pnmtotiff -lzw -rowsperstrip 16 "$ppm" > "$work/stream48_lzw.tif" 2> /dev/null
  rm -f "$ppm"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The largest peak RSS (KiB) of `runs` runs of the command; the command's
# own failure ends the script.
peak() {
  local most=0 kib
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%M' -o "$out/rss" "$@" > /dev/null 2> "$out/err" ||
      { log "failed: $* ($(cat "$out/err"))"; exit 1; }
    kib=$(cat "$out/rss")
    [ "$kib" -gt "$most" ] && most=$kib
  done
  echo "$most"
}
mib() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

printf 'peak RSS, MiB, the largest of %s runs (/usr/bin/time -f %%M)\n' "$runs"
printf '%-26s %9s %10s %9s %11s   %s\n' picture "file MiB" "kvl" "before" reference "kvl target"
for p in stream48.png stream48_interlaced.png stream48.tif stream48_lzw.tif; do
  f=$work/$p
  k=$(peak "$kvl" convert -q -o "$out" "$f")
  b=-
  [ -n "$before" ] && b=$(mib "$(peak "$before" convert -q -o "$out" "$f")")
  case $p in
    *.png) ref_name=pngtopam; r=$(peak sh -c 'exec pngtopam "$1"' pngtopam "$f") ;;
    *) ref_name=tifftopnm; r=$(peak sh -c 'exec tifftopnm "$1"' tifftopnm "$f") ;;
  esac
  case $p in
    *interlaced*) target="<= 1.00 x $ref_name: $(ratio "$k" "$r")" ;;
    *) target="<= 16 MiB: $(mib "$k")" ;;
  esac
  printf '%-26s %9s %10s %9s %6s %-10s  %s\n' "$p" "$(mib $(($(stat -c %s "$f") / 1024)))" \
    "$(mib "$k")" "$b" "$(mib "$r")" "($ref_name)" "$target"
done
