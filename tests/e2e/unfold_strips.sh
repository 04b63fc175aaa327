#!/usr/bin/env bash
# The unfold (effect 23) through the whole show: the new picture comes in from
# the left edge with no stale strips between, and each transition frame goes
# onto the window as the strips it changed, not whole.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 640x480
build_saver unfold.json "$WORK/unfold.scr"
GB_STATS=1 "$WORK/unfold.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!

# Colours along the middle row, every 20 pixels, as runs: "red blue" and the like.
row_runs() {
  local x runs="" c
  for x in $(seq 10 20 630); do
    c=$(colour_at "$1" "$x" 240)
    [ "${runs##* }" = "$c" ] || runs="$runs $c"
  done
  echo "${runs# }"
}

mid=""
for i in $(seq 200); do
  f="$WORK/s$i.png"
  shot "$f"
  runs=$(row_runs "$f")
  # Part of the way: blue from the left edge, the old red beyond.
  case "$runs" in "blue red") mid=$f; break ;; esac
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
  sleep 0.1
done
[ -n "$mid" ] || fail "no frame of the unfold with the new picture on the left and the old on the right: $runs"
# Every row is the same: the edge between them is one straight line.
for y in 20 120 360 460; do
  c=$(colour_at "$mid" 10 "$y")
  [ "$c" = blue ] || fail "row $y does not start with the new picture: $c"
done

# The unfold ends on the whole new picture.
done_=""
for i in $(seq 300); do
  shot "$WORK/end.png"
  [ "$(row_runs "$WORK/end.png")" = blue ] && { done_=1; break; }
  sleep 0.1
done
[ -n "$done_" ] || fail "the unfold did not end on the new picture: $(row_runs "$WORK/end.png")"

xdotool key Escape
code=0
wait_exit "$SAVER_PID" 5 || code=$?
SAVER_PID=""
[ "$code" = 0 ] || fail "exit status $code; log: $(cat "$WORK/log")"
stat() { sed -n "s/^stats:.* $1=\([0-9]*\).*/\1/p" "$WORK/log"; }
composed=$(stat composed) pixels=$(stat putpixels)
echo "transition frames $composed, pixels put $pixels"
[ "${composed:-0}" -ge 20 ] || fail "too few transition frames: $(grep stats: "$WORK/log")"
# Whole frames would be composed x 640 x 480; the strips are a small part of that.
[ "$pixels" -lt $((composed * 640 * 480 / 4)) ] || fail "transition frames were put whole: $(grep stats: "$WORK/log")"
echo "ok"
