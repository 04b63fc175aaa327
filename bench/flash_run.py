#!/usr/bin/env python3
"""Flash items played by glimmerbox-flash, measured on the real engine under Xvfb.

  - slide tick to the movie's first frame on screen: a saver of a picture
    (3 s) then a movie of shapes, with the helper prepared at the run's start;
    the engine's own measure (its trace: from the Flash item's slide tick to
    the helper's report of a drawn frame) and the outside one (a root-window
    pixel: the picture's blue giving way at the tick, to the movie's red);
  - CPU of the engine and of the helper with its browser processes while a
    30 fps movie of 550x400 plays at its natural size (a shape moving every
    frame), over 10 s;
  - with --cold: a saver whose first item is a movie (60 s), from the run's
    start to the movie's first frame (the engine's trace), and how often the
    helper was ended meanwhile, then Esc from the first frame to the run's
    end; --busy N runs N busy loops all along (a loaded machine).

Start-up of savers without Flash items is unchanged (no helper is started):
bench/whole_run.py --only startup measures it.

Usage: bench/flash_run.py [--build build] [--runs 3] [--cold] [--busy N]
"""
import argparse
import json
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_run import Bench  # noqa: E402

HZ = os.sysconf("SC_CLK_TCK")
HERE = os.path.dirname(os.path.abspath(__file__))
MAKE_SWF = os.path.join(HERE, "..", "tests", "e2e", "lib", "make_swf.py")


def descendants(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        kids = subprocess.run(["pgrep", "-P", str(p)], capture_output=True, text=True).stdout.split()
        out += [int(k) for k in kids]
        todo += [int(k) for k in kids]
    return out


def cpu_seconds(pid):
    try:
        f = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(f[11]) + int(f[12])) / HZ
    except OSError:
        return 0.0


def build(pack, engine, folder, name, items, seconds=3):
    manifest = {
        "name": name, "strings": {"effects": []},
        "header": {"DefSeconds": seconds, "DefStretch": 2, "BackColor1": "#202020", "BackColor2": "#202020",
                   "DefHideClock": True, "DefHideCalendar": True, "DefDisableRSS": True,
                   "DefDisableAutoupdate": True, "DefMute": True},
        "items": items,
    }
    path = os.path.join(folder, name + ".json")
    json.dump(manifest, open(path, "w"))
    out = os.path.join(folder, name + ".scr")
    subprocess.run([pack, path, out, "--engine", engine], check=True, stdout=subprocess.DEVNULL)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--cold", action="store_true", help="only the first movie of a run, from the run's start")
    ap.add_argument("--busy", type=int, default=0, help="busy loops running meanwhile")
    a = ap.parse_args()
    bench = Bench(argparse.Namespace(build=a.build, size="1024x768", runs=a.runs, only=None))
    busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(a.busy)]
    try:
        (cold if a.cold else run)(bench, a.runs)
    finally:
        for b in busy:
            b.kill()
        bench.cleanup()


def cold(bench, runs):
    engine, pack, work = bench.engine, bench.pack, bench.work
    bench.start_xvfb()
    env = dict(bench.env, GB_TRACE="1")
    subprocess.run([sys.executable, MAKE_SWF, os.path.join(work, "shapes.swf"), "--size", "200x150",
                    "--background", "20c020", "--rect", "0,0,100,75,ff0000"], check=True)
    saver = build(pack, engine, work, "cold", [{"file": "shapes.swf", "ItemSeconds": 60}])
    for _ in range(runs):
        log_path = os.path.join(work, "log")
        log = open(log_path, "w")
        start = time.time()
        p = subprocess.Popen([saver, "/s"], env=env, stdout=log, stderr=subprocess.STDOUT)
        first = None
        while time.time() - start < 60 and first is None:
            if "first frame on screen" in open(log_path, errors="replace").read():
                first = time.time() - start
            time.sleep(0.05)
        esc = None
        if first is not None:
            time.sleep(1)
            t = time.time()
            subprocess.run(["xdotool", "key", "Escape"], env=env)
            try:
                p.wait(timeout=30)
                esc = time.time() - t
            except subprocess.TimeoutExpired:
                pass
        p.terminate()
        p.wait()
        text = open(log_path, errors="replace").read()
        ends = len(re.findall(r"Flash helper (killed|ended|crashed)", text))
        starts = text.count("Flash helper: starting")
        shown = f"{first:.1f} s" if first is not None else "none in 60 s"
        quit_ms = f"{esc * 1000:.0f} ms" if esc is not None else "-"
        print(f"run start to the first movie frame: {shown}; helper starts {starts}, ended {ends}; "
              f"Esc to the run's end {quit_ms}", flush=True)


