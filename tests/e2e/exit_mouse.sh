#!/usr/bin/env bash
# With every exit setting on: a mouse move of 5 pixels leaves the show running,
# one of 6 pixels ends it, and the process exits cleanly.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
build_saver one.json "$WORK/one.scr"
# Where the pointer rests when the show starts (Xvfb puts it in the middle).
eval "$(xdotool getmouselocation --shell)"
"$WORK/one.scr" /S >"$WORK/log" 2>&1 &
SAVER_PID=$!
for _ in $(seq 100); do
  shot "$WORK/s.png"
  [ "$(colour_at "$WORK/s.png" 512 384)" = red ] && break
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
  sleep 0.2
done
[ "$(colour_at "$WORK/s.png" 512 384)" = red ] || fail "the picture never showed"
xdotool mousemove $((X + 5)) $((Y - 5))
sleep 0.7
kill -0 "$SAVER_PID" 2>/dev/null || fail "a move of 5 pixels ended the show"
xdotool mousemove $((X + 6)) "$Y"
code=0
wait_exit "$SAVER_PID" 5 || code=$?
SAVER_PID=""
[ "$code" = 0 ] || fail "exit status $code after the mouse moved; log: $(cat "$WORK/log")"
echo "exit on mouse move: ok"
