#!/usr/bin/env bash
# A real effect through the whole show: the second picture crossfades in over
# the first (frames between the two reach the screen), and Esc in the middle
# of the transition ends the run cleanly without waiting for its end.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 640x480
build_saver effect.json "$WORK/effect.scr"
"$WORK/effect.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!

seen=""
mid=""
for i in $(seq 150); do
  f="$WORK/s$i.png"
  shot "$f"
  c=$(colour_at "$f" 320 240)
  [ "${seen##* }" = "$c" ] || seen="$seen $c"
  case "$seen" in *red*other*) mid=$f; break ;; esac
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended early: $(cat "$WORK/log")"
  sleep 0.1
done
[ -n "$mid" ] || fail "no crossfade frame between the pictures:$seen"
# Half-way between red and blue: both channels lit, green dark.
IFS=, read -r r g b <<<"$(pixel "$mid" 320 240)"
[ "$r" -gt 20 ] && [ "$b" -gt 20 ] && [ "$g" -lt 40 ] || fail "mid frame is ($r,$g,$b), not a mix of red and blue"

start=$(date +%s.%N)
xdotool key Escape
code=0
wait_exit "$SAVER_PID" 5 || code=$?
SAVER_PID=""
[ "$code" = 0 ] || fail "exit status $code after Esc during the transition; log: $(cat "$WORK/log")"
# The 10 s crossfade was cut short.
awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { exit !(b - a < 3) }' || fail "the run waited for the transition's end"
echo "effect and exit during it: ok"
