#!/usr/bin/env bash
# glimmerbox-idle on a private D-Bus session bus. Under Xvfb (idle time from
# the X11 screen saver extension) it starts the show after --after 3s, once:
# not again while the show runs or after it ended without input, not while
# the pointer moves every 1.5 s, not while a program holds an inhibition on
# the org.freedesktop.ScreenSaver it offers (saying who) or suspends the X
# server's saver, but with the server's saver switched off (`xset s off`).
# A caller that sends Inhibit and leaves before the answer holds nothing; one
# that calls Inhibit in a loop is refused past its cap with a D-Bus error,
# logged once. A GNOME idle monitor that never answers is left for the X11
# extension at once, and the watcher's own service keeps answering quickly.
# A show that cannot start says why. A second watcher refuses to run.
# Without X11, against a stand-in of GNOME's idle monitor and session
# manager, it starts the show when the stand-in reports idle and nothing
# inhibited. --install-autostart writes its entry under XDG_CONFIG_HOME.
source "$(dirname "$0")/lib/common.bash"

IDLE=$(dirname "$GB_PACK")/glimmerbox-idle
[ -x "$IDLE" ] || fail "no glimmerbox-idle next to $GB_PACK"
PY=/usr/bin/python3
STANDIN=$(dirname "$0")/lib/gnome_standin.py
$PY -c 'import dbus, gi' 2>/dev/null || fail "python3-dbus and python3-gi missing (scripts/install-deps.sh installs them)"

dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$WORK/bus" 4>"$WORK/buspid" ||
  fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus")
IDLE_PID="" HOLDER_PID="" STANDIN_PID=""
stop_all() {
  for p in $IDLE_PID $HOLDER_PID $STANDIN_PID $(cat "$WORK/buspid" 2>/dev/null); do kill "$p" 2>/dev/null || true; done
  [ -f "$WORK/stub.pid" ] && kill "$(cat "$WORK/stub.pid")" 2>/dev/null || true
  cleanup
}
trap stop_all EXIT

# The stand-in show: notes each start and runs until it is killed.
cat >"$WORK/stub.scr" <<STUB
#!/bin/sh
echo "\$*" >>"$WORK/starts"
echo \$\$ >"$WORK/stub.pid"
exec sleep 600
STUB
chmod +x "$WORK/stub.scr"
starts() { [ -f "$WORK/starts" ] && wc -l <"$WORK/starts" || echo 0; }
COUNT=0 # the starts so far
# Waits up to $1 s for the next start.
wait_start() {
  local want=$((COUNT + 1))
  for _ in $(seq $(($1 * 10))); do
    [ "$(starts)" -ge "$want" ] && break
    kill -0 "$IDLE_PID" 2>/dev/null || fail "glimmerbox-idle ended: $(cat "$WORK/idle.log")"
    sleep 0.1
  done
  [ "$(starts)" = "$want" ] || fail "$(starts) starts, not $want: $(cat "$WORK/idle.log")"
  COUNT=$(starts)
}
# Expects no start for $1 s.
no_start() {
  for _ in $(seq $(($1 * 10))); do
    [ "$(starts)" = "$COUNT" ] || fail "$2: $(starts) starts, not $COUNT: $(cat "$WORK/idle.log")"
    sleep 0.1
  done
}
end_show() { kill "$(cat "$WORK/stub.pid")"; rm -f "$WORK/stub.pid"; }

# --- X11 ---------------------------------------------------------------------
start_xvfb 640x480
xdotool mousemove 10 10
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
wait_start 60
[ "$(head -n1 "$WORK/starts")" = "/s" ] || fail "the show was not started with /s: $(cat "$WORK/starts")"
grep -q 'X11 screen saver extension' "$WORK/idle.log" || fail "not the X11 source: $(cat "$WORK/idle.log")"
grep -q 'org.freedesktop.ScreenSaver' "$WORK/idle.log" || fail "does not offer org.freedesktop.ScreenSaver: $(cat "$WORK/idle.log")"
no_start 5 "a second show while the first runs"
# A second watcher refuses to run.
set +e
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/second.log" 2>&1
status=$?
set -e
[ "$status" = 1 ] && grep -q 'already running' "$WORK/second.log" || fail "second watcher: status $status, $(cat "$WORK/second.log")"
# The show ends without input (killed): not started over until input comes.
end_show
no_start 5 "started again without input"
xdotool mousemove 200 200
wait_start 60

