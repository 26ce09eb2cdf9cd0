#!/usr/bin/env bash
# Measures `kvl convert` beside djpeg (the floor for a JPEG: one full decode),
# ffmpeg and ImageMagick on the same generated pictures, in one run, and
# prints median wall times, peak RSS and the ratios between them.
#
#   bash bench/run.sh            # 5 runs of each tool on each picture
#   RUNS=9 bash bench/run.sh
#   BATCH=50 bash bench/run.sh   # a smaller batch (default 200 photos)
#
# Not a test: nothing here fails on a slow result; it only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-5}
batch=${BATCH:-200}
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
# The peer of the smooth path: libvips's thumbnailer, with shrink on load.
install_if_missing vipsthumbnail libvips-tools || true
# ImageMagick's own binary, not a wrapper that may stand in front of it.
magick_convert=$(command -v convert || true)
[ -x /usr/bin/convert ] && magick_convert=/usr/bin/convert

# ---------------------------------------------------------------- build
log "building kvl (Release) in $build ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target kvl -j2 > /dev/null
kvl=$build/cli/kvl
# The composition choices' rows run once kvl convert takes them.
kvl_choices=false
"$kvl" convert --help 2>&1 | grep -q -- '--fit' && kvl_choices=true

# ---------------------------------------------------------------- pictures
mkdir -p "$work"
gen=$build/make_picture
measure=$build/measure
for helper in make_picture measure; do
  if [ ! -x "$build/$helper" ] || [ "$build/$helper" -ot "bench/$helper.cpp" ]; then
    g++ -O2 -std=c++20 -o "$build/$helper" "bench/$helper.cpp"
  fi
done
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
# The batch: $batch photos of 1600 x 1200, each its own file (copies of one
# picture: each costs the same to decode, and the page cache holds them all).
batch_dir=$work/batch
if [ "$(find "$batch_dir" -name '*.jpg' 2> /dev/null | wc -l)" != "$batch" ]; then
  log "making the batch of $batch photos of 1600 x 1200 ..."
  rm -rf "$batch_dir"
  mkdir -p "$batch_dir"
  "$gen" 1600 1200 "$work/batch.ppm"
  cjpeg -quality 90 -outfile "$batch_dir/photo0000.jpg" "$work/batch.ppm"
  rm -f "$work/batch.ppm"
  for ((i = 1; i < batch; i++)); do
    cp "$batch_dir/photo0000.jpg" "$(printf '%s/photo%04d.jpg' "$batch_dir" "$i")"
  done
