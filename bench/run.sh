#!/usr/bin/env bash
# Measures `kvl convert` beside djpeg (the floor for a JPEG: one full decode),
# ffmpeg and ImageMagick on the same generated pictures, in one run, and
# prints median wall times, peak RSS and the ratios between them.
#
#   bash bench/run.sh            # 5 runs of each tool on each picture
#   RUNS=9 bash bench/run.sh
#   BATCH=50 bash bench/run.sh   # a smaller batch (default 200 photos)
#   PICTURES=batch bash bench/run.sh   # only the batch rows (-j 1, -j 2, every core, -r)
#   TOOLS="kvl kvl-r" PICTURES=batch bash bench/run.sh   # only these tools' rows
#   SLIDES=50 bash bench/run.sh  # fewer slides written new and replaced (default 100)
#   STARTS=500 bash bench/run.sh # rounds of the start rows, a few ms each (default 200)
#
# Not a test: nothing here fails on a slow result; it only reports.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-5}
# A start costs a few milliseconds, in which a busy machine's noise is large:
# its rows take many more rounds.
starts=${STARTS:-200}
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
# The floors of the other kinds: the same libraries' own decoders.
install_if_missing pngtopam netpbm || true
install_if_missing heif-enc libheif-examples || true
install_if_missing heif-convert libheif-examples || true
install_if_missing avifenc libavif-bin || true
install_if_missing avifdec libavif-bin || true
install_if_missing giftopnm netpbm || true
install_if_missing cwebp webp || true
install_if_missing dwebp webp || true
# The peer of the smooth path: libvips's thumbnailer, with shrink on load.
install_if_missing vipsthumbnail libvips-tools || true
# ImageMagick's own binary, not a wrapper that may stand in front of it.
magick_convert=$(command -v convert || true)
[ -x /usr/bin/convert ] && magick_convert=/usr/bin/convert

# ---------------------------------------------------------------- build
log "building kvl (Release) in $build ..."
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVL_BUILD_UI=OFF > /dev/null
cmake --build "$build" --target kvl hello_floor -j2 > /dev/null
kvl=$build/cli/kvl
hello=$build/bench/hello_floor
# The composition choices' rows run once kvl convert takes them.
kvl_choices=false
"$kvl" convert --help 2>&1 | grep -q -- '--fit' && kvl_choices=true

# ---------------------------------------------------------------- pictures
mkdir -p "$work"
gen=$build/make_picture
measure=$build/measure
floor=$build/rle8_floor
for helper in make_picture measure rle8_floor; do
  if [ ! -x "$build/$helper" ] || [ "$build/$helper" -ot "bench/$helper.cpp" ]; then
    g++ -O2 -std=c++20 -o "$build/$helper" "bench/$helper.cpp"
  fi
done
if [ ! -x "$build/make_still_gif" ] || [ "$build/make_still_gif" -ot bench/make_still_gif.cpp ]; then
  g++ -O2 -std=c++20 -o "$build/make_still_gif" bench/make_still_gif.cpp -lgif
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
if [ ! -s "$work/photo.rle8.bmp" ]; then
  log "making the 6000 x 4000 RLE8 BMP picture ..."
  "$gen" 6000 4000 "$work/photo.rle8.bmp"
fi
if [ ! -s "$work/photo.png" ] && have pnmtopng; then
  log "making the 4000 x 3000 PNG picture ..."
  "$gen" 4000 3000 "$work/photo.ppm"
  pnmtopng "$work/photo.ppm" > "$work/photo.png"
  rm -f "$work/photo.ppm"
fi
if [ ! -s "$work/photo.heic" ] && have heif-enc && have pnmtopng; then
  log "making the 4032 x 3024 HEIC picture ..."
  "$gen" 4032 3024 "$work/heic.ppm"
  pnmtopng "$work/heic.ppm" > "$work/heic.png"
  heif-enc -q 90 "$work/heic.png" -o "$work/photo.heic" > /dev/null
  rm -f "$work/heic.ppm" "$work/heic.png"
fi
if [ ! -s "$work/photo.avif" ] && have avifenc && have pnmtopng; then
  log "making the 4032 x 3024 AVIF picture ..."
  "$gen" 4032 3024 "$work/avif.ppm"
  pnmtopng "$work/avif.ppm" > "$work/avif.png"
  avifenc -j 2 -s 8 "$work/avif.png" "$work/photo.avif" > /dev/null
  rm -f "$work/avif.ppm" "$work/avif.png"
