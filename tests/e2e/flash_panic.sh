#!/usr/bin/env bash
# glimmerbox-flash and a movie that makes Ruffle panic (a shape filled with a
# bitmap that claims 65535x65535 pixels), under Xvfb: the helper reports the
# panic, starts its page again and says "ready", and the next movie is drawn
# and plays, as does one after it: a panic costs one movie, never the later
# ones.
source "$(dirname "$0")/lib/common.bash"

source "$(dirname "$0")/lib/flash.bash"

start_xvfb 1024x768
lib="$(dirname "$0")/lib"
python3 "$lib/make_swf.py" "$WORK/panics.swf" --size 200x150 --frames 2 --huge-bitmap || fail "make_swf"
python3 "$lib/make_swf.py" "$WORK/plain.swf" --size 200x150 --fps 12 --frames 12 --background 0000ff \
  --rect 0,0,100,75,ff0000 --move 2 || fail "make_swf"

PYTHONPATH="$lib" python3 - "$helper" "$WORK" <<'PY' || fail "$(tail -20 "$WORK/helper.err")"
import sys, time
from flash_driver import Helper
program, work = sys.argv[1:3]
h = Helper(program, open(f'{work}/helper.err', 'wb'))
h.pinging()
serial = 0

check = h.check

def plays():
    global serial
    serial += 1
    h.send(f'query {serial}')
    answer = h.expect('playing', 60, lambda w: w[1] == str(serial))
    return answer is not None and answer[1][2] == '1'

check(h.expect('ready', 180), 'not ready')
h.load(f'{work}/plain.swf')
check(h.expect('shown', 120), 'the first movie was not shown')
h.load(f'{work}/panics.swf')
panic = h.expect('panic', 60)
check(panic, 'Ruffle did not panic on the movie (or the helper did not say so)')
print('panic:', panic[1][1].split('\n')[0][:100], flush=True)
check(h.expect('ready', 120), 'the page did not start again after the panic')
for n in (1, 2):
    h.load(f'{work}/plain.swf')
    check(h.expect('shown', 120), f'movie {n} after the panic was not shown')
    time.sleep(0.5)
    check(plays(), f'movie {n} after the panic does not play')
    print(f'movie {n} after the panic: shown and playing', flush=True)
check(h.alive and h.slowest_pong_ms() < 5000, 'the helper stopped answering')
h.kill()
PY
echo ok