def run(bench, runs):
    engine, pack, work = bench.engine, bench.pack, bench.work
    bench.start_xvfb()
    env = dict(bench.env, GB_TRACE="1")
    screen = bench.screen

    subprocess.run(["convert", "-size", "1024x768", "xc:blue", os.path.join(work, "blue.png")], check=True)
    subprocess.run([sys.executable, MAKE_SWF, os.path.join(work, "shapes.swf"), "--size", "200x150",
                    "--background", "20c020", "--rect", "0,0,100,75,ff0000"], check=True)
    subprocess.run([sys.executable, MAKE_SWF, os.path.join(work, "moving.swf"), "--size", "550x400", "--fps", "30",
                    "--frames", "60", "--background", "000080", "--rect", "0,100,100,100,ffff00", "--move", "7"],
                   check=True)
    first = build(pack, engine, work, "first", [{"file": "blue.png"}, {"file": "shapes.swf", "ItemSeconds": 3}])
    cpu = build(pack, engine, work, "cpu", [{"file": "moving.swf", "ItemSeconds": 60}])

    # (461,345): the red quarter of the shapes' panel (201x151 at 411,308).
    traced, outside = [], []
    for _ in range(runs):
        log = open(os.path.join(work, "log"), "w")
        p = subprocess.Popen([first, "/s"], env=env, stdout=log, stderr=subprocess.STDOUT)
        panel_at = None
        seen_blue = False
        end = time.time() + 30
        while time.time() < end:
            v = screen.pixel(461, 345)
            if v is not None:
                r, g, b = v >> 16 & 255, v >> 8 & 255, v & 255
                now = time.time()
                # The movie's slide: the picture's blue gives way to the
                # slide's background (the panel shows it until the first frame).
                blue = b > 200 and r < 60 and g < 60
                seen_blue = seen_blue or blue
                if panel_at is None and seen_blue and not blue:
                    panel_at = now
                if panel_at is not None and r > 200 and g < 60:
                    outside.append((now - panel_at) * 1000)
                    break
            time.sleep(0.002)
        time.sleep(0.3)
        p.terminate()
        p.wait()
        m = re.findall(r"first frame on screen (\d+) ms", open(os.path.join(work, "log")).read())
        if m:
            traced.append(int(m[0]))
    print("slide tick to first movie frame, engine trace (ms):", traced)
    print("slide change to the movie's pixels on screen (ms):", [round(x) for x in outside])

    log = open(os.path.join(work, "log"), "w")
    p = subprocess.Popen([cpu, "/s"], env=env, stdout=log, stderr=subprocess.STDOUT)
    time.sleep(8)  # the browser up and the movie playing
    procs = [p.pid] + descendants(p.pid)
    before = {q: cpu_seconds(q) for q in procs}
    time.sleep(10)
    procs = [p.pid] + descendants(p.pid)
    used = {q: cpu_seconds(q) - before.get(q, 0) for q in procs}
    p.terminate()
    p.wait()
    engine_cpu = used.get(p.pid, 0) / 10 * 100
    helper_cpu = sum(v for q, v in used.items() if q != p.pid) / 10 * 100
    print(f"30 fps 550x400 movie: engine {engine_cpu:.0f}% CPU, helper and browser {helper_cpu:.0f}% CPU")


if __name__ == "__main__":
    main()
