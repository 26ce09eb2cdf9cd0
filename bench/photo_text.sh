#!/usr/bin/env bash
# What {title} and {description} cost: the metadata module's opening, and
# each photo's read beside its conversion, for photos made like bench/run.sh's
# (1600 x 1200 and 4000 x 3000 JPEGs) with an XMP title, an IPTC caption and
# an EXIF description written by the exiv2 tool; then kvl convert over a
# batch of them with --text '{name}' and with --text '{title|name}'.
#
#   bash bench/photo_text.sh [BATCH]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
work=${BENCH_DIR:-$build/pictures}/photo-text
batch=${1:-50}
command -v exiv2 > /dev/null || { echo "photo_text.sh: needs the exiv2 tool (apt install exiv2)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target photo_text kvl > /dev/null
mkdir -p "$work"
if [ ! -x "$build/make_picture" ] || [ "$build/make_picture" -ot bench/make_picture.cpp ]; then
  g++ -O2 -std=c++20 -o "$build/make_picture" bench/make_picture.cpp
fi
for size in 1600x1200 4000x3000; do
  photo=$work/photo-$size.jpg
  [ -s "$photo" ] && continue
  "$build/make_picture" "${size%x*}" "${size#*x}" "$work/photo.ppm"
  cjpeg -quality 90 -outfile "$photo" "$work/photo.ppm"
  rm -f "$work/photo.ppm"
  exiv2 -M"set Xmp.dc.title lang=x-default Morskie Oko" \
    -M"set Iptc.Application2.Caption Nad jeziorem" \
    -M"set Exif.Image.ImageDescription Sierpień 2004" "$photo"
done
"$build/bench/photo_text" "$work"/photo-*.jpg

rm -rf "$work/batch" && mkdir -p "$work/batch"
for n in $(seq -w 1 "$batch"); do cp "$work/photo-1600x1200.jpg" "$work/batch/IMG_$n.jpg"; done
for text in '{name}' '{title|name}'; do
  start=$(date +%s%N)
  "$build/cli/kvl" convert -j 1 -q --text "$text" "$work"/batch/*.jpg
  end=$(date +%s%N)
  echo "kvl convert -j 1 --text '$text', $batch photos: $(((end - start) / 1000000)) ms"
done
