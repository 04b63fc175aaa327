#!/usr/bin/env bash
# glimmerbox-idle on a private D-Bus session bus. Under Xvfb (idle time from
# the X11 screen saver extension) it starts the show after --after 3s, once:
# not again while the show runs or after it ended without input, not while
# the pointer moves every 1.5 s, not while a program holds an inhibition on
# the org.freedesktop.ScreenSaver it offers or the X server's saver is off or
# suspended,
# and a second watcher refuses to run. Without X11, against a stand-in of
# GNOME's idle monitor and session manager, it starts the show when the
# stand-in reports idle and nothing inhibited. --install-autostart writes its
# entry under XDG_CONFIG_HOME.
source "$(dirname "$0")/lib/common.bash"

IDLE=$(dirname "$GB_PACK")/glimmerbox-idle
[ -x "$IDLE" ] || fail "no glimmerbox-idle next to $GB_PACK"
PY=/usr/bin/python3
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
# Waits up to $2 s for $1 starts in all.
wait_starts() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(starts)" -ge "$1" ] && break
    kill -0 "$IDLE_PID" 2>/dev/null || fail "glimmerbox-idle ended: $(cat "$WORK/idle.log")"
    sleep 0.1
  done
  [ "$(starts)" = "$1" ] || fail "$(starts) starts, not $1: $(cat "$WORK/idle.log")"
}
# Expects the number of starts to stay $1 for $2 s.
stays() {
  for _ in $(seq $(($2 * 10))); do
    [ "$(starts)" = "$1" ] || fail "$3: $(starts) starts, not $1: $(cat "$WORK/idle.log")"
    sleep 0.1
  done
}
end_show() { kill "$(cat "$WORK/stub.pid")"; rm -f "$WORK/stub.pid"; }

# --- X11 ---------------------------------------------------------------------
start_xvfb 640x480
xdotool mousemove 10 10
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
wait_starts 1 60
[ "$(head -n1 "$WORK/starts")" = "/s" ] || fail "the show was not started with /s: $(cat "$WORK/starts")"
grep -q 'X11 screen saver extension' "$WORK/idle.log" || fail "not the X11 source: $(cat "$WORK/idle.log")"
grep -q 'org.freedesktop.ScreenSaver' "$WORK/idle.log" || fail "does not offer org.freedesktop.ScreenSaver: $(cat "$WORK/idle.log")"
stays 1 5 "a second show while the first runs"
# A second watcher refuses to run.
set +e
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/second.log" 2>&1
status=$?
set -e
[ "$status" = 1 ] && grep -q 'already running' "$WORK/second.log" || fail "second watcher: status $status, $(cat "$WORK/second.log")"
# The show ends without input (killed): not started over until input comes.
end_show
stays 1 5 "started again without input"
xdotool mousemove 200 200
wait_starts 2 60

# The pointer moves every 1.5 s for 9 s: no show; still afterwards: the show.
end_show
for i in $(seq 6); do
  xdotool mousemove $((100 + i * 20)) 100
  [ "$(starts)" = 2 ] || fail "started while the pointer moved: $(cat "$WORK/idle.log")"
  sleep 1.5
done
wait_starts 3 60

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
stays 3 7 "started while inhibited"
kill "$HOLDER_PID"
HOLDER_PID=""
wait_starts 4 60
grep -q 'e2e-player left' "$WORK/idle.log" || fail "the inhibition did not end with its holder: $(cat "$WORK/idle.log")"

# The X server's own saver switched off (xset s off, as xdg-screensaver does
# for a player): no show until it is on again.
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
stays 4 7 "started while the X server's saver was off"
xss_timeout 600
wait_starts 5 60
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
stays 5 8 "started while the X server's saver was suspended"
kill "$HOLDER_PID"
HOLDER_PID=""
wait_starts 6 60
xss_timeout 600
end_show
kill "$IDLE_PID"
wait "$IDLE_PID" 2>/dev/null || true
IDLE_PID=""

# --- GNOME's idle monitor, no X11 --------------------------------------------
kill "$XVFB_PID"
XVFB_PID=""
unset DISPLAY
echo 0 >"$WORK/mutter-idle"
echo 0 >"$WORK/inhibited"
start_standin() {
  $PY - "$WORK" >"$WORK/standin.log" 2>&1 <<'PY' &
import dbus, dbus.service, sys
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
work = sys.argv[1]
read = lambda name: int(open(f'{work}/{name}').read())
class Monitor(dbus.service.Object):
    @dbus.service.method('org.gnome.Mutter.IdleMonitor', out_signature='t')
    def GetIdletime(self):
        idle = read('mutter-idle')
        print('idle', idle, flush=True)
        return idle
class Session(dbus.service.Object):
    @dbus.service.method('org.gnome.SessionManager', in_signature='u', out_signature='b')
    def IsInhibited(self, flags):
        return bool(flags & 8) and read('inhibited') == 1
bus = dbus.SessionBus()
names = [dbus.service.BusName('org.gnome.Mutter.IdleMonitor', bus), dbus.service.BusName('org.gnome.SessionManager', bus)]
Monitor(bus, '/org/gnome/Mutter/IdleMonitor/Core')
Session(bus, '/org/gnome/SessionManager')
print('ready', flush=True)
GLib.MainLoop().run()
PY
  STANDIN_PID=$!
  for _ in $(seq 100); do grep -q ready "$WORK/standin.log" && return 0; sleep 0.1; done
  fail "the stand-in did not start: $(cat "$WORK/standin.log")"
}
stop_standin() { kill "$STANDIN_PID"; wait "$STANDIN_PID" 2>/dev/null || true; STANDIN_PID=""; }
start_standin
rm -f "$WORK/starts"
"$IDLE" --saver "$WORK/stub.scr" --after 3s >"$WORK/idle.log" 2>&1 &
IDLE_PID=$!
for _ in $(seq 100); do grep -q 'idle time from' "$WORK/idle.log" && break; sleep 0.1; done
grep -q "GNOME's idle monitor" "$WORK/idle.log" || fail "not GNOME's idle monitor: $(cat "$WORK/idle.log")"
stays 0 4 "started while GNOME reports input"
echo 1 >"$WORK/inhibited"
echo 60000 >"$WORK/mutter-idle"
stays 0 4 "started while GNOME's session manager says idle is inhibited"
echo 0 >"$WORK/inhibited"
wait_starts 1 60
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
wait_starts 2 60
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
