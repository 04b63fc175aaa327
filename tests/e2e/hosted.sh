#!/usr/bin/env bash
# The hack command line of desktop screen saver hosts: -window-id draws the
# show into a host window (xlogo here) and follows its resize; -root draws into
# the window named by XSCREENSAVER_WINDOW, else the root window; keys and
# clicks do not end it; SIGTERM and SIGINT end it within a second and leave no
# temporary files.
source "$(dirname "$0")/lib/show.bash"

start_xvfb 1024x768
build_saver three.json "$WORK/three.scr" --no-picture-check
temp="$XDG_RUNTIME_DIR/glimmerbox"

# Polls the screen until pixel ($1,$2) has colour $3 (up to ~15 s).
wait_colour() {
  local f="$WORK/w.png" c=""
  for _ in $(seq 60); do
    shot "$f"
    c=$(colour_at "$f" "$1" "$2")
    [ "$c" = "$3" ] && return 0
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the saver ended: $(cat "$WORK/log")"
    sleep 0.25
  done
  xwininfo -root -tree >&2 || true; cat "$WORK/log" >&2
  fail "($1,$2) never became $3 (last $c)"
}

# Ends the saver with signal $1; it must be gone within a second, status 0,
# with nothing left in its temporary folder.
end_with() {
  kill -"$1" "$SAVER_PID"
  local code=0
  wait_exit "$SAVER_PID" 1 || code=$?
  SAVER_PID=""
  [ "$code" = 0 ] || fail "SIG$1: status $code; log: $(cat "$WORK/log")"
  [ -z "$(ls -A "$temp" 2>/dev/null)" ] || fail "left in the temporary folder: $(ls -A "$temp")"
}

xlogo -geometry 400x300+100+100 -bg white &
HOST_PID=$!
trap 'stop_saver; kill $HOST_PID 2>/dev/null || true; cleanup' EXIT
host=$(wait_window xlogo) || fail "no host window"
sleep 0.3

"$WORK/three.scr" -window-id "$host" >"$WORK/log" 2>&1 &
SAVER_PID=$!
# The 400x300 JPEG fills the 400x300 host; outside it the root stays black.
wait_colour 300 250 red
f="$WORK/in.png"; shot "$f"
expect_colour "$f" 102 102 red
expect_colour "$f" 497 397 red
case "$(colour_at "$f" 50 50)" in red|back) fail "the show drew outside the host" ;; esac
# Input belongs to the host: keys, clicks and moves do not end the show.
xdotool mousemove 300 250 click 1 key Escape key a mousemove 10 10
sleep 0.5
kill -0 "$SAVER_PID" 2>/dev/null || fail "input ended the hosted show"

# The host grows to 600x400: the show follows (its background where the
# white host would show through otherwise).
xdotool windowsize "$host" 600 400
wait_colour 690 490 back
end_with TERM

# -root with XSCREENSAVER_WINDOW: into that window.
XSCREENSAVER_WINDOW=$host "$WORK/three.scr" -root >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_colour 400 300 red
f="$WORK/xs.png"; shot "$f"
expect_colour "$f" 690 490 back
end_with INT

# -root alone: the root window, the whole screen (the JPEG at its own size
# in the middle of 1024x768).
kill "$HOST_PID"; wait "$HOST_PID" 2>/dev/null || true
"$WORK/three.scr" -root >"$WORK/log" 2>&1 &
SAVER_PID=$!
wait_colour 512 384 red
f="$WORK/root.png"; shot "$f"
expect_colour "$f" 313 235 red
expect_colour "$f" 20 20 back
end_with TERM

# A window that does not exist: a message and status 1.
set +e
timeout 20 "$WORK/three.scr" -window-id 0x7fffff0 2>"$WORK/err"; status=$?
set -e
[ "$status" = 1 ] && grep -q "no window" "$WORK/err" || fail "missing host window: status $status, $(cat "$WORK/err")"
echo "ok"