fi
batch_pictures=("$batch_dir"/*.jpg)

# ---------------------------------------------------------------- measuring
# The command line of TOOL on PICTURE, into the array `cmd`; false when the
# tool is missing or does not apply to the picture.
tool_command() {  # tool, picture file (or "batch")
  if [[ $2 == batch ]]; then
    case $1 in
      kvl) cmd=("$kvl" convert "${batch_pictures[@]}") ;;
      kvl-j1) cmd=("$kvl" convert -j 1 "${batch_pictures[@]}") ;;
      *) return 1 ;;
    esac
    return 0
  fi
  case $1 in
    kvl) cmd=("$kvl" convert "$2") ;;
    kvl-j1) return 1 ;;
    # The smooth path: covered, Lanczos, shrunk on load.
    kvl-smooth) $kvl_choices || return 1
      cmd=("$kvl" convert --fit cover --filter lanczos "$2") ;;
    # The default path plus Floyd-Steinberg: the cost of dithering one slide.
    kvl-fs) $kvl_choices && [[ $2 == *.jpg ]] || return 1
      cmd=("$kvl" convert --dither fs "$2") ;;
    vips) [[ $2 == *.jpg ]] && have vipsthumbnail || return 1
      cmd=(vipsthumbnail "$2" -s 320x240 --smartcrop centre -o "$work/vips-out.ppm") ;;
    cat) [[ $2 == *.bmp ]] || return 1
      cmd=(sh -c 'exec cat "$1" > /dev/null' cat "$2") ;;
    djpeg) [[ $2 == *.jpg ]] && have djpeg || return 1
      cmd=(djpeg -dct float -outfile /dev/null "$2") ;;
    ffmpeg) have ffmpeg || return 1
      cmd=(ffmpeg -nostdin -v error -y -i "$2" -vf scale=320:240:flags=neighbor -pix_fmt rgb565be
           -f rawvideo /dev/null) ;;
    magick) [ -n "$magick_convert" ] || return 1
      cmd=("$magick_convert" "$2" -sample '320x240!' ppm:/dev/null) ;;
  esac
}

# Rounds of one run of each tool, so that a change in the machine's load
# falls on every tool alike; the first round only warms the page cache.
# T[tool:picture] gets the median wall time, C[...] the median CPU time (user
# + system, steadier than wall time on a loaded machine), R[...] the largest
# peak RSS (KiB).
declare -A T C R SAMPLES CPU_SAMPLES
median() {
  printf '%s\n' "$@" | sort -g |
    awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'
}
tools=(kvl kvl-j1 kvl-smooth kvl-fs djpeg cat ffmpeg magick vips)
pictures=(photo.jpg photo_progressive.jpg photo.bmp batch)
for p in "${pictures[@]}"; do
  f=$work/$p
  [[ $p == batch ]] && f=batch
  log "measuring on $p ($runs rounds) ..."
  for ((round = 0; round <= runs; round++)); do
    for tool in "${tools[@]}"; do
      key=$tool:$p
      tool_command "$tool" "$f" || continue
      [ "${T[$key]:-}" = failed ] && continue
      if ! "$measure" "$work/report" "${cmd[@]}" > /dev/null 2> "$work/stderr"; then
        log "  $tool failed on $p: $(tail -n 2 "$work/stderr" | head -c 300)"
        T[$key]=failed
        R[$key]=failed
        continue
      fi
      [ "$round" = 0 ] && continue
      read -r wall cpu kib < "$work/report"
      SAMPLES[$key]+="$wall "
      CPU_SAMPLES[$key]+="$cpu "
      [ "$kib" -gt "${R[$key]:-0}" ] && R[$key]=$kib
    done
  done
  for tool in "${tools[@]}"; do
    key=$tool:$p
    [ -n "${SAMPLES[$key]:-}" ] && [ "${T[$key]:-}" != failed ] || continue
    T[$key]=$(median ${SAMPLES[$key]})
    C[$key]=$(median ${CPU_SAMPLES[$key]})
  done
done

# ---------------------------------------------------------------- report
ratio() {  # a / b, or "-" when either is missing
  if [[ ${1:-} =~ ^[0-9.]+$ && ${2:-} =~ ^[0-9.]+$ ]]; then awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; else echo "-"; fi
}
mb() { [[ ${1:-} =~ ^[0-9]+$ ]] && awk -v a="$1" 'BEGIN {printf "%.1f", a / 1024}' || echo "${1:-skipped}"; }
secs() { [[ ${1:-} =~ ^[0-9.]+$ ]] && printf '%.3f' "$1" || echo "${1:-skipped}"; }

echo
echo "kvl convert beside its peers: medians of $runs rounds; wall and CPU (user + system) seconds; peak RSS"
echo "host: $(nproc) cores; $(uname -sr); load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
printf '%-24s %-8s %10s %10s %10s\n' picture tool "wall s" "CPU s" "RSS MiB"
for p in "${pictures[@]}"; do
  for tool in "${tools[@]}"; do
    [[ $tool == djpeg && $p != *.jpg ]] && continue
    [[ $tool == cat && $p != *.bmp ]] && continue
    [[ $tool == kvl-j1 && $p != batch ]] && continue
    [[ $p == batch && $tool != kvl* ]] && continue
    [[ $p == batch && ( $tool == kvl-smooth || $tool == kvl-fs ) ]] && continue
    [[ ( $tool == kvl-fs || $tool == vips ) && $p != *.jpg ]] && continue
    printf '%-24s %-8s %10s %10s %10s\n' "$p" "$tool" "$(secs "${T[$tool:$p]:-skipped}")" \
      "$(secs "${C[$tool:$p]:-skipped}")" "$(mb "${R[$tool:$p]:-skipped}")"
  done
done
echo
echo "ratios:                                          wall    CPU"
for p in "${pictures[@]}"; do
  [[ $p == batch ]] && continue
  if [[ $p == *.jpg ]]; then
    target=0.92
    [[ $p == *progressive* ]] && target=1.00
    printf '  %-24s kvl / djpeg   (target <= %s) %6s %6s\n' "$p" "$target" \
      "$(ratio "${T[kvl:$p]:-}" "${T[djpeg:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[djpeg:$p]:-}")"
  else
    printf '  %-24s kvl / cat     (target <= 0.50) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[cat:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[cat:$p]:-}")"
  fi
  for tool in ffmpeg magick; do
    printf '  %-24s %-6s / kvl  (target >= 3)    %6s %6s\n' "$p" "$tool" \
      "$(ratio "${T[$tool:$p]:-}" "${T[kvl:$p]:-}")" "$(ratio "${C[$tool:$p]:-}" "${C[kvl:$p]:-}")"
  done
done
echo
echo "composition choices (kvl-smooth: --fit cover --filter lanczos; kvl-fs: --dither fs):"
printf '  %-24s kvl-smooth / kvl  (target <= 0.35) %6s %6s\n' photo.jpg \
  "$(ratio "${T[kvl-smooth:photo.jpg]:-}" "${T[kvl:photo.jpg]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.jpg]:-}" "${C[kvl:photo.jpg]:-}")"
printf '  %-24s kvl-smooth / vips (target <= 1.00) %6s %6s\n' photo.jpg \
  "$(ratio "${T[kvl-smooth:photo.jpg]:-}" "${T[vips:photo.jpg]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.jpg]:-}" "${C[vips:photo.jpg]:-}")"
printf '  %-24s kvl-smooth RSS / kvl RSS (target <= 1.00) %6s\n' photo.jpg \
  "$(ratio "${R[kvl-smooth:photo.jpg]:-}" "${R[kvl:photo.jpg]:-}")"
printf '  %-24s kvl-smooth / cat  (target <= 2.50) %6s %6s   RSS %s MiB (target <= 12)\n' photo.bmp \
  "$(ratio "${T[kvl-smooth:photo.bmp]:-}" "${T[cat:photo.bmp]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.bmp]:-}" "${C[cat:photo.bmp]:-}")" "$(mb "${R[kvl-smooth:photo.bmp]:-}")"
fs_ms=-
if [[ ${C[kvl-fs:photo.jpg]:-} =~ ^[0-9.]+$ && ${C[kvl:photo.jpg]:-} =~ ^[0-9.]+$ ]]; then
  fs_ms=$(awk -v a="${C[kvl-fs:photo.jpg]}" -v b="${C[kvl:photo.jpg]}" 'BEGIN {printf "%.1f", (a - b) * 1000}')
fi
printf '  %-24s kvl-fs - kvl, CPU ms per slide (target <= 2) %6s\n' photo.jpg "$fs_ms"
echo
printf '  %-24s kvl / kvl -j 1 (target <= 0.60 on 2 cores) %6s %6s   (%s photos, %s cores)\n' \
  batch "$(ratio "${T[kvl:batch]:-}" "${T[kvl-j1:batch]:-}")" \
  "$(ratio "${C[kvl:batch]:-}" "${C[kvl-j1:batch]:-}")" "$batch" "$(nproc)"
echo
echo "peak RSS of kvl:"
for p in photo.jpg photo_progressive.jpg; do
  size=$(stat -c %s "$work/$p")
  limit=$(( size / 1024 + 10240 ))
  printf '  %-24s %s MiB of %s MiB allowed (file size + 10 MiB)\n' "$p" "$(mb "${R[kvl:$p]:-}")" "$(mb "$limit")"
done
bmp_kib=$(( $(stat -c %s "$work/photo.bmp") / 1024 ))
printf '  %-24s %s MiB of 12.0 MiB allowed, whatever its size (the file: %s MiB)\n' \
  photo.bmp "$(mb "${R[kvl:photo.bmp]:-}")" "$(mb "$bmp_kib")"

