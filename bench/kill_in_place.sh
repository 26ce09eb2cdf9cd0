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
    if [ -n "$text" ]; then "$kvl" convert -q --text "$text" "$work/ref/x.bmp"; else "$kvl" convert -q "$work/ref/x.bmp"; fi
    valid+="$(md5sum <"$work/ref/x.kvl" | cut -d' ' -f1) "
  done
done

cp "$work/a.bmp" "$work/locked/a.bmp"
"$kvl" convert -q "$work/locked/a.bmp"
cp "$work/locked/a.kvl" "$work/ref/start.kvl"
chown nobody "$work/locked/a.kvl"
chmod 644 "$work/locked/a.kvl" "$work/locked/a.bmp"
chmod 755 "$work/locked"


# The kills, timed in Python: a shell's sleep is too coarse for a run of a
# few milliseconds. Every other round kills at a moment drawn from the later
# part of a run's time (measured first); the others the moment the slide's
# modification time moves, in the middle of its write.
export KVL_BENCH_WORK=$work KVL_BENCH_KVL=$kvl KVL_BENCH_ROUNDS=$rounds KVL_BENCH_VALID=$valid
python3 - <<'EOF'
import hashlib, os, random, signal, subprocess, time
work, kvl = os.environ["KVL_BENCH_WORK"], os.environ["KVL_BENCH_KVL"]
rounds, valid = int(os.environ["KVL_BENCH_ROUNDS"]), set(os.environ["KVL_BENCH_VALID"].split())
slide = f"{work}/locked/a.kvl"
env = dict(os.environ, XDG_STATE_HOME=f"{work}/state")
captions = ["", "opis", "opis dłuższy niż tamten"]

def nobody():
    os.setgroups([]); os.setgid(65534); os.setuid(65534)

def whole():
    with open(slide, "rb") as f:
        return hashlib.md5(f.read()).hexdigest() in valid

def args_of(command, i, text):
    if command == "caption":
        return ["caption", "--no-text", slide] if not text else ["caption", "--text", text, slide]
    src = f"{work}/{'b' if i % 2 == 0 else 'a'}.bmp"
    with open(src, "rb") as f, open(f"{work}/locked/a.bmp", "wb") as t:
        t.write(f.read())
    return ["convert", "-q"] + (["--text", text] if text else []) + [f"{work}/locked/a.bmp"]

def run(args):
    return subprocess.Popen([kvl] + args, env=env, preexec_fn=nobody,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

for command in ("caption", "convert"):
    times = []
    for i in range(5):
        start = time.monotonic()
        run(args_of(command, i, captions[i % 3])).wait()
        times.append(time.monotonic() - start)
    span = sorted(times)[2]
    raw = after = 0
    for i in range(rounds):
        before = os.stat(slide).st_mtime_ns
        child = run(args_of(command, i, random.choice(captions)))
        if i % 2 == 0:
            time.sleep(random.uniform(0.3 * span, 1.05 * span))
        else:
            # The moment the slide's bytes begin to change: kill then.
            deadline = time.monotonic() + 2 * span + 1
            while os.stat(slide).st_mtime_ns == before and child.poll() is None \
                    and time.monotonic() < deadline:
                pass
        child.send_signal(signal.SIGKILL)
        child.wait()
        raw += not whole()
        run(["info", slide]).wait()
        if not whole():
            after += 1
            # A whole slide again for the next round, which would otherwise
            # refuse this one and count it twice.
            with open(f"{work}/ref/start.kvl", "rb") as f, open(slide, "r+b") as t:
                good = f.read()
                t.write(good)
                t.truncate(len(good))
    print(f"kvl {command}: {rounds} kill -9 rounds on the in-place path (a run takes "
          f"{span * 1000:.1f} ms): {raw} slides not whole as the kill left them, "
          f"{after} not whole when kvl read them next")
EOF
