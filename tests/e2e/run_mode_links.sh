#!/usr/bin/env bash
# The run follows the name a saver is started by, not the file a link points
# to: a link "Show.EXE" to a saver runs a presentation (a key other than Esc
# does not end it), and a link "links.scr" to a file named "x.EXE" run with
# "/s" runs the screen saver (any key ends it).
source "$(dirname "$0")/lib/show.bash"

start_xvfb 800x600
build_saver links.json "$WORK/links-real.scr"
ln -s "$WORK/links-real.scr" "$WORK/Show.EXE"

"$WORK/Show.EXE" >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Links") || fail "no presentation window"
sleep 0.5
geometry=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "800x600" ] || fail "Show.EXE -> .scr showed a ${geometry} window, not the full-screen presentation"
send_key "$win" a
sleep 0.7
kill -0 "$SAVER_PID" 2>/dev/null || fail "Show.EXE -> .scr did not run a presentation (a key ended it)"
send_key "$win" Escape
wait_exit "$SAVER_PID" 5 || fail "presentation exit status; log: $(cat "$WORK/log")"
SAVER_PID=""

cp "$WORK/links-real.scr" "$WORK/x.EXE"
ln -s "$WORK/x.EXE" "$WORK/links.scr"
"$WORK/links.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Links") || fail "no show window"
sleep 0.5
send_key "$win" a
code=0
wait_exit "$SAVER_PID" 5 || code=$?
SAVER_PID=""
[ "$code" = 0 ] || fail "links.scr -> x.EXE /s: exit status $code; log: $(cat "$WORK/log")"
echo "run mode from the invoked name: ok"
