#!/usr/bin/env python3
"""Ruffle's renderers side by side in glimmerbox-flash under Xvfb: the CPU of
the helper's process tree (by kind: the helper with the browser's main and GL
threads, the renderers and zygotes) while a 400x300 movie at 30 fps plays,
and what it draws, for the canvas renderer (no GL: the helper's choice on a
software GL), the WebGL one (GB_FLASH_RENDERER=webgl) and the helper's own
choice on this machine. Two movies: shapes that move, and the same with a
drop shadow and a glow on each (PlaceObject3 filters, which only the WebGL
renderer draws). "pixels off" counts the pixels of each frame that differ
from the WebGL renderer's (more than 8 %).

Usage: bench/flash_renderers.py [--build build] [--seconds 10]
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e", "lib"))
from flash_run import MAKE_SWF, cpu_seconds as cpu  # noqa: E402
from whole_run import Bench  # noqa: E402
from flash_driver import Helper  # noqa: E402

def kind(pid):
    try:
        args = open(f"/proc/{pid}/cmdline", "rb").read().split(b"\0")
    except OSError:
        return "gone"
    for a in args:
        if a.startswith(b"--type="):
            return a[7:].decode()
    return "helper"


def measure(program, env, movie, seconds, shot, err):
    old = dict(os.environ)
    os.environ.clear()
    os.environ.update(env)
    try:
        h = Helper(program, err)
    finally:
        os.environ.clear()
        os.environ.update(old)
    try:
        h.pinging()
        if not h.expect("ready", 180):
            return None
        h.expect("warm", 60)
        data = open(movie, "rb").read()
        h.send("background ffffff")
        h.send("place 0 0 400 300")
        h.send("mute 1")
        h.send(f"load {len(data)}", data)
        h.send("play")
        if not h.expect("shown", 60):
            return None
        time.sleep(3)
        subprocess.run(["import", "-window", "root", "-crop", "400x300+0+0", shot], env=env, check=True)
        procs = h.tree()
        before = {p: cpu(p) for p in procs}
        time.sleep(seconds)
        per = {}
        for p in procs:
            per[kind(p)] = per.get(kind(p), 0.0) + (cpu(p) - before[p]) / seconds * 100
        return per
    finally:
        h.kill()


def pixels_off(a, b):
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(r.stderr.split()[0]))
    except (ValueError, IndexError):
        return -1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--seconds", type=float, default=10)
    a = ap.parse_args()
    bench = Bench(argparse.Namespace(build=a.build, size="1024x768", runs=1, only=None))
    program = os.path.join(bench.build, "flash", "helper", "glimmerbox-flash")
    try:
        bench.start_xvfb()
        work = bench.work
        base = ["--size", "400x300", "--fps", "30", "--frames", "60", "--background", "ffffff", "--move", "2",
                "--rect", "40,40,100,80,ff0000", "--rect", "220,60,120,120,0000ff", "--rect", "60,180,100,60,00a000"]
        movies = {"shapes": [], "filters": ["--filter", "shadow", "--filter", "glow"]}
        for name, extra in movies.items():
            subprocess.run([sys.executable, MAKE_SWF, os.path.join(work, name + ".swf")] + base + extra, check=True)
        err = open(os.path.join(work, "helper.err"), "wb")
        env = dict(bench.env)
        env.pop("GB_FLASH_RENDERER", None)
        configs = [("webgl", dict(env, GB_FLASH_RENDERER="webgl")), ("canvas", dict(env, GB_FLASH_RENDERER="canvas")),
                   ("chosen here", env)]
        total = 400 * 300
        for movie in movies:
            shots = {}
            for name, e in configs:
                shot = os.path.join(work, f"{movie}-{name.replace(' ', '_')}.png")
                per = measure(program, e, os.path.join(work, movie + ".swf"), a.seconds, shot, err)
                if per is None:
                    print(f"{movie:8s} {name:12s} not shown", flush=True)
                    continue
                shots[name] = shot
                off = pixels_off(shots["webgl"], shot) if "webgl" in shots else -1
                parts = "  ".join(f"{k} {v:.1f}" for k, v in sorted(per.items()))
                print(f"{movie:8s} {name:12s} {sum(per.values()):5.1f} % of a core ({parts}); pixels off the WebGL "
                      f"frame {off} ({off / total * 100:.1f} %)", flush=True)
    finally:
        bench.cleanup()


if __name__ == "__main__":
    main()
