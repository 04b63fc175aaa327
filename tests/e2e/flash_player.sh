#!/usr/bin/env bash
# Flash items played by glimmerbox-flash (Ruffle in Qt WebEngine), on one
# 1024x768 screen, in two runs (the browser's start is slow, so few):
#  1. A muted saver of a picture and three movies, each 200x150 centred at
#     its natural size (panel 201x151 at (412,309)): a looping one-frame movie of shapes
#     (ItemSeconds 2), a 2 s movie that stops on its last frame (ItemSeconds
#     -1), a movie Ruffle cannot play (ItemSeconds 2) and a picture. The
#     shapes' colours appear at their places in the panel (the slide's
#     background until their first frame); the looping movie stays 2 s and
#     the stopping one ends near its length, both from their first frame on
#     screen (however long the browser took to draw it), the broken one shows
#     its background colour for its time. Then the helper is killed during
#     the shapes movie: its panel keeps the movie's colour and the show goes on.
#  2. A saver with sound of a movie from the corpus, then one that sends
#     FSCommand "quit": both are drawn, and the show ends;
#     its requests for a movie and a page on a local web server never arrive.
# The pipe's mute command follows Mute in both (the engine's trace).
source "$(dirname "$0")/lib/show.bash"

helper="$(dirname "$GB_ENGINE")/../flash/helper/glimmerbox-flash"
[ -x "$helper" ] || { echo "skipped: built without glimmerbox-flash (GB_FLASH=OFF)"; exit 0; }
[ -f "$(dirname "$helper")/ruffle/ruffle.js" ] || fail "no Ruffle beside $helper (scripts/install-deps.sh fetches it)"

# Savers without movies never load a browser: the engine does not link it.
readelf -d "$GB_ENGINE" | grep -qi 'NEEDED.*WebEngine' && fail "the engine links Qt WebEngine"

start_xvfb 1024x768
M="$WORK/m"
mkdir -p "$M"
swf() { python3 "$(dirname "$0")/lib/make_swf.py" "$@" || fail "make_swf $*"; }
# Green stage, red top-left quarter, blue bottom-right quarter.
swf "$M/shapes.swf" --size 200x150 --fps 12 --frames 1 --background 20c020 \
    --rect 0,0,100,75,ff0000 --rect 100,75,100,75,0000ff
swf "$M/stops.swf" --size 200x150 --fps 12 --frames 24 --background ffff00 --stop-at-end --rect 0,0,100,75,ff0000
# A valid header of 200x150 in magenta, then a shape whose tag runs far past
# the end of the file: the colour is all there is to show.
python3 - "$M/stops.swf" "$M/broken.swf" <<'PY'
import struct, sys
good = open(sys.argv[1], 'rb').read()
head = good[8:8 + (5 + 4 * (good[8] >> 3) + 7) // 8 + 4]  # rectangle, rate, frame count
bg = struct.pack('<H', 9 << 6 | 0x3F) + struct.pack('<I', 3) + bytes.fromhex('ff00ff')
cut = struct.pack('<H', 2 << 6 | 0x3F) + struct.pack('<I', 100000) + b'\x01\x00' + b'\xff' * 30
body = head + bg + cut
open(sys.argv[2], 'wb').write(b'FWS\x08' + struct.pack('<I', 8 + len(body) + 100000) + body)
PY
# The quitting movie first asks for a movie and a page from the network.
start_http_server "$M"
swf "$M/quits.swf" --size 200x150 --fps 12 --frames 24 --background 808080 --quit-frame 12 \
    --get-url "2:_level1:http://127.0.0.1:$port/stops.swf" --get-url "3:_blank:http://127.0.0.1:$port/page.html"
cp "$GB_TEST_DATA/e2e/blue.bmp" "$M/"
manifest() {  # name, mute, items
  cat >"$M/$1.json" <<JSON
{
  "name": "E2E Flash $1",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 2, "DefDisplayOrder": 0,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": $2
  },
  "items": [$3]
}
JSON
  "$GB_PACK" "$M/$1.json" "$WORK/$1.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack $1"
}
manifest show true '{"file": "blue.bmp"}, {"file": "shapes.swf", "ItemSeconds": 2},
  {"file": "stops.swf", "ItemSeconds": -1}, {"file": "broken.swf", "ItemSeconds": 2}'