# The pointer moves every 1.5 s for 9 s: no show; still afterwards: the show.
end_show
for i in $(seq 6); do
  xdotool mousemove $((100 + i * 20)) 100
  [ "$(starts)" = "$COUNT" ] || fail "started while the pointer moved: $(cat "$WORK/idle.log")"
  sleep 1.5
done
wait_start 60

# A player holds an inhibition through org.freedesktop.ScreenSaver: no show
# until it leaves the bus.
end_show
$PY - >"$WORK/holder.log" 2>&1 <<'PY' &
import dbus, time
bus = dbus.SessionBus()
s = bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver')
print(dbus.Interface(s, 'org.freedesktop.ScreenSaver').Inhibit('e2e-player', 'a video'), flush=True)
time.sleep(600)
PY
HOLDER_PID=$!
for _ in $(seq 100); do grep -q 'e2e-player inhibits' "$WORK/idle.log" && break; sleep 0.1; done
grep -q 'e2e-player inhibits' "$WORK/idle.log" || fail "no inhibition seen: $(cat "$WORK/idle.log") $(cat "$WORK/holder.log")"
xdotool mousemove 300 300
no_start 7 "started while inhibited"
# The watcher says who keeps it waiting: the caller's name and bus name.
grep -q 'idle inhibited by e2e-player (a video) from :1\.' "$WORK/idle.log" ||
  fail "the inhibition does not say who: $(cat "$WORK/idle.log")"
grep -q 'the show waits while idle is inhibited by e2e-player' "$WORK/idle.log" ||
  fail "the waiting does not say who: $(cat "$WORK/idle.log")"
kill "$HOLDER_PID"
HOLDER_PID=""
wait_start 60
grep -q 'e2e-player (:1\.[0-9]*) left' "$WORK/idle.log" || fail "the inhibition did not end with its holder: $(cat "$WORK/idle.log")"

# A caller that sends Inhibit and leaves the bus before the answer: its
# inhibition ends at once, and the show starts.
end_show
$PY - >"$WORK/leaver.log" 2>&1 <<'PY'
import dbus, dbus.lowlevel, os
bus = dbus.SessionBus()
m = dbus.lowlevel.MethodCallMessage('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver',
                                    'org.freedesktop.ScreenSaver', 'Inhibit')
m.append('e2e-leaver', 'gone before the answer', signature='ss')
bus.send_message(m)
bus.flush()
print('sent', flush=True)
os._exit(0)
PY
for _ in $(seq 100); do grep -q 'e2e-leaver inhibits' "$WORK/idle.log" && break; sleep 0.1; done
grep -q 'e2e-leaver inhibits' "$WORK/idle.log" || fail "the leaver's call was not seen: $(cat "$WORK/idle.log") $(cat "$WORK/leaver.log")"
xdotool mousemove 380 300
wait_start 30
grep -q 'e2e-leaver (:1\.[0-9]*) left' "$WORK/idle.log" || fail "the leaver was not seen leaving: $(cat "$WORK/idle.log")"

# A caller that calls Inhibit in a loop: its first 16 hold, the rest get a
# D-Bus error, logged once; when it leaves, the show starts.
end_show
$PY - >"$WORK/flood.log" 2>&1 <<'PY' &
import dbus, time
bus = dbus.SessionBus()
s = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                   'org.freedesktop.ScreenSaver')
held = refused = 0
for i in range(200):
    try:
        s.Inhibit('e2e-flood' + 'x' * 1000, 'r' * 1000)
        held += 1
    except dbus.exceptions.DBusException as e:
        if e.get_dbus_name() == 'org.freedesktop.DBus.Error.LimitsExceeded':
            refused += 1
print('held', held, 'refused', refused, flush=True)
time.sleep(600)
PY
HOLDER_PID=$!
for _ in $(seq 200); do grep -q '^held' "$WORK/flood.log" && break; sleep 0.1; done
grep -qx 'held 16 refused 184' "$WORK/flood.log" || fail "the flood: $(cat "$WORK/flood.log") $(tail -n 5 "$WORK/idle.log")"
[ "$(grep -c 'further ones are refused' "$WORK/idle.log")" = 1 ] || fail "refusals not logged once: $(grep -c refused "$WORK/idle.log")"
# Names are logged bounded.
! grep -q 'x\{100\}' "$WORK/idle.log" || fail "a long name was logged whole"
xdotool mousemove 390 300
no_start 5 "started while the flood held its inhibitions"
kill "$HOLDER_PID"
HOLDER_PID=""
wait_start 30

