#!/usr/bin/env bash
# The show under a Wayland compositor (Weston, headless) on Qt's Wayland
# platform: /s starts and paints (the stats line's painted count), "start over
# the desktop" without a desktop portal starts from the background colour and
# says so in the trace, SIGTERM ends it with status 0 and its temporary folder
# gone; a portal that answers without asking gives the desktop picture (its
# file removed), one that asks is not waited for; the hosted runs say that
# they need X11.
source "$(dirname "$0")/lib/common.bash"

command -v weston >/dev/null || fail "weston missing (scripts/install-deps.sh installs it)"
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 ||
  fail "Qt's Wayland platform plugin missing (qt6-wayland, scripts/install-deps.sh installs it)"
unset DISPLAY
socket="gb-wayland-$$"
# A private session bus without a desktop portal.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$WORK/bus" 4>"$WORK/buspid" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus")
weston --backend=headless-backend.so --socket="$socket" --width=1024 --height=768 --idle-time=0 --no-config \
  >"$WORK/weston.log" 2>&1 &
WESTON_PID=$!
SAVER_PID=""
trap 'kill $SAVER_PID $WESTON_PID $(cat "$WORK/buspid") 2>/dev/null || true; cleanup' EXIT
for _ in $(seq 200); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$WESTON_PID" 2>/dev/null || fail "weston ended: $(cat "$WORK/weston.log")"
  sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || fail "weston did not open its socket: $(cat "$WORK/weston.log")"
export WAYLAND_DISPLAY=$socket

mkdir -p "$WORK/m"
cp "$GB_TEST_DATA/e2e/red.jpg" "$GB_TEST_DATA/e2e/blue.bmp" "$WORK/m/"
cat >"$WORK/m/wl.json" <<'JSON'
{
  "name": "E2E Wayland",
  "strings": {"effects": [1, 2]},
  "header": {"DefSeconds": 1, "DefDesktopStart": true, "BackColor1": "#202020", "BackColor2": "#202020",
             "DefHideClock": true, "DefHideCalendar": true, "DefDisableRSS": true, "DefDisableAutoupdate": true,
             "DefMute": true},
  "items": [{"file": "red.jpg"}, {"file": "blue.bmp"}]
}
JSON
"$GB_PACK" "$WORK/m/wl.json" "$WORK/wl.scr" --engine "$GB_ENGINE" >/dev/null || fail "pack"

QT_QPA_PLATFORM=wayland GB_STATS=1 GB_TRACE=1 "$WORK/wl.scr" /s >"$WORK/log" 2>&1 &
SAVER_PID=$!
temp="$XDG_RUNTIME_DIR/glimmerbox"
for _ in $(seq 300); do
  ls -d "$temp"/run-"$SAVER_PID"-* >/dev/null 2>&1 && break
  kill -0 "$SAVER_PID" 2>/dev/null || fail "the show ended early: $(cat "$WORK/log")"
  sleep 0.1
done
ls -d "$temp"/run-"$SAVER_PID"-* >/dev/null 2>&1 || fail "no temporary folder of the run: $(cat "$WORK/log")"
# Two slides with transitions come and go (the run keeps going meanwhile).
sleep 4
kill -0 "$SAVER_PID" 2>/dev/null || fail "the show ended early: $(cat "$WORK/log")"
kill -TERM "$SAVER_PID"
code=0
wait_exit "$SAVER_PID" 20 || code=$?
SAVER_PID=""
[ "$code" = 0 ] || fail "status $code after SIGTERM: $(cat "$WORK/log")"
painted=$(sed -n 's/^stats: .*painted=\([0-9]*\).*/\1/p' "$WORK/log")
echo "stats: $(grep '^stats:' "$WORK/log")"
[ "${painted:-0}" -gt 0 ] || fail "nothing painted: $(cat "$WORK/log")"
grep -q 'No desktop picture under Wayland (.*): the background colour instead' "$WORK/log" ||
  fail "no trace of the missing desktop picture: $(cat "$WORK/log")"
