#!/usr/bin/env bash
# glimmerbox-flash's renderer, under Xvfb (OpenGL in software: llvmpipe):
#  1. By its own choice the helper plays with Ruffle's canvas renderer and no
#     OpenGL (no GPU process), and says so.
#  2. Asked for WebGL (GB_FLASH_RENDERER=webgl), Ruffle's WebGL renderer plays
#     even on a software GL: a movie whose shapes carry a glow and a drop
#     shadow (PlaceObject3 filters) shows the glow's yellow above a shape,
#     where the canvas renderer leaves the stage's white.
source "$(dirname "$0")/lib/common.bash"

source "$(dirname "$0")/lib/flash.bash"

start_xvfb 1024x768
lib="$(dirname "$0")/lib"
# (Moving a little: a still WebGL stage is drawn once, before it shows.)
python3 "$lib/make_swf.py" "$WORK/glow.swf" --size 400x300 --fps 12 --frames 24 --background ffffff \
  --rect 220,60,120,120,0000ff --move 1 --filter glow --filter shadow || fail "make_swf"

unset GB_FLASH_RENDERER
PYTHONPATH="$lib" python3 - "$helper" "$WORK" <<'PY' || fail "$(tail -20 "$WORK/helper.err")"
import os, subprocess, sys, time
from flash_driver import Helper
program, work = sys.argv[1:3]
err = open(f'{work}/helper.err', 'wb')

def check(ok, what):
    if not ok:
        print('FAIL:', what, flush=True)
        sys.exit(1)

def glow_blue(shot):
    # The least blue of a strip just above the blue square (y 50-57):
    # 255 on the white stage, far less under a yellow glow.
    out = subprocess.run(['convert', shot, '-crop', '60x8+250+50', '-format', '%[fx:minima.b*255]', 'info:'],
                         capture_output=True, text=True, check=True).stdout
    return float(out)

def run(asked):
    env = dict(os.environ)
    if asked:
        env['GB_FLASH_RENDERER'] = asked
    saved = dict(os.environ)
    os.environ.clear(); os.environ.update(env)
    h = Helper(program, err)
    os.environ.clear(); os.environ.update(saved)
    h.pinging()
    renderer = h.expect('renderer', 120)
    check(renderer, 'the helper did not say its renderer')
    check(h.expect('ready', 180), 'not ready')
    data = open(f'{work}/glow.swf', 'rb').read()
    h.send('background ffffff')
    h.send('place 0 0 400 300')
    h.send('mute 1')
    h.send(f'load {len(data)}', data)
    h.send('play')
    check(h.expect('shown', 120), 'the movie was not shown')
    # The GL path shows its frames some seconds after the page's first one
    # on a busy machine: looked at until the glow shows, or for 20 s.
    shot = f'{work}/shot-{asked or "chosen"}.png'
    end = time.time() + 20
    while True:
        time.sleep(1)
        subprocess.run(['import', '-window', 'root', '-crop', '400x300+0+0', shot], check=True)
        if glow_blue(shot) < 160 or time.time() > end:
            break
    kinds = set()
    for p in h.tree():
        try:
            args = open(f'/proc/{p}/cmdline', 'rb').read().split(b'\0')
        except OSError:
            continue
        kinds |= {a[7:].decode() for a in args if a.startswith(b'--type=')}
    h.kill()
    return renderer[1], glow_blue(shot), kinds

words, blue, kinds = run('')
print(f'chosen: {words[1]} ({words[2]}); blue above the square {blue:.0f}; processes {sorted(kinds)}', flush=True)
check(words[1] == 'canvas', 'on a software GL the canvas renderer plays')
check('gpu-process' not in kinds, 'no GPU process without OpenGL')
check(blue > 240, 'the canvas renderer drew something above the square')
words, blue, kinds = run('webgl')
print(f'asked for WebGL: {words[1]}; blue above the square {blue:.0f}', flush=True)
check(words[1] == 'wgpu-webgl', 'asked for WebGL, the helper chose otherwise')
check(blue < 160, 'no glow above the square: WebGL did not play')
PY
echo ok
