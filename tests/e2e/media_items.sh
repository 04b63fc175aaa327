#!/usr/bin/env bash
# A saver of a picture, a short video, a picture and a Flash movie of a minute
# with ItemSeconds 2, on one 1024x768 screen: the items come in order, the
# video plays in its panel (natural size, centred) under the logo and hands
# over when it ends, the Flash movie's panel shows its background colour (or
# the movie, where glimmerbox-flash draws it) and is cut after 2 s of it,
# and no temporary video file is left after Esc.
source "$(dirname "$0")/lib/show.bash"

command -v gst-launch-1.0 >/dev/null || fail "gst-launch-1.0 missing (scripts/install-deps.sh installs it)"
start_xvfb 1024x768
M="$WORK/m"
mkdir -p "$M"
cp "$GB_TEST_DATA/e2e/red.jpg" "$GB_TEST_DATA/e2e/blue.bmp" "$M/"
# 3 s of green, 320x240, no sound track.
gst-launch-1.0 -q videotestsrc num-buffers=45 pattern=solid-color foreground-color=0xFF00FF00 \
    ! video/x-raw,width=320,height=240,framerate=15/1 ! jpegenc ! avimux ! filesink location="$M/clip.avi" \
    || fail "no test video"
# A Flash movie of 160x120 with a yellow background: 60 frames at 1 fps.
python3 - "$M/movie.swf" <<'PY'
import struct, sys
nbits = 16
bits = format(nbits, '05b') + ''.join(format(v, '016b') for v in (0, 160 * 20, 0, 120 * 20))
bits += '0' * (-len(bits) % 8)
rect = int(bits, 2).to_bytes(len(bits) // 8, 'big')
tag = lambda code, body: struct.pack('<H', code << 6 | 0x3F) + struct.pack('<I', len(body)) + body
body = rect + struct.pack('<HH', 1 << 8, 60) + tag(9, b'\xff\xff\x00') + tag(1, b'') + b'\0\0'
open(sys.argv[1], 'wb').write(b'FWS\x08' + struct.pack('<I', 8 + len(body)) + body)
PY
convert -size 64x64 xc:white "$M/logo.png"
cat >"$M/media.json" <<'JSON'
{
  "name": "E2E Media",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 2, "DefDisplayOrder": 0, "LogoPosition": 6,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": true
  },
  "logo": "logo.png",
  "items": [
    {"file": "red.jpg"},
    {"file": "clip.avi"},
    {"file": "blue.bmp"},
    {"file": "movie.swf", "ItemSeconds": 2}
  ]
}
JSON
"$GB_PACK" "$M/media.json" "$WORK/media.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"
"$WORK/media.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Watches (440, 330) with quick root-window dumps (a screenshot through
# ImageMagick takes about a second, too coarse to time a 2 s item): prints
# "time colour" at every change and keeps that dump, until red follows yellow.
# The point lies in the picture (312..712 x 234..534), the video panel
# (352..673 x 264..505) and the Flash panel (432..593 x 324..445), outside the
# blue picture and the logo (480..544 x 352..416).
python3 - "$WORK" <<'PY' >"$WORK/changes" || fail "watch: $(cat "$WORK/changes")"
import struct, subprocess, sys, time
out = sys.argv[1]
def name(r, g, b):
    if r > 220 and g > 220 and b < 40: return 'yellow'
    if r > 220 and g < 40 and b < 40: return 'red'
    # The video's green passes through JPEG and a colour conversion: a little off.
    if g > 150 and r < 60 and b < 90: return 'green'
    if b > 220 and r < 40 and g < 40: return 'blue'
    if all(24 <= v <= 40 for v in (r, g, b)): return 'back'
    return 'other'