fi
# A still GIF of 12 megapixels, whose memory is measured beside giftopnm's.
[ -s "$work/photo.gif" ] || "$build/make_still_gif" 4000 3000 "$work/photo.gif"
if [ ! -s "$work/photo.webp" ] || [ ! -s "$work/photo.lossless.webp" ] && have cwebp; then
  log "making the 4000 x 3000 WebP pictures (lossy and lossless) ..."
  "$gen" 4000 3000 "$work/webp.ppm"
  cwebp -quiet -q 90 "$work/webp.ppm" -o "$work/photo.webp"
  cwebp -quiet -lossless "$work/webp.ppm" -o "$work/photo.lossless.webp"
  rm -f "$work/webp.ppm"
fi
# A tiled TIFF with reduced-resolution pages (halving down to 250 x 187), as
# libvips writes a pyramid: the smooth path reads the page it needs.
if [ ! -s "$work/photo.pyramid.tif" ] && [ -s "$work/photo.png" ] && have vips; then
  log "making the 4000 x 3000 pyramid TIFF ..."
  vips tiffsave "$work/photo.png" "$work/photo.pyramid.tif" --pyramid --tile --compression lzw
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
# The same photos for a per-file driver, one kvl process each.
printf '%s\0' "${batch_pictures[@]}" > "$work/batch.list"
# The writer's own cost: $slides tiny bitmaps (decoding them costs next to
# nothing) converted by one process, once into a folder without their slides
# (removed before each run, outside the measurement) and once over the
# slides of the run before.
slides=${SLIDES:-100}
for kind in new replace; do
  if [ "$(find "$work/slides-$kind" -name '*.bmp' 2> /dev/null | wc -l)" != "$slides" ]; then
    rm -rf "$work/slides-$kind"
    mkdir -p "$work/slides-$kind"
    "$gen" 16 16 "$work/slides-$kind/tiny0000.bmp"
    for ((i = 1; i < slides; i++)); do
      cp "$work/slides-$kind/tiny0000.bmp" "$(printf '%s/slides-%s/tiny%04d.bmp' "$work" "$kind" "$i")"
    done
  fi
done

