#!/usr/bin/env bash
# Kills kvl -9 at random moments while it rewrites a slide in place (a
# slide the user may write in a folder that takes no new file from them),
# then counts the slides left that do not read:
#   raw    read with no journal to finish them (what a kill leaves on disk)
#   after  read by kvl as anyone meets them next (the journal finishes the
#          rewrite first)
# Needs root, to run kvl as nobody in a folder nobody may not write.
#   bench/kill_in_place.sh [KVL] [ROUNDS]
set -euo pipefail

kvl=$(realpath "${1:-build/cli/kvl}")
rounds=${2:-200}
[ "$(id -u)" -eq 0 ] || { echo "needs root" >&2; exit 1; }
command -v setpriv >/dev/null || { echo "needs setpriv (util-linux)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/locked" "$work/state" "$work/empty-state"
chown nobody "$work/state" "$work/empty-state"
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_STATE_HOME="$work/state" "$@"; }

# A 640 x 480 bitmap of stripes: its slide differs from the other's everywhere.
picture() {
  python3 - "$1" "$2" <<'EOF'
import struct, sys
path, shade = sys.argv[1], int(sys.argv[2])
w, h = 640, 480
row = bytes((x * 3 + shade) & 255 for x in range(w * 3))
pad = (4 - len(row) % 4) % 4
data = (row + b"\0" * pad) * h
header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
open(path, "wb").write(header + info + data)
EOF
}
picture "$work/a.bmp" 0
picture "$work/b.bmp" 77

# Every slide a round may rightly leave: a's or b's picture, each caption.
mkdir "$work/ref"
captions=("" "opis" "opis dłuższy niż tamten")
valid=" "
for p in a b; do
  for text in "${captions[@]}"; do
    cp "$work/$p.bmp" "$work/ref/x.bmp"
    "$kvl" convert -q --text "$text" "$work/ref/x.bmp"
    valid+="$(md5sum <"$work/ref/x.kvl" | cut -d' ' -f1) "
  done
done

cp "$work/a.bmp" "$work/locked/a.bmp"
"$kvl" convert -q "$work/locked/a.bmp"
chown nobody "$work/locked/a.kvl"
chmod 644 "$work/locked/a.kvl" "$work/locked/a.bmp"
chmod 755 "$work/locked"

check() {  # the slide as the kill left it, then as kvl meets it next
  local sum
  sum=$(md5sum <"$work/locked/a.kvl" | cut -d' ' -f1)
  [[ "$valid" == *" $sum "* ]] || raw=$((raw + 1))
  as_nobody "$kvl" info "$work/locked/a.kvl" >/dev/null 2>&1 || true
  sum=$(md5sum <"$work/locked/a.kvl" | cut -d' ' -f1)
  [[ "$valid" == *" $sum "* ]] || after=$((after + 1))
}

for command in caption convert; do
  raw=0 after=0
  for ((i = 0; i < rounds; i++)); do
    text=${captions[$((RANDOM % 3))]}
    if [ "$command" = caption ]; then
      args=(caption --text "$text" "$work/locked/a.kvl")
      [ -z "$text" ] && args=(caption --no-text "$work/locked/a.kvl")
    else
      cp "$work/$([ $((i % 2)) -eq 0 ] && echo b || echo a).bmp" "$work/locked/a.bmp"
      args=(convert -q --text "$text" "$work/locked/a.bmp")
    fi
    as_nobody "$kvl" "${args[@]}" >/dev/null 2>&1 &
    pid=$!
    # Somewhere in the few milliseconds the run takes.
    sleep "0.0$((RANDOM % 2))$((RANDOM % 10))"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    check
  done
  echo "kvl $command: $rounds kill -9 rounds on the in-place path:" \
    "$raw slides not whole as the kill left them, $after not whole when kvl read them next"
done