last, n, seen, start = None, 0, [], time.time()
while time.time() - start < 60:
    t = time.time()
    d = subprocess.run(['xwd', '-root', '-silent'], capture_output=True).stdout
    # xwd gives up when a window it lists goes meanwhile (the Flash helper's
    # browser makes and drops some): the next dump.
    if len(d) < 100:
        time.sleep(0.03)
        continue
    h = struct.unpack('>25I', d[:100])
    p = h[0] + h[19] * 12 + 330 * h[12] + 440 * h[11] // 8
    v = int.from_bytes(d[p:p + 4], 'little' if h[7] == 0 else 'big')
    c = name(v >> 16 & 255, v >> 8 & 255, v & 255)
    if c != last:
        n += 1
        open(f'{out}/change{n}-{c}.xwd', 'wb').write(d)
        print(f'{t:.3f} {c} {out}/change{n}-{c}.xwd', flush=True)
        seen.append(c)
        last = c
        if c == 'red' and 'yellow' in seen:
            sys.exit(0)
    time.sleep(0.03)
sys.exit(1)
PY
seq_seen=$(awk '{printf " %s", $2}' "$WORK/changes")
echo "sequence:$seq_seen"
case "$seq_seen" in
    *red*green*back*yellow*red) ;;
    *) fail "wrong order:$seq_seen" ;;
esac
kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
# The first video and Flash frames, a moment after they came.
video_shot="$WORK/video.png" flash_shot="$WORK/flash.png"
convert "xwd:$(awk '$2 == "green" {print $3; exit}' "$WORK/changes")" "$video_shot"
convert "xwd:$(awk '$2 == "yellow" {print $3; exit}' "$WORK/changes")" "$flash_shot"
# GB_SHOTS: a folder that keeps the two screenshots for a look.
if [ -n "${GB_SHOTS:-}" ]; then
    cp "$video_shot" "$GB_SHOTS/media-video.png"
    cp "$flash_shot" "$GB_SHOTS/media-flash.png"
fi
# The show's colour names, with yellow and white.
name_at() {
  case "$(pixel "$1" "$2" "$3")" in
    2[2-5][0-9],2[2-5][0-9],[0-9] | 2[2-5][0-9],2[2-5][0-9],[1-3][0-9]) echo yellow ;;
    2[2-5][0-9],2[2-5][0-9],2[2-5][0-9]) echo white ;;
    *) colour_at "$1" "$2" "$3" ;;
  esac
}
expect_name() {
  local got
  got=$(name_at "$1" "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at ($2,$3): expected $4, got $got"
}
# The video panel: 321x241 at (352, 264), the logo over its centre.
expect_name "$video_shot" 354 266 green
expect_name "$video_shot" 671 503 green
expect_name "$video_shot" 350 384 back
expect_name "$video_shot" 512 507 back
expect_name "$video_shot" 512 384 white
# The Flash panel: 161x121 at (432, 324). The logo is drawn over the colour
# panel; a movie that glimmerbox-flash draws (the slide's background until
# its first frame) lies over both.
expect_name "$flash_shot" 432 324 yellow
expect_name "$flash_shot" 592 444 yellow
expect_name "$flash_shot" 431 384 back
expect_name "$flash_shot" 593 384 back
case $(name_at "$flash_shot" 512 384) in
  white | yellow) ;;
  *) fail "$flash_shot at (512,384): neither the logo nor the movie" ;;
esac
# The video (3 s) hands over when it ends; the Flash movie (60 s) is cut at 2 s.
span() { awk -v a="$1" -v b="$2" '$2 == a && !s {s = $1} $2 == b && s && !e {e = $1} END {printf "%.2f", e - s}' "$WORK/changes"; }
video=$(span green back)
flash=$(span yellow red)
echo "video ${video} s, Flash ${flash} s"
awk -v d="$video" 'BEGIN { exit !(d > 2.5 && d < 4.5) }' || fail "the video lasted $video s, not 3; log: $(cat "$WORK/log")"
awk -v d="$flash" 'BEGIN { exit !(d > 1.7 && d < 2.8) }' || fail "the Flash item lasted $flash s, not 2"

xdotool key Escape
expect_saver_exit 5
left=$(find "$WORK" -name 'SSIMG*' | head -n1)
[ -z "$left" ] || fail "temporary file left: $left"
echo "ok"
