#!/usr/bin/env bash
# glimmerbox-flash on its own, driven over its pipe as the engine drives it,
# under Xvfb (GB_FLASH_BUSY=N adds N busy loops for the whole test):
#  1. Pings are answered quickly all along, while Ruffle starts and while a
#     movie's endless script blocks the page (whose answer to a query comes
#     only after Ruffle's script limit): the engine tells busy from gone.
#  2. A movie whose getURL("javascript:...") would open WebRTC connections to
#     STUN and TURN servers, fetch, load an image and open a WebSocket, all on
#     a listener on 127.0.0.1 (UDP and TCP): no script of it runs and nothing
#     reaches the listener. The next movie's FSCommand still comes.
#  3. A movie whose script stops its timeline early is reported still some
#     seconds after its last change; a moving one never is.
#  4. A helper ends at the end of its input and at SIGTERM, with all of the
#     browser's processes.
source "$(dirname "$0")/lib/common.bash"

helper="$(dirname "$GB_ENGINE")/../flash/helper/glimmerbox-flash"
[ -x "$helper" ] || { echo "skipped: built without glimmerbox-flash (GB_FLASH=OFF)"; exit 0; }
[ -f "$(dirname "$helper")/ruffle/ruffle.js" ] || fail "no Ruffle beside $helper (scripts/install-deps.sh fetches it)"

start_busy_loops "${GB_FLASH_BUSY:-0}"

start_xvfb 1024x768
M="$WORK/m"
mkdir -p "$M"
lib="$(dirname "$0")/lib"
swf() { python3 "$lib/make_swf.py" "$@" || fail "make_swf $*"; }
swf "$M/busy.swf" --size 200x150 --fps 12 --frames 2 --background 20c020 --busy-frame 1
swf "$M/plain.swf" --size 200x150 --fps 12 --frames 1 --background 0000ff --rect 0,0,100,75,ff0000
swf "$M/halts.swf" --size 200x150 --fps 12 --frames 24 --background 808080 --rect 0,0,20,20,ff0000 --move 5 --stop-frame 6
swf "$M/moves.swf" --size 200x150 --fps 12 --frames 24 --background 808080 --rect 0,0,20,20,ff0000 --move 5
swf "$M/quits.swf" --size 200x150 --fps 12 --frames 4 --background 808080 --quit-frame 2

GB_TRACE=1 PYTHONPATH="$lib" MAKE_SWF="$lib/make_swf.py" python3 - "$helper" "$M" "$WORK" <<'PY' || fail "$(tail -40 "$WORK/helper.err")"
import os, socket, subprocess, sys, threading, time
from flash_driver import Helper
program, m, work = sys.argv[1:4]
err = open(f'{work}/helper.err', 'wb')

def check(ok, what):
    if not ok:
        print('FAIL:', what, flush=True)
        sys.exit(1)

# 1. Busy is not gone.
h = Helper(program, err)
h.pinging()
check(h.expect('window', 120), 'no window')
ready = h.expect('ready', 180)
check(ready, 'not ready')
print(f'ready {ready[0] - h.start:.2f} s after the start; slowest pong so far {h.slowest_pong_ms():.0f} ms', flush=True)
loaded = time.time()
h.load(f'{m}/plain.swf')
shown = h.expect('shown', 120)
check(shown, 'the first movie was not shown')
print(f'first movie shown {shown[0] - loaded:.2f} s after its load ({shown[0] - h.start:.2f} s after the start)', flush=True)
h.load(f'{m}/busy.swf')
time.sleep(1.5)  # into its second frame, the endless one
asked = time.time()
h.send('query 7')
answer = h.expect('playing', 60, lambda w: w[1] == '7')
check(answer, 'the blocked page never answered')
print(f'the blocked page answered after {answer[0] - asked:.2f} s; slowest pong {h.slowest_pong_ms():.0f} ms', flush=True)
check(h.slowest_pong_ms() < 2000, f'a pong took {h.slowest_pong_ms():.0f} ms')

# 2. No script of a movie's, no network.
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(('127.0.0.1', 0))
port = udp.getsockname()[1]
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
tcp.bind(('127.0.0.1', port))
tcp.listen(8)
got = []
def listen_udp():
    while True:
        data, peer = udp.recvfrom(65536)
        got.append(('udp', time.time(), len(data)))