# A movie made by another tool comes first (from the test corpus), after a
# picture and with time enough for the browser's first start on a busy machine.
cp "$GB_TEST_DATA/swf/exiftool/Flash.swf" "$M/corpus.swf"
manifest quit false '{"file": "blue.bmp"}, {"file": "corpus.swf", "ItemSeconds": 8}, {"file": "quits.swf", "ItemSeconds": 30}'

GB_TRACE=1 "$WORK/show.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Watches two points of the panel with quick root-window dumps: (461,345) in
# the red quarter and (561,420) in the blue one. Prints "time colours" at each
# change and keeps that dump; ends at the second cycle's shapes after the
# helper was killed there, half a second in.
python3 - "$WORK" "$SAVER_PID" <<'PY' >"$WORK/changes" || fail "watch: $(cat "$WORK/changes") $(tail -30 "$WORK/log")"
import os, struct, subprocess, sys, time
out, saver = sys.argv[1], int(sys.argv[2])
def name(v):
    r, g, b = v >> 16 & 255, v >> 8 & 255, v & 255
    if r > 200 and g < 60 and b < 60: return 'red'
    if b > 200 and r < 60 and g < 60: return 'blue'
    if g > 150 and r < 80 and b < 80: return 'green'
    if r > 200 and g > 200 and b < 60: return 'yellow'
    if r > 200 and b > 200 and g < 60: return 'magenta'
    if all(24 <= c <= 40 for c in (r, g, b)): return 'back'
    return 'other'
def at(d, h, x, y):
    p = h[0] + h[19] * 12 + y * h[12] + x * h[11] // 8
    return int.from_bytes(d[p:p + 4], 'little' if h[7] == 0 else 'big')
last, n, start, killed = None, 0, time.time(), False
cycle = 0
while time.time() - start < 150:
    t = time.time()
    d = subprocess.run(['xwd', '-root', '-silent'], capture_output=True).stdout
    if len(d) < 100:  # xwd gave up on a window that went meanwhile: the next dump
        time.sleep(0.03)
        continue
    h = struct.unpack('>25I', d[:100])
    c = name(at(d, h, 461, 345)) + '/' + name(at(d, h, 561, 420))
    if c != last:
        n += 1
        open(f'{out}/change{n}.xwd', 'wb').write(d)
        print(f'{t:.3f} {c} {out}/change{n}.xwd', flush=True)
        if c == 'red/blue' and last != 'red/blue':
            cycle += 1
            if cycle == 2 and not killed:
                # The shapes again: the helper goes, mid-item.
                time.sleep(0.5)
                pids = subprocess.run(['pgrep', '-P', str(saver), '-f', 'glimmerbox-flash'],
                                      capture_output=True, text=True).stdout.split()
                for pid in pids:
                    os.kill(int(pid), 9)
                killed = True
                print(f'{time.time():.3f} killed {" ".join(pids)} -', flush=True)
        if killed and c.startswith('yellow'):
            sys.exit(0)
        last = c
    try:
        os.kill(saver, 0)
    except OSError:
        print('saver ended', flush=True)
        sys.exit(1)
    time.sleep(0.03)
sys.exit(1)
PY
cat "$WORK/changes"
kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended: $(tail -30 "$WORK/log")"
grep -q 'killed [0-9]' "$WORK/changes" || fail "no helper to kill: $(grep -i flash "$WORK/log" | tail -20)"

# The shapes in their places, the first time; GB_SHOTS keeps the picture.
first=$(awk '$2 == "red/blue" {print $3; exit}' "$WORK/changes")
convert "xwd:$first" "$WORK/shapes.png"
[ -z "${GB_SHOTS:-}" ] || cp "$WORK/shapes.png" "$GB_SHOTS/flash-shapes.png"
name_at() {
  local r g b
  IFS=, read -r r g b <<<"$(pixel "$1" "$2" "$3")"
  if [ "$r" -gt 200 ] && [ "$g" -lt 60 ] && [ "$b" -lt 60 ]; then echo red
  elif [ "$b" -gt 200 ] && [ "$r" -lt 60 ] && [ "$g" -lt 60 ]; then echo blue
  elif [ "$g" -gt 150 ] && [ "$r" -lt 80 ] && [ "$b" -lt 80 ]; then echo green
  elif [ "$r" -le 40 ] && [ "$g" -le 40 ] && [ "$b" -le 40 ]; then echo back
  else echo "other($r,$g,$b)"; fi
}
expect_at() {
  local got
  got=$(name_at "$WORK/shapes.png" "$1" "$2")
  [ "$got" = "$3" ] || fail "shapes at ($1,$2): expected $3, got $got"
}
# The stage, 200x150 shown all in 201x151 from (412,309): red on its
# top-left quarter (412..512 x 309..384), blue from (513,385) to (612,459).
expect_at 416 313 red
expect_at 508 380 red
expect_at 517 389 blue
expect_at 608 455 blue
expect_at 608 313 green
expect_at 416 455 green
expect_at 408 380 back
expect_at 617 380 back
expect_at 512 304 back

