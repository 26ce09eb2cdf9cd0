#!/usr/bin/env bash
# The window's preview redraw from its working copy, on one core, for a
# 4000 x 3000 (12-megapixel) JPEG made like bench/run.sh's photo.
#
#   bash bench/preview.sh [REDRAWS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-$build/pictures}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target preview_redraw > /dev/null
mkdir -p "$work"
if [ ! -x "$build/make_picture" ] || [ "$build/make_picture" -ot bench/make_picture.cpp ]; then
  g++ -O2 -std=c++20 -o "$build/make_picture" bench/make_picture.cpp
fi
if [ ! -s "$work/photo.jpg" ]; then
  "$build/make_picture" 4000 3000 "$work/photo.ppm"
  cjpeg -quality 90 -outfile "$work/photo.jpg" "$work/photo.ppm"
  rm -f "$work/photo.ppm"
fi
# One core, as the target is stated for one.
taskset -c 0 "$build/bench/preview_redraw" "$work/photo.jpg" "${1:-60}"