def listen_tcp():
    while True:
        c, peer = tcp.accept()
        got.append(('tcp', time.time(), 0))
        c.close()
threading.Thread(target=listen_udp, daemon=True).start()
threading.Thread(target=listen_tcp, daemon=True).start()
js = ("javascript:(function(){console.log('INJECTED-SCRIPT-RAN');"
      f"try{{fetch('http://127.0.0.1:{port}/f')}}catch(e){{}}"
      f"try{{new Image().src='http://127.0.0.1:{port}/i.png'}}catch(e){{}}"
      f"try{{new WebSocket('ws://127.0.0.1:{port}/w')}}catch(e){{}}"
      "var P=window.RTCPeerConnection||window.webkitRTCPeerConnection;"
      "if(!P){var f=document.createElement('iframe');document.body.appendChild(f);P=f.contentWindow.RTCPeerConnection}"
      f"var pc=new P({{iceServers:[{{urls:'stun:127.0.0.1:{port}'}},"
      f"{{urls:'turn:127.0.0.1:{port}?transport=udp',username:'u',credential:'p'}},"
      f"{{urls:'turn:127.0.0.1:{port}?transport=tcp',username:'u',credential:'p'}}]}});"
      "pc.createDataChannel('d');pc.createOffer().then(function(o){return pc.setLocalDescription(o)});"
      "})()")
for target in ('', '_self', '_blank'):
    path = f'{m}/net{target or "-"}.swf'
    subprocess.run([sys.executable, os.environ['MAKE_SWF'], path, '--size', '200x150', '--fps', '12',
                    '--frames', '12', '--background', 'ffff00', '--get-url', f'0:{target}:{js}'], check=True)
    h.load(path)
    check(h.expect('shown', 60), f'the movie with target "{target}" was not shown')
    time.sleep(4)
time.sleep(4)
# FSCommand still comes through, with the movie's script access off.
h.load(f'{m}/quits.swf')
check(h.expect('fscommand', 60, lambda w: w[1] == 'quit'), 'no FSCommand quit from the movie')
ran = b'INJECTED-SCRIPT-RAN' in open(f'{work}/helper.err', 'rb').read()
print(f'listener on 127.0.0.1:{port} got {len(got)} connections or packets; the movie\'s script ran: {ran}', flush=True)
check(not got, f'the movie reached the listener: {got[:5]}')
check(not ran, 'the movie ran script in the page')

# 3. Still or not.
h.load(f'{m}/halts.swf')
shown = h.expect('shown', 60)
check(shown, 'the halting movie was not shown')
still = h.expect('still', 15, lambda w: w[1] == '1')
check(still, 'the halted movie was never reported still')
print(f'halted movie (stops at 0.5 s) reported still {still[0] - shown[0]:.2f} s after its first frame', flush=True)
check(still[0] - shown[0] > 3.0, 'reported still before its stage was still for 3 s')
h.load(f'{m}/moves.swf')
check(h.expect('shown', 60), 'the moving movie was not shown')
check(not h.expect('still', 8, lambda w: w[1] == '1'), 'a moving movie was reported still')

# 4. Ends with its browser, at the end of its input and at SIGTERM.
def ends(h, how, why):
    tree = h.tree()
    check(len(tree) > 1, 'no browser processes under the helper')
    t = time.time()
    how()
    while time.time() - t < 15 and any(os.path.exists(f'/proc/{p}') and
                                       open(f'/proc/{p}/stat').read().split(')')[-1].split()[0] != 'Z'
                                       for p in tree):
        time.sleep(0.05)
    left = [p for p in tree if os.path.exists(f'/proc/{p}') and open(f'/proc/{p}/stat').read().split(')')[-1].split()[0] != 'Z']
    print(f'{why}: {len(tree)} processes gone after {time.time() - t:.2f} s; left {left}', flush=True)
    h.kill()
    check(not left, f'{why}: processes left {left}')
ends(h, lambda: h.proc.stdin.close(), 'end of input')
h2 = Helper(program, err)
check(h2.expect('ready', 180), 'the second helper not ready')
time.sleep(1)
ends(h2, lambda: h2.proc.terminate(), 'SIGTERM')
PY
echo "ok"
