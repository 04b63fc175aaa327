#!/usr/bin/env bash
# The show under a Wayland compositor with two outputs (Weston's X11 back end
# inside Xvfb gives each output an X11 window, so screenshots show them): /s
# covers both outputs whole, the compositor's panel and background included,
# with the picture centred on each, and pointer moves over it (input that
# reaches the show through the compositor) end it with status 0.
source "$(dirname "$0")/lib/show.bash"

command -v weston >/dev/null || fail "weston missing (scripts/install-deps.sh installs it)"
start_xvfb 1400x600
socket="gb-wayland-$$"
weston --backend=x11-backend.so --use-pixman --output-count=2 --width=640 --height=480 --socket="$socket" \
  --idle-time=0 --no-config >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
trap 'kill $SAVER_PID $WESTON_PID 2>/dev/null || true; cleanup' EXIT
# "N 0xID" for each output window.
output_windows() { xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) "Weston Compositor - screen\([0-9]\)".*/\2 \1/p'; }
outputs=""
for _ in $(seq 300); do
  outputs=$(output_windows | awk '{print $2}')
  [ "$(wc -w <<<"$outputs")" = 2 ] && [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended: $(cat "$WORK/weston.log")"
  sleep 0.1
done
[ "$(wc -w <<<"$outputs")" = 2 ] || fail "weston made no two outputs: $(cat "$WORK/weston.log")"
# Side by side (there is no window manager): output windows at x 0 and 700.
xdotool windowmove "$(output_windows | awk '$1 == 1 {print $2}')" 700 0
xdotool windowmove "$(output_windows | awk '$1 == 0 {print $2}')" 0 0
# Corners and the panel strip of both outputs.
points="5,470 635,470 705,470 1335,470 5,10 600,10 705,10 1300,10"
# Waits until every point of the screen has the colour $1 (back or not-back).
wait_points() {
  local want=$1 i p c ok
  for i in $(seq 60); do
    shot "$WORK/s.png"
    ok=1
    for p in $points; do
      c=$(colour_at "$WORK/s.png" "${p%,*}" "${p#*,}")
      if [ "$want" = back ]; then [ "$c" = back ] || ok=0; else [ "$c" != back ] || ok=0; fi
    done
    [ "$ok" = 1 ] && return 0
    sleep 0.5
  done
  return 1
}
wait_points not-back || fail "the compositor's own desktop is not on screen"

mkdir -p "$WORK/m"
cat >"$WORK/m/two.json" <<JSON
{
  "name": "E2E Wayland Outputs",
  "strings": {"effects": []},
  "header": {"DefSeconds": 60, "DefStretch": 2, "BackColor1": "#202020", "BackColor2": "#202020",
             "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true,
             "DefMute": true, "DefExitMouseMove": true},
  "items": [{"file": "$GB_TEST_DATA/e2e/red.jpg"}]
}
JSON
"$GB_PACK" "$WORK/m/two.json" "$WORK/two.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"
env -u DISPLAY WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland "$WORK/two.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
covered=0
wait_points back && covered=1
# GB_SHOTS: a folder that keeps the screenshot for a look.
[ -z "${GB_SHOTS:-}" ] || cp "$WORK/s.png" "$GB_SHOTS/wayland-outputs.png"
[ "$covered" = 1 ] || fail "the show does not cover both outputs; log: $(cat "$WORK/log")"
# Each output shows the picture centred on it.
expect_colour "$WORK/s.png" 320 240 red
expect_colour "$WORK/s.png" 1020 240 red
# Pointer moves across the first output end the show.
for xy in "100 100" "200 150" "300 200" "350 260" "400 300"; do
  xdotool mousemove $xy
  sleep 0.3
done
expect_saver_exit 20
echo "ok"
