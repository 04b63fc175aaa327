#!/usr/bin/env bash
# A presentation (the saver copied to a name ending ".EXE"): the panel's
# Pause holds the show, a click on the show and the panel's Next and Back
# step it, other keys and buttons end nothing, Play lets it run, and only
# Esc ends it. Then the exit banner comes up centred, and a click on it opens
# its link in the browser after the exit link (a stub xdg-open records them).
source "$(dirname "$0")/lib/show.bash"

stub_browser

start_xvfb 1024x768
build_saver pres.json "$WORK/pres.scr"
cp "$WORK/pres.scr" "$WORK/Pres.EXE"
"$WORK/Pres.EXE" >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Pres") || fail "no presentation window"

# The panel: 193x41, centred, its bottom 20 pixels above the screen's bottom.
px=$(( (1024 - 193) / 2 )) py=$(( 768 - 20 - 41 ))
button() { echo "$(( px + $1 + 16 )) $(( py + 4 + 16 ))"; }  # centre of the button at x offset $1
PLAY=$(button 8) PAUSE=$(button 40) BACK=$(button 80) NEXT=$(button 112)

centre() { shot "$WORK/c.png"; colour_at "$WORK/c.png" 512 300; }
next_of() { case "$1" in red) echo green ;; green) echo blue ;; blue) echo red ;; *) echo "?" ;; esac; }
prev_of() { case "$1" in red) echo blue ;; green) echo red ;; blue) echo green ;; *) echo "?" ;; esac; }
# Waits up to 3 s for the centre to show colour $1.
expect_centre() {
  local c
  for _ in $(seq 30); do c=$(centre); [ "$c" = "$1" ] && return 0; sleep 0.1; done
  fail "$2: expected $1 at the centre, got $c"
}

for _ in $(seq 50); do [ "$(centre)" = red ] && break; sleep 0.1; done
# A mouse move shows the panel; its Pause holds the show (items last 1 s).
xdotool mousemove $PAUSE
sleep 0.3
shot "$WORK/panel.png"
c=$(pixel "$WORK/panel.png" $(( px + 2 )) $(( py + 20 )))
[ "$c" = "212,208,200" ] || fail "no panel at its place (got $c)"
xdotool click 1
sleep 0.3
held=$(centre)
sleep 2.5
[ "$(centre)" = "$held" ] || fail "the show went on after Pause"

xdotool mousemove 300 200 click 1
expect_centre "$(next_of "$held")" "a click on the show"
step=$(centre)
xdotool mousemove $NEXT click 1
expect_centre "$(next_of "$step")" "the panel's Next"
sleep 0.5
[ "$(centre)" = "$(next_of "$step")" ] || fail "a click on the panel's Next stepped more than once"
xdotool mousemove $BACK click 1
expect_centre "$step" "the panel's Back"

# Keys other than Esc and the other buttons end nothing.
xdotool key a key Return click 3
sleep 0.7
kill -0 "$SAVER_PID" 2>/dev/null || fail "the presentation ended on a key or button other than Esc"

# Play: the items follow each other again.
xdotool mousemove $PLAY click 1
expect_centre "$(next_of "$step")" "Play"
expect_centre "$(next_of "$(next_of "$step")")" "Play, one item later"

xdotool key Escape
banner=$(wait_window "Exit Banner") || fail "no exit banner; log: $(cat "$WORK/log")"
read -r bx by bw bh < <(xwininfo -id "$banner" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
[ "$bw x $bh" = "300 x 120" ] || fail "banner of ${bw}x${bh}, not the picture's 300x120"
[ "$bx,$by" = "$(( (1024 - 300) / 2 )),$(( (768 - 120) / 2 ))" ] || fail "banner at $bx,$by, not centred"
shot "$WORK/banner.png"
[ "$(pixel "$WORK/banner.png" $(( bx + 60 )) $(( by + 60 )))" = "192,32,192" ] || fail "the banner does not show its picture"
kill -0 "$SAVER_PID" 2>/dev/null || fail "the process ended under its banner"
xdotool mousemove $(( bx + 60 )) $(( by + 60 )) click 1
expect_saver_exit 5
for _ in $(seq 20); do [ "$(wc -l <"$WORK/opened" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.1; done
printf 'https://example.org/after-the-show\nhttps://example.org/banner\n' | diff - "$WORK/opened" \
  || fail "links opened: $(cat "$WORK/opened" 2>/dev/null)"
echo "presentation: ok"
