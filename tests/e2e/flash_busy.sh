#!/usr/bin/env bash
# A looping show of a movie whose script never ends (the page is blocked
# until Ruffle stops the script after 15 s) and a movie of shapes, on the
# real engine and glimmerbox-flash under Xvfb: the blocked page is busy, not
# gone, so the helper is never ended, and both movies are drawn by the
# helper at every showing, the third and later included (the review's show
# lost Flash for the run at the third).
source "$(dirname "$0")/lib/show.bash"

helper="$(dirname "$GB_ENGINE")/../flash/helper/glimmerbox-flash"
[ -x "$helper" ] || { echo "skipped: built without glimmerbox-flash (GB_FLASH=OFF)"; exit 0; }
[ -f "$(dirname "$helper")/ruffle/ruffle.js" ] || fail "no Ruffle beside $helper (scripts/install-deps.sh fetches it)"

start_xvfb 1024x768
M="$WORK/m"
mkdir -p "$M"
swf() { python3 "$(dirname "$0")/lib/make_swf.py" "$@" || fail "make_swf $*"; }
swf "$M/busy.swf" --size 200x150 --fps 12 --frames 2 --background 20c020 --busy-frame 1
swf "$M/shapes.swf" --size 200x150 --fps 12 --frames 1 --background 20c020 --rect 0,0,100,75,ff0000
cat >"$M/busy.json" <<JSON
{
  "name": "E2E Flash busy",
  "strings": {"effects": []},
  "header": {
    "DefSeconds": 2, "DefStretch": 2, "DefDisplayOrder": 0,
    "BackColor1": "#202020", "BackColor2": "#202020", "GradientStyle": 0,
    "DefExitMouseMove": false, "DefExitMouseButton": false, "DefExitKeyboard": false, "DefExitESC": true,
    "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true, "DefMute": true
  },
  "items": [{"file": "busy.swf", "ItemSeconds": 17}, {"file": "shapes.swf", "ItemSeconds": 3}]
}
JSON
"$GB_PACK" "$M/busy.json" "$WORK/busy.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

GB_TRACE=1 "$WORK/busy.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
# Three rounds of both movies: 60 s.
for _ in $(seq 750); do
  [ "$(grep -c 'first frame on screen' "$WORK/log")" -ge 6 ] && break
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended: $(tail -20 "$WORK/log")"
  sleep 0.1
done
frames=$(grep -c 'first frame on screen' "$WORK/log" || true)
ends=$(grep -cE 'Flash helper (killed|ended|crashed)' "$WORK/log" || true)
starts=$(grep -c 'Flash helper: starting' "$WORK/log" || true)
echo "first frames $frames, helper starts $starts, helper ended $ends"
[ "$ends" -eq 0 ] || fail "the busy helper was ended: $(grep -E 'Flash helper (killed|ended|crashed)' "$WORK/log")"
[ "$frames" -ge 6 ] || fail "only $frames movies drawn in three rounds"
xdotool key Escape
expect_saver_exit 10
echo "ok"
