#!/usr/bin/env bash
# glimmerbox-flash opens an audio stream only for a movie with sound, under
# Xvfb with a sound server of the test's own (a null sink): a muted movie
# plays without one, an unmuted one opens one, and once a muted movie follows
# it the stream is closed (after the browser's own delay of a few seconds).
source "$(dirname "$0")/lib/common.bash"

source "$(dirname "$0")/lib/flash.bash"
command -v pulseaudio >/dev/null && command -v pactl >/dev/null || fail "pulseaudio and pactl are needed (scripts/install-deps.sh)"

PA_PID=""
trap '[ -n "$PA_PID" ] && kill "$PA_PID" 2>/dev/null; cleanup' EXIT
export HOME="$WORK/home" PULSE_SERVER="unix:$WORK/pulse.sock"
mkdir -p "$HOME"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -L module-null-sink \
  -L "module-native-protocol-unix socket=$WORK/pulse.sock auth-anonymous=1" >"$WORK/pulse.log" 2>&1 &
PA_PID=$!
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || fail "the test's sound server did not start: $(cat "$WORK/pulse.log")"

start_xvfb 1024x768
lib="$(dirname "$0")/lib"
python3 "$lib/make_swf.py" "$WORK/moves.swf" --size 200x150 --fps 12 --frames 24 --background 808080 \
  --rect 0,0,20,20,ff0000 --move 5 || fail "make_swf"

PYTHONPATH="$lib" python3 - "$helper" "$WORK" <<'PY' || fail "$(tail -20 "$WORK/helper.err")"
import subprocess, sys, time
from flash_driver import Helper
program, work = sys.argv[1:3]
h = Helper(program, open(f'{work}/helper.err', 'wb'))
h.pinging()

check = h.check

def streams():
    out = subprocess.run(['pactl', 'list', 'short', 'sink-inputs'], capture_output=True, text=True).stdout
    return len([line for line in out.split('\n') if line.strip()])

def play(muted):
    data = open(f'{work}/moves.swf', 'rb').read()
    h.send('background 808080')
    h.send('place 0 0 200 150')
    h.send(f'mute {1 if muted else 0}')
    h.send(f'load {len(data)}', data)
    h.send('play')
    check(h.expect('shown', 120), 'the movie was not shown')

def within(seconds, want):
    end = time.time() + seconds
    while time.time() < end:
        if streams() == want:
            return True
        time.sleep(0.2)
    return streams() == want

check(h.expect('ready', 180), 'not ready')
# Muted from the start (the page's warm-up included): never a stream.
play(True)
seen = []
for _ in range(20):
    time.sleep(0.25)
    seen.append(streams())
check(max(seen) == 0, f'a muted movie opened {max(seen)} audio stream(s)')
print('muted: no stream over 5 s', flush=True)
h.send('stop')
play(False)
check(within(15, 1), f'a movie with sound has {streams()} streams, not 1')
print('with sound: one stream', flush=True)
h.send('stop')
play(True)
check(within(20, 0), f'the stream of the movie with sound stays open ({streams()}) under a muted one')
print('muted after it: the stream is closed', flush=True)
h.kill()
PY
echo "PASS"
