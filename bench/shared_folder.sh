#!/usr/bin/env bash
# Measures the writer in a crowded folder: `kvl convert -j 1 -o DIR` of
# SLIDES tiny bitmaps (their decode costs next to nothing) into an empty
# folder and into one that holds OTHERS other files, with the slides of the
# run before removed outside the measurement. Prints median wall and CPU
# times (user + system) and their ratio: a writer that lists the folder for
# each slide pays SLIDES x OTHERS names, one that lists it once pays OTHERS.
#
#   bash bench/shared_folder.sh                      # kvl from build/cli/kvl
#   KVL=build-bench/cli/kvl bash bench/shared_folder.sh
#   RUNS=9 SLIDES=300 OTHERS=20000 bash bench/shared_folder.sh
#
# Not a test: nothing here fails on a slow result; it only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
kvl=$(realpath "${KVL:-build/cli/kvl}")
runs=${RUNS:-5}
slides=${SLIDES:-300}
others=${OTHERS:-20000}
[ -x "$kvl" ] || {
  echo "shared_folder.sh: no kvl at $kvl (build it first, or set KVL)" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -O2 -std=c++20 -o "$work/measure" bench/measure.cpp
g++ -O2 -std=c++20 -o "$work/make_picture" bench/make_picture.cpp
mkdir "$work/pictures" "$work/empty" "$work/crowded"
"$work/make_picture" 16 16 "$work/pictures/tiny0000.bmp"
for ((i = 1; i < slides; i++)); do
  cp "$work/pictures/tiny0000.bmp" "$(printf '%s/pictures/tiny%04d.bmp' "$work" "$i")"
done
# Other people's files: empty ones, since only their names are listed.
(cd "$work/crowded" && seq -f 'other%05g.jpg' 1 "$others" | xargs touch)

declare -A WALL CPU
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
# Rounds of one run into each folder, so a change in the machine's load
# falls on both alike; the first round only warms the caches.
for ((round = 0; round <= runs; round++)); do
  for folder in empty crowded; do
    rm -f "$work/$folder"/*.kvl
    "$work/measure" "$work/report" "$kvl" convert -q -j 1 -o "$work/$folder" \
      "$work"/pictures/*.bmp
    [ "$round" = 0 ] && continue
    read -r wall cpu _ < "$work/report"
    WALL[$folder]+="$wall "
    CPU[$folder]+="$cpu "
  done
done
[ "$(find "$work/crowded" -name '*.kvl' | wc -l)" = "$slides" ] || {
  echo "shared_folder.sh: not every slide was written" >&2
  exit 1
}

echo "kvl convert -j 1 -o DIR, $slides slides: medians of $runs rounds; wall and CPU (user + system) seconds"
echo "host: $(nproc) cores; $(uname -sr); load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
printf '%-24s %10s %10s\n' folder "wall s" "CPU s"
declare -A W C
for folder in empty crowded; do
  W[$folder]=$(median ${WALL[$folder]})
  C[$folder]=$(median ${CPU[$folder]})
  label=$folder
  [ "$folder" = crowded ] && label="$others other files"
  printf '%-24s %10.3f %10.3f\n' "$label" "${W[$folder]}" "${C[$folder]}"
done
echo
echo "ratios:                                          wall    CPU"
printf '  %-24s crowded / empty (target <= 1.10 on CPU) %6s %6s\n' "$slides slides" \
  "$(awk -v a="${W[crowded]}" -v b="${W[empty]}" 'BEGIN {printf "%.2f", a / b}')" \
  "$(awk -v a="${C[crowded]}" -v b="${C[empty]}" 'BEGIN {printf "%.2f", a / b}')"