# The X server's own saver switched off (xset s off, a desktop that blanks
# the screen itself or a "never blank" setting): no inhibition, the show starts.
end_show
xss_timeout() {
  $PY - "$1" <<'PY'
import ctypes, ctypes.util, sys
x = ctypes.CDLL(ctypes.util.find_library('X11'))
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
x.XSetScreenSaver(d, int(sys.argv[1]), 0, 0, 0)
x.XSync(d, 0)
x.XCloseDisplay(d)
PY
}
xss_timeout 0
xdotool mousemove 400 300
wait_start 30
! grep -q 'idle inhibited by the X11' "$WORK/idle.log" || fail "the server's saver off counted as inhibition: $(cat "$WORK/idle.log")"
# A player suspends the X server's saver (XScreenSaverSuspend, held while its
# connection lasts): with the server's time-out at 2 s, idle time beyond it
# while the server's saver stays off shows the suspension.
end_show
xss_timeout 2
$PY - >"$WORK/suspender.log" 2>&1 <<'PY' &
import ctypes, ctypes.util, time
x = ctypes.CDLL(ctypes.util.find_library('X11'))
xss = ctypes.CDLL(ctypes.util.find_library('Xss'))
x.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x.XOpenDisplay(None))
xss.XScreenSaverSuspend(d, 1)
x.XSync(d, 0)
print('suspended', flush=True)
time.sleep(600)
PY
HOLDER_PID=$!
for _ in $(seq 100); do grep -q suspended "$WORK/suspender.log" && break; sleep 0.1; done
xdotool mousemove 420 320
no_start 8 "started while the X server's saver was suspended"
grep -q 'idle inhibited by a program that suspends the X server' "$WORK/idle.log" ||
  fail "the suspension does not say so: $(cat "$WORK/idle.log")"
kill "$HOLDER_PID"
HOLDER_PID=""
wait_start 60
xss_timeout 600
end_show
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
IDLE_PID=""

# A show that cannot start says why: not executable, gone, failing at once.
cp "$WORK/stub.scr" "$WORK/broken.scr"
xdotool mousemove 90 100
"$IDLE" --saver "$WORK/broken.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
for _ in $(seq 100); do grep -q 'idle time from' "$WORK/idle.log" && break; sleep 0.1; done
chmod -x "$WORK/broken.scr"
xdotool mousemove 100 100
why_not() {
  for _ in $(seq 100); do grep -q "$1" "$WORK/idle.log" && return 0; sleep 0.1; done
  fail "no reason \"$1\": $(cat "$WORK/idle.log")"
}
why_not "could not start $WORK/broken.scr: not executable"
printf '#!/bin/sh\necho "no display for the show" >&2\nexit 3\n' >"$WORK/broken.scr"
chmod +x "$WORK/broken.scr"
xdotool mousemove 110 100
why_not 'the show did not start: it ended at once with exit status 3'
grep -q 'no display for the show' "$WORK/idle.log" || fail "the show's own message is not in the log"
rm "$WORK/broken.scr"
xdotool mousemove 120 100
why_not "could not start $WORK/broken.scr: not found"
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
IDLE_PID=""

# GNOME's idle monitor and session manager hang (never answer): the watcher
# goes on with the X11 extension at once, starts the show, and its own
# service answers within a bound while it does.
$PY "$STANDIN" --hang >"$WORK/hung.log" 2>&1 &
STANDIN_PID=$!
for _ in $(seq 100); do grep -q ready "$WORK/hung.log" && break; sleep 0.1; done
rm -f "$WORK/starts"
COUNT=0
xdotool mousemove 200 100
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
for _ in $(seq 50); do grep -q 'idle time now from the X11' "$WORK/idle.log" && break; sleep 0.1; done
grep -q "GNOME's idle monitor (org.gnome.Mutter.IdleMonitor) does not answer; idle time now from the X11" "$WORK/idle.log" ||
  fail "no fall-back within 5 s from a hung idle monitor: $(cat "$WORK/idle.log")"
# Its own service answers: the longest of ten calls.
slowest=$($PY - <<'PY'
import dbus, time
bus = dbus.SessionBus()
s = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                   'org.freedesktop.ScreenSaver')
worst = 0
for _ in range(10):
    t = time.monotonic()
    s.GetSessionIdleTime(timeout=30)
    worst = max(worst, time.monotonic() - t)
    time.sleep(0.3)