# ---------------------------------------------------------------- measuring
# The command line of TOOL on PICTURE, into the array `cmd`; false when the
# tool is missing or does not apply to the picture.
tool_command() {  # tool, picture file (or "batch", "slides", "startup")
  # Start and end of the program alone: what a per-file driver pays for
  # each picture.
  if [[ $2 == startup ]]; then
    case $1 in
      kvl-version) cmd=("$kvl" --version) ;;
      # The floor: a C++ hello world with the standard library alone.
      hello) cmd=("$hello") ;;
      true) cmd=(/bin/true) ;;
      *) return 1 ;;
    esac
    return 0
  fi
  [[ $1 == kvl-version || $1 == hello || $1 == true ]] && return 1
  if [[ $2 == slides ]]; then
    case $1 in
      kvl-new) cmd=("$kvl" convert -j 1 "$work"/slides-new/*.bmp) ;;
      kvl-replace) cmd=("$kvl" convert -j 1 "$work"/slides-replace/*.bmp) ;;
      *) return 1 ;;
    esac
    return 0
  fi
  [[ $1 == kvl-new || $1 == kvl-replace ]] && return 1
  if [[ $2 == batch ]]; then
    case $1 in
      kvl) cmd=("$kvl" convert "${batch_pictures[@]}") ;;
      kvl-j1) cmd=("$kvl" convert -j 1 "${batch_pictures[@]}") ;;
      kvl-j2) cmd=("$kvl" convert -j 2 "${batch_pictures[@]}") ;;
      # The same photos found by walking their folder (which holds their
      # slides too, sniffed and passed over).
      kvl-r) cmd=("$kvl" convert -r "$batch_dir") ;;
      # The photos as a per-file driver (xargs, GNU parallel, a job array)
      # hands them out: one process each, so each pays kvl's start.
      kvl-each) cmd=(xargs -0 -n 1 -a "$work/batch.list" "$kvl" convert -j 1) ;;
      *) return 1 ;;
    esac
    return 0
  fi
  case $1 in
    kvl) cmd=("$kvl" convert "$2") ;;
    kvl-j1 | kvl-j2 | kvl-r | kvl-each) return 1 ;;
    # The smooth path: covered, Lanczos, shrunk on load.
    kvl-smooth) $kvl_choices || return 1
      cmd=("$kvl" convert --fit cover --filter lanczos "$2") ;;
    # The default path plus Floyd-Steinberg: the cost of dithering one slide.
    kvl-fs) $kvl_choices && [[ $2 == *.jpg ]] || return 1
      cmd=("$kvl" convert --dither fs "$2") ;;
    vips) [[ $2 == *.jpg || $2 == *.webp ]] && have vipsthumbnail || return 1
      cmd=(vipsthumbnail "$2" -s 320x240 --smartcrop centre -o "$work/vips-out.ppm") ;;
    rle8-floor) [[ $2 == *.rle8.bmp ]] || return 1
      cmd=("$floor" "$2") ;;
    cat) [[ $2 == *.bmp ]] || return 1
      cmd=(sh -c 'exec cat "$1" > /dev/null' cat "$2") ;;
    pngtopam) [[ $2 == *.png ]] && have pngtopam || return 1
      cmd=(sh -c 'exec pngtopam "$1" > /dev/null' pngtopam "$2") ;;
    # The libraries' own decoders writing the bare Y, Cb, Cr planes.
    heif-convert) [[ $2 == *.heic || $2 == *.avif ]] && have heif-convert || return 1
      cmd=(heif-convert "$2" "$work/heif-out.y4m") ;;
    avifdec) [[ $2 == *.avif ]] && have avifdec || return 1
      cmd=(avifdec "$2" "$work/avif-out.y4m") ;;
    giftopnm) [[ $2 == *.gif ]] && have giftopnm || return 1
      cmd=(sh -c 'exec giftopnm "$1" > /dev/null' giftopnm "$2") ;;
    # The same libwebp's full decode, and its scaled one (to 640 x 480, what
    # the smooth path asks of a 4:3 picture).
    dwebp) [[ $2 == *.webp ]] && have dwebp || return 1
      cmd=(dwebp -quiet "$2" -ppm -o /dev/null) ;;
    dwebp-scaled) [[ $2 == *.webp ]] && have dwebp || return 1
      cmd=(dwebp -quiet "$2" -scale 640 480 -ppm -o /dev/null) ;;
    djpeg) [[ $2 == *.jpg ]] && have djpeg || return 1
      cmd=(djpeg -dct float -outfile /dev/null "$2") ;;
    # The floor of the smooth path: the library's cheapest reduced decode,
    # which still reads every coefficient of the file.
    djpeg-8th) [[ $2 == *.jpg ]] && have djpeg || return 1
      cmd=(djpeg -scale 1/8 -outfile /dev/null "$2") ;;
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
tools=(kvl kvl-j1 kvl-j2 kvl-r kvl-each kvl-new kvl-replace kvl-smooth kvl-fs djpeg djpeg-8th cat rle8-floor
  pngtopam heif-convert avifdec giftopnm dwebp dwebp-scaled ffmpeg magick vips kvl-version hello true)
[ -n "${TOOLS:-}" ] && read -r -a tools <<< "$TOOLS"
read -r -a pictures <<< "${PICTURES:-photo.jpg photo_progressive.jpg photo.bmp photo.rle8.bmp batch slides startup}"
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.png" ] && pictures+=(photo.png)
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.heic" ] && pictures+=(photo.heic)
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.avif" ] && pictures+=(photo.avif)
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.gif" ] && pictures+=(photo.gif)
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.webp" ] && pictures+=(photo.webp photo.lossless.webp)
[ -z "${PICTURES:-}" ] && [ -s "$work/photo.pyramid.tif" ] && pictures+=(photo.pyramid.tif)
for p in "${pictures[@]}"; do
  f=$work/$p
  [[ $p == batch || $p == slides || $p == startup ]] && f=$p
  rounds=$runs
  [[ $p == startup ]] && rounds=$starts
  log "measuring on $p ($rounds rounds) ..."
  for ((round = 0; round <= rounds; round++)); do
    for tool in "${tools[@]}"; do
      key=$tool:$p
      tool_command "$tool" "$f" || continue
      [ "${T[$key]:-}" = failed ] && continue
      [[ $tool == kvl-new ]] && rm -f "$work"/slides-new/*.kvl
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
echo "kvl convert beside its peers: medians of $runs rounds ($starts for the start rows); wall and CPU (user + system) seconds; peak RSS"
echo "host: $(nproc) cores; $(uname -sr); load average $(cut -d ' ' -f 1-3 /proc/loadavg)"
echo
printf '%-24s %-11s %10s %10s %10s\n' picture tool "wall s" "CPU s" "RSS MiB"
for p in "${pictures[@]}"; do
  for tool in "${tools[@]}"; do
    [[ ($tool == djpeg || $tool == djpeg-8th) && $p != *.jpg ]] && continue
    [[ $tool == cat && $p != *.bmp ]] && continue
    [[ $tool == rle8-floor && $p != *.rle8.bmp ]] && continue
    [[ $p == startup && $tool != kvl-version && $tool != hello && $tool != true ]] && continue
    [[ $p != startup && ($tool == kvl-version || $tool == hello || $tool == true) ]] && continue
    [[ $tool == pngtopam && $p != *.png ]] && continue
    [[ $tool == heif-convert && $p != *.heic && $p != *.avif ]] && continue
    [[ $tool == avifdec && $p != *.avif ]] && continue
    [[ $tool == giftopnm && $p != *.gif ]] && continue
    [[ ($tool == dwebp || $tool == dwebp-scaled) && $p != *.webp ]] && continue
    [[ ($tool == kvl-j? || $tool == kvl-r || $tool == kvl-each) && $p != batch ]] && continue
    [[ $p == batch && $tool != kvl && $tool != kvl-j? && $tool != kvl-r && $tool != kvl-each ]] &&
      continue
    [[ $p == slides && $tool != kvl-new && $tool != kvl-replace ]] && continue
    [[ $p != slides && ($tool == kvl-new || $tool == kvl-replace) ]] && continue
    [[ $tool == kvl-fs && $p != *.jpg ]] && continue
    [[ $tool == vips && $p != *.jpg && $p != *.webp ]] && continue
    printf '%-24s %-12s %10s %10s %10s\n' "$p" "$tool" "$(secs "${T[$tool:$p]:-skipped}")" \
      "$(secs "${C[$tool:$p]:-skipped}")" "$(mb "${R[$tool:$p]:-skipped}")"
  done
done
echo
echo "ratios:                                          wall    CPU"
for p in "${pictures[@]}"; do
  [[ $p == batch || $p == slides ]] && continue
  if [[ $p == startup ]]; then
    printf '  %-24s kvl --version / true (target <= 1.50) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl-version:$p]:-}" "${T[true:$p]:-}")" "$(ratio "${C[kvl-version:$p]:-}" "${C[true:$p]:-}")"
    printf '  %-24s kvl --version / hello (target <= 1.15) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl-version:$p]:-}" "${T[hello:$p]:-}")" "$(ratio "${C[kvl-version:$p]:-}" "${C[hello:$p]:-}")"
    continue
  fi
  if [[ $p == *.rle8.bmp ]]; then
    printf '  %-24s kvl / rle8-floor (target <= 1.50) %6s %6s   RSS %s MiB (target <= 12)\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[rle8-floor:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[rle8-floor:$p]:-}")" \
      "$(mb "${R[kvl:$p]:-}")"
  elif [[ $p == *.jpg ]]; then
    target=0.92
    [[ $p == *progressive* ]] && target=1.00
    printf '  %-24s kvl / djpeg   (target <= %s) %6s %6s\n' "$p" "$target" \
      "$(ratio "${T[kvl:$p]:-}" "${T[djpeg:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[djpeg:$p]:-}")"
  elif [[ $p == *.png ]]; then
    printf '  %-24s kvl / pngtopam (target <= 1.00) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[pngtopam:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[pngtopam:$p]:-}")"
  elif [[ $p == *.webp ]]; then
    printf '  %-24s kvl / dwebp   (target <= 1.10) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[dwebp:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[dwebp:$p]:-}")"
  elif [[ $p == *.heic ]]; then
    printf '  %-24s kvl / heif-convert (target <= 0.90) %6s %6s\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[heif-convert:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[heif-convert:$p]:-}")"
    printf '  %-24s RSS kvl / heif-convert (target <= 1.00) %6s\n' "$p" \
      "$(ratio "${R[kvl:$p]:-}" "${R[heif-convert:$p]:-}")"
  elif [[ $p == *.avif ]]; then
    printf '  %-24s kvl / avifdec (target <= 1.20) %6s %6s   RSS %6s (target <= 1.20)\n' "$p" \
      "$(ratio "${T[kvl:$p]:-}" "${T[avifdec:$p]:-}")" "$(ratio "${C[kvl:$p]:-}" "${C[avifdec:$p]:-}")" \
      "$(ratio "${R[kvl:$p]:-}" "${R[avifdec:$p]:-}")"
  elif [[ $p == *.gif ]]; then
    printf '  %-24s RSS kvl %s MiB (target <= 8), giftopnm %s MiB\n' "$p" \
      "$(mb "${R[kvl:$p]:-}")" "$(mb "${R[giftopnm:$p]:-}")"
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
printf '  %-24s kvl-smooth / djpeg -scale 1/8 (target <= 1.50) %6s %6s\n' photo.jpg \
  "$(ratio "${T[kvl-smooth:photo.jpg]:-}" "${T[djpeg-8th:photo.jpg]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.jpg]:-}" "${C[djpeg-8th:photo.jpg]:-}")"
printf '  %-24s kvl-smooth / vips (target <= 1.00) %6s %6s\n' photo.jpg \
  "$(ratio "${T[kvl-smooth:photo.jpg]:-}" "${T[vips:photo.jpg]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.jpg]:-}" "${C[vips:photo.jpg]:-}")"
printf '  %-24s kvl-smooth RSS / kvl RSS (target <= 1.00) %6s\n' photo.jpg \
  "$(ratio "${R[kvl-smooth:photo.jpg]:-}" "${R[kvl:photo.jpg]:-}")"
for p in photo.webp photo.lossless.webp; do
  printf '  %-24s kvl-smooth / kvl  (target <= 0.60) %6s %6s\n' "$p" \
    "$(ratio "${T[kvl-smooth:$p]:-}" "${T[kvl:$p]:-}")" "$(ratio "${C[kvl-smooth:$p]:-}" "${C[kvl:$p]:-}")"
  printf '  %-24s kvl-smooth / dwebp -scale (floor) %6s %6s   RSS %s MiB\n' "$p" \
    "$(ratio "${T[kvl-smooth:$p]:-}" "${T[dwebp-scaled:$p]:-}")" \
    "$(ratio "${C[kvl-smooth:$p]:-}" "${C[dwebp-scaled:$p]:-}")" "$(mb "${R[kvl-smooth:$p]:-}")"
  printf '  %-24s kvl-smooth / vips (target <= 1.00) %6s %6s\n' "$p" \
    "$(ratio "${T[kvl-smooth:$p]:-}" "${T[vips:$p]:-}")" \
    "$(ratio "${C[kvl-smooth:$p]:-}" "${C[vips:$p]:-}")"
done
printf '  %-24s kvl-smooth / kvl  (reduced page read) %6s %6s\n' photo.pyramid.tif \
  "$(ratio "${T[kvl-smooth:photo.pyramid.tif]:-}" "${T[kvl:photo.pyramid.tif]:-}")" \
  "$(ratio "${C[kvl-smooth:photo.pyramid.tif]:-}" "${C[kvl:photo.pyramid.tif]:-}")"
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
printf '  %-24s kvl -j 2 / kvl -j 1 (target: wall <= 0.55, CPU <= 1.10) %6s %6s\n' \
  batch "$(ratio "${T[kvl-j2:batch]:-}" "${T[kvl-j1:batch]:-}")" \
  "$(ratio "${C[kvl-j2:batch]:-}" "${C[kvl-j1:batch]:-}")"
printf '  %-24s one process a photo / kvl -j 1 (target <= 1.60) %6s %6s\n' batch \
  "$(ratio "${T[kvl-each:batch]:-}" "${T[kvl-j1:batch]:-}")" "$(ratio "${C[kvl-each:batch]:-}" "${C[kvl-j1:batch]:-}")"
printf '  %-24s kvl -r DIR / kvl DIR/*.jpg (target <= 1.05) %6s %6s\n' batch \
  "$(ratio "${T[kvl-r:batch]:-}" "${T[kvl:batch]:-}")" "$(ratio "${C[kvl-r:batch]:-}" "${C[kvl:batch]:-}")"
printf '  %-24s replace / new (target <= 1.20 on CPU) %6s %6s   (%s slides, -j 1)\n' slides \
  "$(ratio "${T[kvl-replace:slides]:-}" "${T[kvl-new:slides]:-}")" \
  "$(ratio "${C[kvl-replace:slides]:-}" "${C[kvl-new:slides]:-}")" "$slides"
[[ " ${pictures[*]} " == *" photo.jpg "* ]] || exit 0
echo
echo "peak RSS of kvl:"
for p in photo.jpg photo_progressive.jpg; do
  size=$(stat -c %s "$work/$p")
  limit=$(( size / 1024 + 10240 ))
  printf '  %-24s %s MiB of %s MiB allowed (file size + 10 MiB)\n' "$p" "$(mb "${R[kvl:$p]:-}")" "$(mb "$limit")"
done
if [ -s "$work/photo.png" ]; then
  # Read from the file as libpng asks, never held: bench/stream.sh has the
  # 48-megapixel rows.
  printf '  %-24s %s MiB of 16.0 MiB allowed, whatever its size\n' photo.png \
    "$(mb "${R[kvl:photo.png]:-}")"
fi
bmp_kib=$(( $(stat -c %s "$work/photo.bmp") / 1024 ))
printf '  %-24s %s MiB of 12.0 MiB allowed, whatever its size (the file: %s MiB)\n' \
  photo.bmp "$(mb "${R[kvl:photo.bmp]:-}")" "$(mb "$bmp_kib")"

