#!/usr/bin/env bash
# Ends from outside the run: SIGTERM, SIGINT and SIGHUP during the show and
# the presentation end the process within about a second, with no exit link
# and no banner (a stub xdg-open records links); the same saver ended by Esc
# still opens its link and shows its banner. A saver whose package cannot be
# read ends on a signal while its message box is up; hosted and display-less
# runs show no box at all. A package with all four exit conditions off still
# ends on Esc.
source "$(dirname "$0")/lib/show.bash"

stub_browser

start_xvfb 1024x768
build_saver pres.json "$WORK/pres.scr"
cp "$WORK/pres.scr" "$WORK/Pres.EXE"

# Waits until the show paints its first picture (red at the centre).
wait_show() {
  for _ in $(seq 100); do
    shot "$WORK/c.png"
    [ "$(colour_at "$WORK/c.png" 512 300)" = red ] && return 0
    sleep 0.1
  done
  fail "$1: the show never showed its first picture; log: $(cat "$WORK/log")"
}

# Waits up to $2 tenths of a second for pid $1 (a child of this shell) to
# end; its exit status goes to STATUS. False when it is still running.
ended_within() {
  local pid=$1 tenths=$2
  for _ in $(seq "$tenths"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      STATUS=0
      wait "$pid" || STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# run | signal: each ends the run quietly.
while read -r what signal; do
  rm -f "$WORK/opened"
  case "$what" in
    show) "$WORK/pres.scr" /s >"$WORK/log" 2>&1 & ;;
    presentation) "$WORK/Pres.EXE" >"$WORK/log" 2>&1 & ;;
  esac
  SAVER_PID=$!
  wait_show "$what"
  kill -s "$signal" "$SAVER_PID"
  ended_within "$SAVER_PID" 15 || fail "$what: still running 1.5 s after SIG$signal"
  SAVER_PID=""
  [ "$STATUS" = 0 ] || fail "$what after SIG$signal: status $STATUS; log: $(cat "$WORK/log")"
  [ ! -e "$WORK/opened" ] || fail "$what after SIG$signal opened $(cat "$WORK/opened")"
  ! xdotool search --name "Exit Banner" >/dev/null 2>&1 || fail "$what after SIG$signal left a banner"
done <<'CASES'
show TERM
show INT
show HUP
presentation TERM
presentation INT
CASES

# An end by the user's input keeps the link and the banner; a signal then
# ends the process under its banner.
"$WORK/pres.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E Pres") || fail "no show window"
wait_show "Esc"
send_key "$win" Escape
wait_window "Exit Banner" >/dev/null || fail "Esc: no exit banner; log: $(cat "$WORK/log")"
grep -q "after-the-show" "$WORK/opened" || fail "Esc: the exit link was not opened"
kill -TERM "$SAVER_PID"
ended_within "$SAVER_PID" 15 || fail "SIGTERM under the exit banner did not end the process"
SAVER_PID=""

# A package that cannot be read: its box is up until a signal ends it with
# status 1 ...
corrupt_saver "$WORK/broken.scr"
for signal in TERM INT; do
  "$WORK/broken.scr" /s >"$WORK/log" 2>&1 &
  pid=$!
  # The box's title carries a dash outside Latin-1, which xdotool's name
  # match does not see: look for it in the window tree.
  for _ in $(seq 100); do
    xwininfo -root -tree | grep -q '"Broken .* Screen Saver".*[0-9]x[0-9]' && break
    sleep 0.1
  done
  xwininfo -root -tree | grep -q '"Broken .* Screen Saver"' || fail "no package error box"
  kill -s "$signal" "$pid"
  ended_within "$pid" 15 || { kill -9 "$pid"; fail "SIG$signal did not end the package error box"; }
  [ "$STATUS" = 1 ] || fail "package error box ended by SIG$signal: status $STATUS"
done
# ... hosted it shows no box (the host unblanks without asking) ...
"$WORK/broken.scr" -window-id "$(xwininfo -root | awk '/Window id:/{print $4}')" >"$WORK/log" 2>&1 &
pid=$!
ended_within "$pid" 50 || { kill -9 "$pid"; fail "hosted run of a broken package kept running"; }
[ "$STATUS" = 1 ] || fail "hosted broken package: status $STATUS"
grep -q "can not run" "$WORK/log" || fail "hosted broken package: no message on stderr"
# ... nor without any display, where a good package says there is nothing
# to show on instead of aborting.
for saver in broken good; do
  [ "$saver" = good ] && cp "$WORK/pres.scr" "$WORK/good.scr"
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$WORK/$saver.scr" /s >"$WORK/log" 2>&1
  status=$?
  set -e
  [ "$status" = 1 ] || fail "$saver without a display: status $status; log: $(cat "$WORK/log")"
done
grep -q "no display" "$WORK/log" || fail "good saver without a display: $(cat "$WORK/log")"

# A package whose four exit defaults are all off still ends on Esc.
mkdir -p "$WORK/ne"
cp "$GB_TEST_DATA/e2e/red.jpg" "$WORK/ne/"
python3 - "$GB_TEST_DATA/e2e/one.json" "$WORK/ne/noexit.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
for k in ("DefExitMouseMove", "DefExitMouseButton", "DefExitKeyboard", "DefExitESC"):
    m["header"][k] = False
m["name"] = "E2E No Exit"
json.dump(m, open(sys.argv[2], "w"))
PY
"$GB_PACK" "$WORK/ne/noexit.json" "$WORK/noexit.scr" --engine "$GB_ENGINE" >/dev/null 2>&1 || fail "pack noexit"
"$WORK/noexit.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
win=$(wait_window "E2E No Exit") || fail "no window of the saver without exit conditions"
wait_show "no exit conditions"
send_key "$win" Escape
expect_saver_exit 10
echo "ok"