print(int(worst * 1000))
PY
)
[ "$slowest" -lt 1000 ] || fail "the watcher's own service took $slowest ms to answer: $(cat "$WORK/idle.log")"
xdotool mousemove 210 100
wait_start 30
end_show
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
IDLE_PID=""
stop_standin() { kill "$STANDIN_PID"; wait "$STANDIN_PID" 2>/dev/null || true; STANDIN_PID=""; }
stop_standin

# --- GNOME's idle monitor, no X11 --------------------------------------------
kill "$XVFB_PID"
XVFB_PID=""
unset DISPLAY
echo 0 >"$WORK/mutter-idle"
echo 0 >"$WORK/inhibited"
start_standin() {
  $PY "$STANDIN" "$WORK" >"$WORK/standin.log" 2>&1 &
  STANDIN_PID=$!
  for _ in $(seq 100); do grep -q ready "$WORK/standin.log" && return 0; sleep 0.1; done
  fail "the stand-in did not start: $(cat "$WORK/standin.log")"
}
start_standin
rm -f "$WORK/starts"
COUNT=0
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
for _ in $(seq 100); do grep -q 'idle time from' "$WORK/idle.log" && break; sleep 0.1; done
grep -q "GNOME's idle monitor" "$WORK/idle.log" || fail "not GNOME's idle monitor: $(cat "$WORK/idle.log")"
no_start 4 "started while GNOME reports input"
echo 1 >"$WORK/inhibited"
echo 60000 >"$WORK/mutter-idle"
no_start 4 "started while GNOME's session manager says idle is inhibited"
grep -q 'idle inhibited by org.example.Player (Playing a video)' "$WORK/idle.log" ||
  fail "GNOME's inhibitor is not named: $(cat "$WORK/idle.log")"
echo 0 >"$WORK/inhibited"
wait_start 60
end_show
# GNOME's shell restarts (the idle monitor is away for a while): the watcher
# goes on with it when it is back.
stop_standin
echo 0 >"$WORK/mutter-idle"
sleep 7
start_standin
# Input while it was away: the watcher has seen idle time fall.
for _ in $(seq 300); do grep -q '^idle 0$' "$WORK/standin.log" && break; sleep 0.1; done
grep -q '^idle 0$' "$WORK/standin.log" || fail "the watcher did not ask the idle monitor again: $(cat "$WORK/idle.log")"
echo 60000 >"$WORK/mutter-idle"
wait_start 60
end_show
kill "$IDLE_PID"
IDLE_PID=""

# --- a Wayland session without a D-Bus idle source --------------------------
# Xwayland's idle time would miss the input of Wayland programs: no source.
stop_standin
set +e
DISPLAY=:0 WAYLAND_DISPLAY=wayland-0 "$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/wl.log" 2>&1
status=$?
set -e
[ "$status" = 1 ] && grep -q 'no idle time to watch' "$WORK/wl.log" || fail "Wayland without a source: status $status, $(cat "$WORK/wl.log")"

# --- autostart ---------------------------------------------------------------
"$IDLE" --saver "$WORK/stub.scr" --after 90s --install-autostart >"$WORK/auto.log" 2>&1 || fail "autostart: $(cat "$WORK/auto.log")"
entry="$XDG_CONFIG_HOME/autostart/glimmerbox-idle.desktop"
[ -f "$entry" ] || fail "no $entry: $(cat "$WORK/auto.log")"
desktop-file-validate "$entry" || fail "the autostart entry is not valid"
grep -qx "Exec=$IDLE --saver $WORK/stub.scr --after 90s" "$entry" || fail "Exec: $(grep Exec "$entry")"
# Bad command lines say why.
set +e
"$IDLE" --saver "$WORK/stub.scr" --after 5x >"$WORK/bad.log" 2>&1
[ $? = 2 ] && grep -q 'not a duration' "$WORK/bad.log" || fail "--after 5x: $(cat "$WORK/bad.log")"
"$IDLE" --saver "$WORK/none.scr" >"$WORK/bad.log" 2>&1
[ $? = 1 ] && grep -q 'no saver file' "$WORK/bad.log" || fail "missing saver: $(cat "$WORK/bad.log")"
set -e
echo "ok"