left=$(ls -A "$temp" 2>/dev/null || true)
[ -z "$left" ] || fail "left in the temporary folder: $left"

# A stand-in desktop portal: "answer" writes a picture and answers with it,
# "ask" never answers (a real one would be asking the user meanwhile).
start_portal() {
  /usr/bin/python3 - "$WORK" "$1" >"$WORK/portal.log" 2>&1 <<'PY' &
import dbus, dbus.service, subprocess, sys
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
DBusGMainLoop(set_as_default=True)
work, mode = sys.argv[1], sys.argv[2]
bus = dbus.SessionBus()
class Request(dbus.service.Object):
    @dbus.service.signal('org.freedesktop.portal.Request', signature='ua{sv}')
    def Response(self, code, results):
        pass
class Portal(dbus.service.Object):
    @dbus.service.method('org.freedesktop.portal.Screenshot', in_signature='sa{sv}', out_signature='o',
                         sender_keyword='sender')
    def Screenshot(self, parent, options, sender):
        print('asked', bool(options.get('interactive')), flush=True)
        path = '/org/freedesktop/portal/desktop/request/%s/%s' % (sender[1:].replace('.', '_'), options['handle_token'])
        request = Request(bus, path)
        if mode == 'answer':
            shot = f'{work}/Screenshot.png'
            subprocess.run(['convert', '-size', '1024x768', 'xc:#00ff00', shot], check=True)
            GLib.timeout_add(200, lambda: request.Response(0, {'uri': 'file://' + shot}) and False)
        return path
name = dbus.service.BusName('org.freedesktop.portal.Desktop', bus)
Portal(bus, '/org/freedesktop/portal/desktop')
print('ready', flush=True)
GLib.MainLoop().run()
PY
  PORTAL_PID=$!
  for _ in $(seq 100); do grep -q ready "$WORK/portal.log" && return 0; sleep 0.1; done
  fail "the stand-in portal did not start: $(cat "$WORK/portal.log")"
}
# Runs the show for a moment and ends it; its log in $WORK/log.
short_run() {
  QT_QPA_PLATFORM=wayland GB_TRACE=1 "$WORK/wl.scr" /s >"$WORK/log" 2>&1 &
  SAVER_PID=$!
  for _ in $(seq 300); do
    grep -q 'desktop portal\|No desktop picture' "$WORK/log" && break
    kill -0 "$SAVER_PID" 2>/dev/null || fail "the show ended early: $(cat "$WORK/log")"
    sleep 0.1
  done
  kill -TERM "$SAVER_PID"
  wait_exit "$SAVER_PID" 20 || fail "status $? after SIGTERM: $(cat "$WORK/log")"
  SAVER_PID=""
}
PORTAL_PID=""
trap 'kill $SAVER_PID $PORTAL_PID $WESTON_PID $(cat "$WORK/buspid") 2>/dev/null || true; cleanup' EXIT
start_portal answer
short_run
grep -q 'Desktop picture from the desktop portal: 1024x768' "$WORK/log" || fail "the portal's picture was not used: $(cat "$WORK/log")"
grep -qx 'asked False' "$WORK/portal.log" || fail "the portal was not asked without interaction: $(cat "$WORK/portal.log")"
[ ! -e "$WORK/Screenshot.png" ] || fail "the portal's picture file was left behind"
kill "$PORTAL_PID"
start_portal ask
short_run
grep -q 'No desktop picture under Wayland (the portal did not answer without asking)' "$WORK/log" ||
  fail "no fallback when the portal asks: $(cat "$WORK/log")"
kill "$PORTAL_PID"
PORTAL_PID=""

# The hosted runs need an X11 window to draw into.
for args in "-root" "-window-id 0x400001"; do
  set +e
  # shellcheck disable=SC2086
  "$WORK/wl.scr" $args >"$WORK/hosted.log" 2>&1
  code=$?
  set -e
  [ "$code" = 1 ] && grep -q 'need an X11 display' "$WORK/hosted.log" || fail "$args under Wayland: status $code, $(cat "$WORK/hosted.log")"
done
echo "ok"
