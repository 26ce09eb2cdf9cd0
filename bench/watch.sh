#!/usr/bin/env bash
# Measures `kvl watch`: what it costs while idle (CPU time and wakeups in
# IDLE seconds, read from /proc/PID/stat and /proc/PID/status), its memory
# (VmRSS, VmHWM), and COUNT small pictures copied into the folder at once
# by one cp: the time until every slide is written, and how many lines
# each picture got (each must get exactly one); beside it, as the
# reference, `kvl convert -j` of the same pictures, copied in the same way
# (the copy is in its time too), and the ratio of the two.
#
#   bash bench/watch.sh                    # kvl from build/cli/kvl
#   KVL=build-bench/cli/kvl bash bench/watch.sh
#   COUNT=2000 IDLE=30 bash bench/watch.sh
#   JOBS=4 bash bench/watch.sh             # -j 4 for both (default: every core)
#
# Not a test: it reports what it saw and fails only when the watch itself
# misbehaves (it ends early, a picture is missed or converted twice).
set -euo pipefail
cd "$(dirname "$0")/.."
kvl=$(realpath "${KVL:-build/cli/kvl}")
count=${COUNT:-500}
idle=${IDLE:-10}
jobs=${JOBS:-$(nproc)}
[ -x "$kvl" ] || {
  echo "watch.sh: no kvl at $kvl (build it first, or set KVL)" >&2
  exit 1
}

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
folder=$work/folder staging=$work/staging reference=$work/reference
mkdir "$folder" "$staging" "$reference"

# A 64 x 48 24-bit bitmap: the 54 header bytes, then 64 * 3 * 48 bytes of
# pixels (rows of 192 bytes need no padding). Every copy differs.
bitmap() {
  printf 'BM\066\044\000\000\000\000\000\000\066\000\000\000'
  printf '\050\000\000\000\100\000\000\000\060\000\000\000\001\000\030\000'
  printf '\000\000\000\000\000\044\000\000\023\013\000\000\023\013\000\000'
  printf '\000\000\000\000\000\000\000\000'
  head -c 9216 /dev/urandom
}
for i in $(seq 1 "$count"); do bitmap > "$staging/p$i.bmp"; done
bitmap > "$folder/ready.bmp"

lines() { wc -l < "$work/out"; }
# Waits (polling, at most 300 s) until standard output has $1 lines.
wait_for_lines() {
  local deadline=$((SECONDS + 300))
  while [ "$(lines)" -lt "$1" ]; do
    kill -0 "$pid" 2> /dev/null || {
      echo "watch.sh: kvl watch ended early:" >&2
      cat "$work/err" >&2
      exit 1
    }
    [ "$SECONDS" -lt "$deadline" ] || {
      echo "watch.sh: only $(lines) of $1 lines after 300 s" >&2
      exit 1
    }
    sleep 0.01
  done
}
field() { awk -v f="$1" '$1 == f":" { print $2 }' "/proc/$pid/status"; }
# utime + stime in clock ticks: fields 14 and 15, counted after the ")"
# that ends the command's name.
cpu_ticks() { sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

: > "$work/out" # there before the watch starts, for lines() to count
"$kvl" watch -j "$jobs" "$folder" > "$work/out" 2> "$work/err" &
pid=$!
wait_for_lines 1

echo "== idle, $idle s"
ticks0=$(cpu_ticks) vol0=$(field voluntary_ctxt_switches) nonvol0=$(field nonvoluntary_ctxt_switches)
sleep "$idle"
ticks1=$(cpu_ticks) vol1=$(field voluntary_ctxt_switches) nonvol1=$(field nonvoluntary_ctxt_switches)
echo "CPU time:  $((ticks1 - ticks0)) ticks of 1/$(getconf CLK_TCK) s"
echo "wakeups:   $((vol1 - vol0)) voluntary, $((nonvol1 - nonvol0)) involuntary context switches"
echo "waits in:  $(cat "/proc/$pid/wchan")"
echo "memory:    VmRSS $(field VmRSS) kB, VmHWM $(field VmHWM) kB"

echo "== $count pictures copied at once"
start=$(date +%s.%N)
cp "$staging"/*.bmp "$folder"/
wait_for_lines $((count + 1))
end=$(date +%s.%N)
# One picture more, after them: the queue is first come, first served, so
# any second conversion of the copies would come before its line.
bitmap > "$folder/zz-last.bmp"
wait_for_lines $((count + 2))
watch_s=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
echo "all slides: $watch_s s (kvl watch -j $jobs)"
lines_for_copies=$(grep -c '/p[0-9]*\.bmp -> ' "$work/out" || true)
distinct=$(grep '/p[0-9]*\.bmp -> ' "$work/out" | sort -u | wc -l)
echo "lines:     $lines_for_copies for $count pictures, $distinct distinct"
echo "failures:  $(wc -l < "$work/err") lines on standard error"
echo "memory:    VmRSS $(field VmRSS) kB, VmHWM $(field VmHWM) kB"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
echo "exit after SIGTERM: $status"

echo "== the same $count pictures by kvl convert -j $jobs"
start=$(date +%s.%N)
cp "$staging"/*.bmp "$reference"/
"$kvl" convert -q -j "$jobs" "$reference"/*.bmp
end=$(date +%s.%N)
convert_s=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
echo "all slides: $convert_s s (kvl convert -j $jobs)"
echo "watch / convert: $(awk -v w="$watch_s" -v c="$convert_s" 'BEGIN { printf "%.2f", w / c }')"
[ "$lines_for_copies" -eq "$count" ] && [ "$distinct" -eq "$count" ] && [ "$status" -eq 0 ]
