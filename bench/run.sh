#!/usr/bin/env bash
# Measures `kvl convert` beside djpeg (the floor for a JPEG: one full decode),
# ffmpeg and ImageMagick on the same generated pictures, in one run, and
# prints median wall times, peak RSS and the ratios between them.
#
#   bash bench/run.sh            # 5 runs of each tool on each picture
#   RUNS=9 bash bench/run.sh
#
# Not a test: nothing here fails on a slow result; it only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-5}
work=${BENCH_DIR:-$root/build-bench/pictures}
build=$root/build-bench

log() { printf '%s\n' "$*" >&2; }

# ---------------------------------------------------------------- tools
have() { command -v "$1" > /dev/null 2>&1; }

install_if_missing() {  # command, Debian package
  have "$1" && return 0
  if [ "$(id -u)" = 0 ] && have apt-get; then
    log "installing $2 for $1 ..."
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$2"; } > /dev/null 2>&1 || true
  fi
  have "$1"
}

install_if_missing cjpeg libjpeg-turbo-progs || { log "cjpeg is needed to make the JPEG pictures"; exit 1; }
install_if_missing djpeg libjpeg-turbo-progs || true
install_if_missing ffmpeg ffmpeg || true
install_if_missing convert imagemagick || true
[ -x /usr/bin/time ] || install_if_missing /usr/bin/time time || true
[ -x /usr/bin/time ] || { log "/usr/bin/time (package time) is needed for peak RSS"; exit 1; }
# ImageMagick's own binary, not a wrapper that may stand in front of it.
magick_convert=$(command -v convert || true)
[ -x /usr/bin/convert ] && magick_convert=/usr/bin/convert

# ---------------------------------------------------------------- build
log "building kvl (Release) in $build ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target kvl -j2 > /dev/null
kvl=$build/cli/kvl

# ---------------------------------------------------------------- pictures
mkdir -p "$work"
gen=$build/make_picture
if [ ! -x "$gen" ] || [ "$gen" -ot bench/make_picture.cpp ]; then
  g++ -O2 -std=c++20 -o "$gen" bench/make_picture.cpp
fi
if [ ! -s "$work/photo.jpg" ] || [ ! -s "$work/photo_progressive.jpg" ]; then
  log "making the 4000 x 3000 JPEG pictures ..."
  "$gen" 4000 3000 "$work/photo.ppm"
  # cjpeg's defaults: baseline, 4:2:0 chroma subsampling.
  cjpeg -quality 90 -outfile "$work/photo.jpg" "$work/photo.ppm"
  cjpeg -quality 90 -progressive -outfile "$work/photo_progressive.jpg" "$work/photo.ppm"
  rm -f "$work/photo.ppm"
fi
if [ ! -s "$work/photo.bmp" ]; then
  log "making the 6000 x 4000 24-bit BMP picture ..."
  "$gen" 6000 4000 "$work/photo.bmp"
fi

# ---------------------------------------------------------------- measuring
# measure NAME PICTURE COMMAND...: runs the command $runs times after one
# warm-up run (page cache), prints "median_seconds peak_rss_kib".
measure() {
  local times=() rss=0 start end kib status
  "$@" > /dev/null 2>&1 || return 1
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    status=0
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2>&1 || status=$?
    end=$EPOCHREALTIME
    [ "$status" = 0 ] || return 1
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.6f", b - a}')")
    kib=$(tail -n 1 "$work/rss")
    [ "$kib" -gt "$rss" ] && rss=$kib
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}')
  echo "$median $rss"
}

declare -A T R
run_tool() {  # key, command...
  local key=$1 result
  shift
  if result=$(measure "$@"); then
    T[$key]=${result% *}
    R[$key]=${result#* }
  else
    T[$key]=failed
    R[$key]=failed
  fi
}

pictures=(photo.jpg photo_progressive.jpg photo.bmp)
for p in "${pictures[@]}"; do
  f=$work/$p
  log "measuring on $p ($runs runs each) ..."
  run_tool "kvl:$p" "$kvl" convert "$f"
  if [[ $p == *.jpg ]] && have djpeg; then
    run_tool "djpeg:$p" djpeg -dct float -outfile /dev/null "$f"
  fi
  if have ffmpeg; then
    run_tool "ffmpeg:$p" ffmpeg -nostdin -v error -y -i "$f" -vf scale=320:240:flags=neighbor \
      -pix_fmt rgb565be -f rawvideo /dev/null
  fi
  if [ -n "$magick_convert" ]; then
    run_tool "magick:$p" "$magick_convert" "$f" -sample '320x240!' ppm:/dev/null
  fi
done

# ---------------------------------------------------------------- report
ratio() {  # a / b, or "-" when either is missing
  if [[ ${1:-} =~ ^[0-9.]+$ && ${2:-} =~ ^[0-9.]+$ ]]; then awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; else echo "-"; fi
}
mb() { [[ ${1:-} =~ ^[0-9]+$ ]] && awk -v a="$1" 'BEGIN {printf "%.1f", a / 1024}' || echo "${1:-skipped}"; }
secs() { [[ ${1:-} =~ ^[0-9.]+$ ]] && printf '%.3f' "$1" || echo "${1:-skipped}"; }

echo
echo "kvl convert beside its peers: median of $runs runs, wall seconds; peak RSS in MiB"
echo "host: $(nproc) cores; $(uname -sr)"
echo
printf '%-24s %-8s %10s %10s\n' picture tool seconds "RSS MiB"
for p in "${pictures[@]}"; do
  for tool in kvl djpeg ffmpeg magick; do
    [[ $tool == djpeg && $p != *.jpg ]] && continue
    printf '%-24s %-8s %10s %10s\n' "$p" "$tool" "$(secs "${T[$tool:$p]:-skipped}")" "$(mb "${R[$tool:$p]:-skipped}")"
  done
done
echo
echo "ratios (time):"
for p in "${pictures[@]}"; do
  k=${T[kvl:$p]:-}
  [[ $p == *.jpg ]] && printf '  %-24s kvl / djpeg   = %s   (target <= 1.10)\n' "$p" "$(ratio "$k" "${T[djpeg:$p]:-}")"
  printf '  %-24s ffmpeg / kvl  = %s   (target >= 3)\n' "$p" "$(ratio "${T[ffmpeg:$p]:-}" "$k")"
  printf '  %-24s magick / kvl  = %s   (target >= 3)\n' "$p" "$(ratio "${T[magick:$p]:-}" "$k")"
done
echo
echo "peak RSS of kvl against file size + 10 MiB:"
for p in "${pictures[@]}"; do
  size=$(stat -c %s "$work/$p")
  limit=$(( size / 1024 + 10240 ))
  printf '  %-24s %s of %s MiB allowed\n' "$p" "$(mb "${R[kvl:$p]:-}") MiB" "$(mb "$limit")"
done
