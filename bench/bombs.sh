#!/usr/bin/env bash
# Peak memory and time of `kvl convert` and of the chooser's preview on tiny
# files that claim huge pictures (tests/support/test_bombs.h makes them):
# an animated WebP with an 11000 x 11000 canvas, one with a 23 x 3,803,217
# canvas whose frame cannot be decoded, a GIF with a 65279 x 2048 screen and
# a defective frame, a 10000 x 10000 interlaced R,G,B PNG of zeros and a
# 100000 x 100000 grey one. Each is converted alone (-j 1) and as four
# copies at -j 4; the preview rows highlight four interlaced PNGs for
# HOLD_MS each (by default 100 and 1250: four within 0.4 s and within 5 s).
#
#   bash bench/bombs.sh
#   KVL=/other/kvl PREVIEW_BOMBS=/other/preview_bombs bash bench/bombs.sh  # another build
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-$build/bombs}
if [ -z "${KVL:-}" ] || [ -z "${PREVIEW_BOMBS:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
  cmake --build "$build" --target kvl preview_bombs > /dev/null
fi
kvl=${KVL:-$build/cli/kvl}
preview=${PREVIEW_BOMBS:-$build/bench/preview_bombs}
mkdir -p "$work"
if [ ! -x "$build/make_bombs" ] || [ "$build/make_bombs" -ot tests/support/test_bombs.h ] ||
   [ "$build/make_bombs" -ot bench/make_bombs.cpp ]; then
  g++ -O2 -std=c++20 -I. -o "$build/make_bombs" bench/make_bombs.cpp -lwebp -lz
fi
[ -s "$work/png_grey.png" ] || "$build/make_bombs" "$work"

printf '%-20s %-5s %10s %8s %6s  %s\n' picture jobs "peak MiB" "wall s" status message
row() {  # name jobs files...
  local name=$1 jobs=$2
  shift 2
  local out
  out=$(mktemp -d)
  local status=0
  /usr/bin/time -f '%M %e' -o "$out/time" "$kvl" convert -j "$jobs" -o "$out" "$@" \
    > /dev/null 2> "$out/err" || status=$?
  # time puts "Command exited with non-zero status N" first when it failed.
  read -r kb wall < <(tail -n 1 "$out/time")
  local message
  message=$(head -n 1 "$out/err" | sed 's/^kvl: [^:]*: //')
  printf '%-20s %-5s %10d %8s %6s  %s\n' "$name" "$jobs" $((kb / 1024)) "$wall" "$status" \
    "${message:-converted}"
  rm -rf "$out"
}
for name in webp_canvas.webp webp_tall.webp gif_screen.gif png_interlaced.png png_grey.png; do
  row "$name" 1 "$work/$name"
  copies=()
  for i in 1 2 3 4; do
    cp "$work/$name" "$work/copy$i-$name"
    copies+=("$work/copy$i-$name")
  done
  row "$name" 4 "${copies[@]}"
  rm -f "${copies[@]}"
done

for i in 1 2 3 4; do cp "$work/png_interlaced.png" "$work/pane$i.png"; done
for hold in ${HOLD_MS:-100 1250}; do
  printf 'preview, four 10000 x 10000 interlaced PNGs, %s ms each: ' "$hold"
  "$preview" "$hold" "$work"/pane1.png "$work"/pane2.png "$work"/pane3.png "$work"/pane4.png
done
rm -f "$work"/pane?.png

# The chooser's real pane (bench/pane_sweep.cpp, built with the window) swept
# over a mixed set, HOLD_MS each: given PANE_SWEEP=build/bench/pane_sweep.
if [ -n "${PANE_SWEEP:-}" ]; then
  mixed=()
  for i in 1 2; do
    for name in png_interlaced.png webp_canvas.webp png_grey.png png_interlaced.png gif_screen.gif \
        webp_tall.webp; do
      cp "$work/$name" "$work/mixed$i-${#mixed[@]}-$name"
      mixed+=("$work/mixed$i-${#mixed[@]}-$name")
    done
  done
  for hold in ${HOLD_MS:-150 1250}; do
    printf 'pane, %d mixed bombs, %s ms each: ' "${#mixed[@]}" "$hold"
    "$PANE_SWEEP" "$hold" "${mixed[@]}" 2> /dev/null
  done
  rm -f "${mixed[@]}"
fi
