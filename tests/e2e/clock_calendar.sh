#!/usr/bin/env bash
# A saver with clock and calendar artwork (made here with ImageMagick) on one
# 1024x768 screen: both show at their places over a moving still picture
# (SlideZoom), over an animated GIF and during a crossfade; the GIF animates.
source "$(dirname "$0")/lib/show.bash"

A="$WORK/art"
mkdir -p "$A"
# Clock face: a 160x160 white disc on transparent; short dark hands pointing at twelve.
convert -size 160x160 xc:none -fill white -draw "circle 80,80 80,1" "$A/face.png"
convert -size 160x160 xc:none -fill '#000080' -draw "rectangle 77,40 83,82" "$A/hour.png"
convert -size 160x160 xc:none -fill '#000080' -draw "rectangle 78,28 82,82" "$A/min.png"
convert -size 160x160 xc:none -fill '#800000' -draw "rectangle 79,25 81,82" "$A/sec.png"
# Calendar background: 300x300, dark teal, opaque.
convert -size 300x300 xc:'#006060' "$A/cal.png"
# Items: a gradient photo that moves, a two-frame GIF (red, green; 0.8 s each, shown for 8 s:
# slow enough for screenshots on a loaded machine to see every frame), a blue picture.
convert -size 400x300 pattern:checkerboard +level-colors '#FF8000,#4000FF' "$A/photo.jpg"
convert -delay 80 -size 200x200 xc:red xc:'#00FF00' -loop 0 "$A/anim.gif"
cp "$GB_TEST_DATA/e2e/blue.bmp" "$A/blue.bmp"
cat >"$A/saver.json" <<'JSON'
{
  "name": "E2E Overlays",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 4, "DefStretch": 4, "DefDisplayOrder": 0, "SlideZoom": true,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": false, "DefHideCalendar": false, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": true
  },
  "items": [
    {"file": "photo.jpg"},
    {"file": "anim.gif", "ItemSeconds": 8},
    {"file": "blue.bmp", "ItemEffects": [115], "ItemEffectSpeed": 2}
  ],
  "clock": {"face": "face.png", "hourHand": "hour.png", "minuteHand": "min.png", "secondHand": "sec.png",
            "position": "topRight", "spacing": 10},
  "calendar": {"background": "cal.png", "scale": 0.4, "font": "DejaVu Sans", "position": "bottomLeft", "spacing": 10,
               "month": {"color": "#FFFFFF", "size": 30}, "dayNames": {"color": "#FFFF00", "size": 22},
               "sundayNames": {"color": "#FF8080", "size": 22}, "outDates": {"color": "#80A0A0", "size": 40},
               "dates": {"color": "#FFFFFF", "size": 40}, "sundayDates": {"color": "#FF8080", "size": 40},
               "today": {"color": "#FFFF00"}}
}
JSON
"$GB_PACK" "$A/saver.json" "$WORK/ovl.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

start_xvfb 1024x768
GB_STATS=1 "$WORK/ovl.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!

# The clock: face at (1024-160-10, 10); white rim (the hands are shorter), the
# box corner transparent; the hands meet at the centre (934, 90).
check_clock() {
  expect_colour "$1" 856 12 "$2"
  for p in "934 17" "1007 90" "934 163" "861 90"; do
    IFS=, read -r r g b <<<"$(pixel "$1" $p)"
    [ "$r" -gt 240 ] && [ "$g" -gt 240 ] && [ "$b" -gt 240 ] || fail "$1: clock rim at ($p) is ($r,$g,$b)"
  done
  IFS=, read -r r g b <<<"$(pixel "$1" 934 90)"
  [ $((r + g + b)) -lt 400 ] || fail "$1: no hands at the clock's centre ($r,$g,$b)"
}
# The calendar: background at (10, 768-300-10); teal with light text on it.
check_calendar() {
  expect_colour "$1" 8 456 "$2"
  IFS=, read -r r g b <<<"$(pixel "$1" 12 460)"
  [ "$r" -lt 10 ] && [ "$g" -gt 85 ] && [ "$g" -lt 105 ] && [ "$b" -gt 85 ] && [ "$b" -lt 105 ] \
    || fail "$1: calendar corner is ($r,$g,$b)"
  local bright
  bright=$(convert "$1" -crop 300x300+10+458 +repage -colorspace Gray -threshold 70% -format "%[fx:int(mean*w*h)]" info:)
  [ "$bright" -gt 800 ] || fail "$1: too little text on the calendar ($bright bright pixels)"
}

wait_colour() {  # file prefix, x, y, wanted colour name pattern, tries
  local i f c
  for i in $(seq "$5"); do
    f="$WORK/$1$i.png"
    shot "$f"
    c=$(colour_at "$f" "$2" "$3")
    case "$c" in $4) echo "$f"; return 0 ;; esac
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
    sleep 0.1
  done
  return 1
}

# 1. The moving photo: two shots a second apart differ inside the picture.
# Until the first frame the screen shows the (black) desktop.
wait_colour p 856 12 back 100 >/dev/null || fail "the photo never came"
sleep 0.3
shot "$WORK/photo1.png"
sleep 1.2
shot "$WORK/photo2.png"
cp "$WORK/photo1.png" "${GB_SHOT_DIR:-$WORK}/overlays-photo.png" 2>/dev/null || true
check_clock "$WORK/photo1.png" back
check_calendar "$WORK/photo1.png" back
convert "$WORK/photo1.png" -crop 300x200+362+284 +repage "$WORK/c1.png"
convert "$WORK/photo2.png" -crop 300x200+362+284 +repage "$WORK/c2.png"
moved=$(compare -metric AE -fuzz 3% "$WORK/c1.png" "$WORK/c2.png" null: 2>&1 || true)
echo "photo pixels moved: $moved"
[ "${moved%%.*}" -gt 1000 ] || fail "the photo did not move with SlideZoom ($moved)"

# 2. The GIF: red and green alternate at the centre, the overlays stay.
red=$(wait_colour g 512 384 red 80) || fail "the GIF's red frame never came"
green=$(wait_colour h 512 384 green 20) || fail "the GIF did not animate to green"
again=$(wait_colour k 512 384 red 20) || fail "the GIF did not loop back to red"
check_clock "$red" back
check_calendar "$green" back

# 3. The crossfade to blue: a frame between the two with the clock and calendar on it.
mid=$(wait_colour m 512 384 "other*" 80) || fail "no transition frame"
IFS=, read -r r g b <<<"$(pixel "$mid" 512 384)"
echo "transition frame centre: $r,$g,$b"
check_clock "$mid" back
check_calendar "$mid" back
cp "$WORK/photo1.png" "${GB_SHOT_DIR:-$WORK}/overlays-photo.png" 2>/dev/null || true
cp "$mid" "${GB_SHOT_DIR:-$WORK}/overlays-transition.png" 2>/dev/null || true

xdotool key Escape
expect_saver_exit 5
# The moving photo's frames went onto the window from shared memory, without
# Qt's copy (Xvfb offers it).
direct=$(sed -n 's/^stats:.* direct=\([0-9]*\).*/\1/p' "$WORK/log")
[ "${direct:-0}" -gt 30 ] || fail "moving frames were not put from shared memory: $(cat "$WORK/log")"
echo "clock and calendar: ok"
