#!/usr/bin/env python3
"""Memory of glimmerbox-flash over a long run: a saver of 8 small movies (each
a few seconds, all different: sizes, rates, colours, moving shapes) cycled by
the real engine under Xvfb, and the helper's whole process tree (the helper,
the browser's zygotes, renderer and GPU processes; every process below the
engine) sampled at a fixed interval: the sum of RSS and of PSS, the number of
processes and how often the helper was started (the engine renews it between
items once its tree has grown past its bound). Prints one line per sample
and the series at the end.

Usage: bench/flash_memory.py [--build build] [--minutes 40] [--every 60] [--item-seconds 4]
"""
import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from whole_run import Bench  # noqa: E402
from flash_run import MAKE_SWF, build  # noqa: E402


def children_map():
    kids = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            stat = open(f"/proc/{name}/stat").read()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        kids.setdefault(ppid, []).append(int(name))
    return kids


def below(pid):
    kids, out, todo = children_map(), [], [pid]
    while todo:
        p = todo.pop()
        for k in kids.get(p, []):
            out.append(k)
            todo.append(k)
    return out


def field_kb(path, key):
    try:
        for line in open(path):
            if line.startswith(key + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_memory(pid):
    procs = below(pid)
    rss = sum(field_kb(f"/proc/{p}/status", "VmRSS") for p in procs)
    pss = sum(field_kb(f"/proc/{p}/smaps_rollup", "Pss") for p in procs)
    return rss / 1024, pss / 1024, len(procs)


def movies(work):
    specs = [
        ("a", "200x150", 12, 24, "20c020", ["0,0,100,75,ff0000"], 5),
        ("b", "400x300", 30, 90, "000080", ["0,100,100,100,ffff00"], 7),
        ("c", "320x240", 24, 48, "802020", ["10,10,60,60,00ff00", "100,100,80,40,0000ff"], 3),
        ("d", "550x400", 30, 60, "000000", ["0,0,200,200,ffffff"], 9),
        ("e", "160x120", 8, 16, "ffff00", ["20,20,40,40,ff00ff"], 2),
        ("f", "640x480", 25, 50, "404040", ["0,200,120,80,00ffff", "300,10,50,50,ff8000"], 6),
        ("g", "300x300", 15, 30, "008080", ["0,0,150,150,800080"], 4),
        ("h", "480x270", 30, 120, "101010", ["0,100,60,60,c0c0c0"], 5),
    ]
    items = []
    for name, size, fps, frames, bg, rects, move in specs:
        args = [sys.executable, MAKE_SWF, os.path.join(work, name + ".swf"), "--size", size, "--fps", str(fps),
                "--frames", str(frames), "--background", bg, "--move", str(move)]
        for r in rects:
            args += ["--rect", r]
        subprocess.run(args, check=True)
        items.append({"file": name + ".swf"})
    return items


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
    ap.add_argument("--minutes", type=float, default=40)
    ap.add_argument("--every", type=float, default=60, help="seconds between samples")
    ap.add_argument("--item-seconds", type=int, default=4)
    a = ap.parse_args()
    bench = Bench(argparse.Namespace(build=a.build, size="1024x768", runs=1, only=None))
    # Ended from outside, the run and its display go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    p = None
    try:
        bench.start_xvfb()
        work = bench.work
        items = [dict(i, ItemSeconds=a.item_seconds) for i in movies(work)]
        saver = build(bench.pack, bench.engine, work, "cycle", items, seconds=a.item_seconds)
        log_path = os.path.join(work, "log")
        env = dict(bench.env, GB_TRACE="1")
        p = subprocess.Popen([saver, "/s"], env=env, stdout=open(log_path, "w"), stderr=subprocess.STDOUT)
        start = time.time()
        series = []
        print("minute  tree RSS MB  tree PSS MB  processes  helpers used   movies drawn", flush=True)
        while time.time() - start < a.minutes * 60 and p.poll() is None:
            time.sleep(min(a.every, max(0.0, a.minutes * 60 - (time.time() - start))))
            rss, pss, n = tree_memory(p.pid)
            text = open(log_path, errors="replace").read()
            starts = text.count("Flash helper: starting") + text.count("Flash helper: the new one plays")
            drawn = text.count("first frame on screen")
            minute = (time.time() - start) / 60
            series.append((minute, rss, pss))
            print(f"{minute:6.1f}  {rss:11.0f}  {pss:11.0f}  {n:9d}  {starts:12d}  {drawn:12d}", flush=True)
        p.terminate()
        p.wait()
        print("tree RSS MB:", [round(r) for _, r, _ in series])
        print("tree PSS MB:", [round(s) for _, _, s in series])
    finally:
        if p is not None and p.poll() is None:
            p.terminate()
            p.wait()
        bench.cleanup()


if __name__ == "__main__":
    main()
