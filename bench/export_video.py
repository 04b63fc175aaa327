#!/usr/bin/env python3
"""Export benchmark: seconds of 1280x720 video at 25 fps made per second of
wall time, by the video export (--export-video, encoded as rendered) next to
the PNG frames export (--export) of the same saver.

The saver is effect-rich: eight 1920x1080 photo-like pictures (gradients
with noise) of 2 s each with every transition effect at speed 5, so half of
the show is in transition, and a looping melody. Runs without a display.
Reports the best of --runs runs of each.

Measured on the 2-core development machine (20 s, one run): video 11.8 s
(1.70 s of video per wall second, 1.6 MB), PNG frames 448.9 s (0.04, 616 MB).

Usage: bench/export_video.py [--build build] [--seconds 20] [--runs 2] [--format mp4]
Needs ImageMagick's convert and gst-launch-1.0 (scripts/install-deps.sh).
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time


def make_saver(build, work):
    media = os.path.join(work, "media")
    os.makedirs(media)
    items = []
    colours = ["#c04030", "#3060c0", "#30a050", "#d0a020", "#8040b0", "#20a0a0", "#e07020", "#606060"]
    for i, colour in enumerate(colours):
        name = "p%d.jpg" % i
        # A gradient with noise, so pictures and transitions cost what photos cost.
        subprocess.run(["convert", "-size", "1920x1080", "gradient:%s-white" % colour, "-attenuate", "0.4",
                        "+noise", "Gaussian", "-quality", "90", os.path.join(media, name)], check=True)
        items.append({"file": name})
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=430", "wave=sine", "freq=330", "!",
                    "audio/x-raw,rate=44100,channels=2", "!", "wavenc", "!", "filesink",
                    "location=" + os.path.join(media, "melody.wav")], check=True)
    manifest = {
        "name": "Bench Export",
        "strings": {"effects": list(range(1, 121))},
        "header": {
            "DefSeconds": 2, "DefStretch": 1, "DefEffectSpeed": 5,
            "BackColor1": "#202020", "BackColor2": "#000000", "GradientStyle": 1,
            "DefHideClock": True, "DefHideCalendar": True, "DefDisableRSS": True,
            "DefDisableAutoupdate": True, "DefMute": False, "DefLoop": True,
        },
        "items": items,
        "melodies": [{"file": "melody.wav"}],
    }
    with open(os.path.join(media, "bench.json"), "w") as f:
        json.dump(manifest, f)
    saver = os.path.join(work, "bench.scr")
    subprocess.run([os.path.join(build, "tools", "glimmerbox-pack"), os.path.join(media, "bench.json"), saver,
                    "--engine", os.path.join(build, "app", "glimmerbox-engine")], check=True, stdout=subprocess.DEVNULL)
    return saver


def timed(args, env):
    start = time.monotonic()
    subprocess.run(args, check=True, env=env, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--format", default="mp4", choices=["mp4", "webm", "mkv"])
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    work = tempfile.mkdtemp(prefix="gb-bench-export-")
    try:
        saver = make_saver(build, work)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env["XDG_RUNTIME_DIR"] = work
        # No ffmpeg for the PNG export: only its own work is timed.
        env["PATH"] = "/usr/bin:/bin" if not shutil.which("ffmpeg") else os.path.join(work, "nobin")
        common = ["--size", "1280x720", "--fps", "25", "--seconds", str(a.seconds)]
        results = {}
        for label, args in (
            ("video (--export-video %s)" % a.format,
             lambda r: [saver, "--export-video", os.path.join(work, "out%d.%s" % (r, a.format))] + common),
            ("PNG frames (--export)", lambda r: [saver, "--export", os.path.join(work, "frames%d" % r)] + common),
        ):
            best = min(timed(args(r), env) for r in range(a.runs))
            results[label] = best
            print("%-28s %6.1f s wall for %d s of video: %.2f s of video per wall second"
                  % (label, best, a.seconds, a.seconds / best))
            sys.stdout.flush()
        video = os.path.join(work, "out0.%s" % a.format)
        print("video file: %.1f MB; PNG frames: %.1f MB" % (
            os.path.getsize(video) / 1e6,
            sum(os.path.getsize(os.path.join(work, "frames0", f)) for f in os.listdir(os.path.join(work, "frames0"))) / 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