# Times from one change to the next (first cycle).
span() { awk -v a="$1" -v b="$2" '$2 ~ a && !s {s = $1} s && $2 ~ b && !e {e = $1} END {printf "%.2f", e - s}' "$WORK/changes"; }
# Each movie's time counts from its first frame; until then, and between
# items, the panel shows the slide's background.
shapes=$(span '^red/blue' '^back')
stops=$(span '^red/yellow' '^back')
broken=$(span '^magenta' '^back')
echo "looping one-frame movie ${shapes} s, stopping movie ${stops} s, broken movie ${broken} s"
awk -v d="$shapes" 'BEGIN { exit !(d > 1.7 && d < 2.4) }' || fail "the looping movie lasted $shapes s, not 2"
awk -v d="$stops" 'BEGIN { exit !(d > 1.7 && d < 2.5) }' || fail "the stopping movie lasted $stops s, not 2"
awk -v d="$broken" 'BEGIN { exit !(d > 1.7 && d < 2.5) }' || fail "the broken movie lasted $broken s, not 2"
grep -q 'magenta/magenta' "$WORK/changes" || fail "the broken movie's colour panel was not seen"
# Killed mid-item: its panel shows the movie's colour (after a moment of the
# background where the helper's window was), and the next item came.
after=$(awk '$2 == "killed" {k = 1; next} k && $2 != "back/back" {print $2; exit}' "$WORK/changes")
[ "$after" = "green/green" ] || fail "after the kill: $after, not the colour panel"
grep -q 'Flash helper crashed' "$WORK/log" || fail "the helper's end not traced: $(grep -i 'flash helper' "$WORK/log" | tail)"
grep -q 'Flash helper <- mute 1' "$WORK/log" || fail "no mute command for a muted show"
grep -q 'Flash helper <- mute 0' "$WORK/log" && fail "a mute 0 in a muted show"
grep -q 'first frame on screen' "$WORK/log" || fail "no first frame reported"
xdotool key Escape
expect_saver_exit 10

# 2. FSCommand "quit" from the movie (frame 12 of 24 at 12 fps) ends the show.
GB_TRACE=1 "$WORK/quit.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
helper_pid=""
for _ in $(seq 300); do
  helper_pid=$(pgrep -P "$SAVER_PID" -f glimmerbox-flash | head -n1 || true)
  [ -n "$helper_pid" ] && break
  sleep 0.1
done
[ -n "$helper_pid" ] || fail "no helper started: $(grep -i flash "$WORK/log" | tail)"
browser_pids=""
for _ in $(seq 100); do
  browser_pids=$(pgrep -P "$helper_pid" | tr '\n' ' ' || true)
  [ -n "$browser_pids" ] && break
  sleep 0.1
done
expect_saver_exit 60
grep -q 'Flash helper -> fscommand quit' "$WORK/log" || fail "quit did not come from the player: $(grep -i flash "$WORK/log" | tail)"
[ "$(grep -c 'first frame on screen' "$WORK/log")" -ge 2 ] || fail "the corpus movie was not drawn: $(grep -i 'flash helper' "$WORK/log")"
grep -q 'Flash helper <- mute 0' "$WORK/log" || fail "no mute 0 for a show with sound"
grep -q 'GET' "$WORK/http.log" && fail "the movie reached the network: $(cat "$WORK/http.log")"
# The helper and its browser's processes went with the show.
alive() { local p; for p in "$@"; do kill -0 "$p" 2>/dev/null && return 0; done; return 1; }
for _ in $(seq 50); do
  # shellcheck disable=SC2086
  alive "$helper_pid" $browser_pids || break
  sleep 0.1
done
kill -0 "$helper_pid" 2>/dev/null && fail "the helper outlived its show"
# shellcheck disable=SC2086
alive $browser_pids && fail "the browser's processes ($browser_pids) outlived the show"
echo "ok"
