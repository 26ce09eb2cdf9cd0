#!/usr/bin/env bash
# The batch window's slides a second beside `kvl convert -j` (every core)
# on bench/run.sh's batch: BATCH copies of one 1600 x 1200 photo. The
# window is driven offscreen by bench/batch_window.cpp, which times its run
# from "Konwertuj wszystkie" to the last slide (after the list and its
# previews); kvl is timed as a whole process. Rounds alternate the two, so
# a change in the machine's load falls on both.
#
#   bash bench/batch_window.sh          # 200 photos, 5 rounds
#   BATCH=50 RUNS=3 bash bench/batch_window.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build}
work=${BENCH_DIR:-$build/bench-pictures}
batch=${BATCH:-200}
runs=${RUNS:-5}
cmake --build "$build" --target kvl batch_window > /dev/null
mkdir -p "$work"
if [ ! -x "$work/make_picture" ] || [ "$work/make_picture" -ot bench/make_picture.cpp ]; then
  g++ -O2 -std=c++20 -o "$work/make_picture" bench/make_picture.cpp
fi
dir=$work/batch-window
if [ "$(find "$dir" -name '*.jpg' 2> /dev/null | wc -l)" != "$batch" ]; then
  rm -rf "$dir"
  mkdir -p "$dir"
  "$work/make_picture" 1600 1200 "$work/batch.ppm"
  cjpeg -quality 90 -outfile "$dir/photo0000.jpg" "$work/batch.ppm"
  rm -f "$work/batch.ppm"
  for ((i = 1; i < batch; i++)); do cp "$dir/photo0000.jpg" "$(printf '%s/photo%04d.jpg' "$dir" "$i")"; done
fi
pictures=("$dir"/*.jpg)
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
kvl_times=()
window_times=()
for ((round = 0; round <= runs; round++)); do
  rm -f "$dir"/*.kvl
  start=$(date +%s.%N)
  "$build/cli/kvl" convert -q "${pictures[@]}"
  end=$(date +%s.%N)
  rm -f "$dir"/*.kvl
  line=$("$build/bench/batch_window" "${pictures[@]}")
  # The first round warms the page cache.
  ((round == 0)) && continue
  kvl_times+=("$(echo "$end - $start" | bc -l)")
  window_times+=("$(echo "$line" | awk '{ print $2 }')")
done
rm -f "$dir"/*.kvl
kvl_s=$(printf '%s\n' "${kvl_times[@]}" | median)
window_s=$(printf '%s\n' "${window_times[@]}" | median)
printf 'batch of %d photos of 1600 x 1200, %d cores, median of %d rounds\n' "$batch" "$(nproc)" "$runs"
printf '  %-34s %8.3f s %8.1f slides/s\n' "kvl convert (every core)" "$kvl_s" "$(echo "$batch / $kvl_s" | bc -l)"
printf '  %-34s %8.3f s %8.1f slides/s\n' "batch window (every core)" "$window_s" "$(echo "$batch / $window_s" | bc -l)"
printf '  %-34s %8.2f   (target >= 0.90)\n' "window / kvl, slides a second" "$(echo "$kvl_s / $window_s" | bc -l)"
