#!/usr/bin/env python3
"""Whole-run benchmark of the engine under Xvfb.

Builds savers with glimmerbox-pack, runs the real engine full-screen and
reports, next to references measured in the same run:
  - process start to the first picture's pixels on screen (a single root
    window pixel polled through Xlib), for a small PNG and a 12-megapixel JPEG,
    next to a bare Qt full-screen window painting one colour;
  - process start to the first window (mapped, xdotool) and to the first
    picture for a 3840x2400 photo, idle and while two busy loops run;
  - CPU per slide change (plain cuts), of a small picture at its own size
    and stretched over the whole screen (size mode 1);
  - frames composed and painted per second and engine CPU during a 15 s unfold;
  - frames painted and engine CPU for picture motion, plain, see-through (a
    PNG with alpha), behind a soft mask and a small picture at its own size;
  - engine CPU over 10 s of a still picture, alone and with clock and calendar;
  - engine CPU while a 1280x720 video (MPEG-4 in AVI, 30 fps) plays stretched
    to the whole screen, next to GStreamer decoding the same file in real time
    (gst-launch-1.0 filesrc ! decodebin ! fakesink sync=true).

Usage: bench/whole_run.py [--build build] [--size 1920x1080|3840x2160] [--runs 3] [--repeat 1]
                          [--only startup|cuts|still|motion|unfold|video]
--repeat N measures each CPU figure N times and prints the range (the machine
may be shared: the lowest is the least disturbed).
Needs Xvfb, ImageMagick's convert, xdotool and gst-launch-1.0 (scripts/install-deps.sh).
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


class Screen:
    """One root-window pixel through Xlib, without grabbing the whole screen."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XGetPixel.restype = ctypes.c_ulong
        self.x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise SystemExit("cannot open display " + display)
        self.root = self.x.XDefaultRootWindow(self.dpy)

    def pixel(self, px, py):
        img = self.x.XGetImage(self.dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not img:
            return None
        value = self.x.XGetPixel(img, 0, 0) & 0xFFFFFF
        # XDestroyImage is a macro; the 1x1 image's data is freed with the struct.
        return value


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / HZ
    except OSError:
        return None


def close_to(value, rgb, tol=24):
    if value is None:
        return False
    r, g, b = (value >> 16) & 255, (value >> 8) & 255, value & 255
    return abs(r - rgb[0]) <= tol and abs(g - rgb[1]) <= tol and abs(b - rgb[2]) <= tol


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.engine = os.path.join(self.build, "app", "glimmerbox-engine")
        self.pack = os.path.join(self.build, "tools", "glimmerbox-pack")
        self.bare = os.path.join(self.build, "bench", "bench_bare_window")
        self.work = tempfile.mkdtemp(prefix="gb-bench-")
        self.w, self.h = map(int, args.size.split("x"))
        self.env = dict(os.environ)
        for k in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            self.env[k] = os.path.join(self.work, k.lower())
            os.makedirs(self.env[k], mode=0o700, exist_ok=True)
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["GB_STATS"] = "1"
        self.xvfb = None

    def start_xvfb(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.w}x{self.h}x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        number = number.decode().strip()
        os.close(r)
        self.env["DISPLAY"] = ":" + number
        os.environ["DISPLAY"] = ":" + number
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise SystemExit("Xvfb did not start on display " + self.env["DISPLAY"])
        self.screen = Screen(self.env["DISPLAY"])

    def media(self):
        def convert(*a):
            subprocess.run(["convert", *a], check=True, cwd=self.work)
        convert("-size", "64x48", "xc:#FF0000", "small-red.png")
        convert("-size", "64x48", "xc:#0000FF", "small-blue.png")
        convert("-size", "4000x3000", "gradient:#FF0000-#FF2020", "-quality", "90", "big.jpg")
        convert("-size", "1600x1000", "plasma:#204080-#80c0ff", "-seed", "3", "photo.jpg")
        convert("photo.jpg", "-resize", "640x400", "photo-small.jpg")
        # A photo's detail everywhere, and a green patch where the screen's middle shows it.
        convert("-size", "3840x2400", "xc:#808080", "-colorspace", "sRGB", "-type", "TrueColor", "+noise", "Gaussian",
                "-blur", "0x1", "-fill", "#00FF00",
                "-draw", "rectangle 1720,1000 2120,1400", "-quality", "92", "photo-3840.jpg")
        # See-through: every pixel of the photo three quarters opaque.
        convert("photo.jpg", "-alpha", "set", "-channel", "A", "-evaluate", "set", "75%", "+channel", "photo-alpha.png")
        convert("-size", "200x200", "xc:none", "-fill", "white", "-draw", "circle 100,100 100,2", "face.png")
        convert("-size", "200x200", "xc:none", "-fill", "black", "-draw", "rectangle 97,30 103,100", "hand.png")
        convert("-size", "320x380", "xc:#203040", "calendar.png")
        convert("-size", "400x250", "xc:black", "-fill", "white", "-draw", "ellipse 200,125 185,112 0,360",
                "-blur", "0x10", "mask.png")

    def saver(self, name, items, root=None, **header):
        h = {"DefSeconds": 5, "DefStretch": 0, "BackColor1": "#000000", "BackColor2": "#000000",
             "DefExitMouseMove": False, "DefExitMouseButton": False, "DefExitKeyboard": False,
             "DefExitESC": True, "DefMute": True, "DefDisableRSS": True, "DefDisableAutoupdate": True,
             "DefHideClock": True, "DefHideCalendar": True}
        h.update(header)
        effects = h.pop("effects", [])
        manifest = {"name": "Bench " + name, "strings": {"effects": effects}, "header": h, "items": items}
        masks = h.pop("masks", None)
        if masks:
            manifest["masks"] = masks
        manifest.update(root or {})
        path = os.path.join(self.work, name + ".json")
        with open(path, "w") as f:
            json.dump(manifest, f)
        out = os.path.join(self.work, name + ".scr")
        subprocess.run([self.pack, path, out, "--engine", self.engine], check=True, stdout=subprocess.DEVNULL)
        return out

    def run(self, argv):
        # Standard error goes to a file: a pipe nobody reads would stall the engine once full.
        log = open(os.path.join(self.work, "stderr.log"), "w+b")
        proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=log)
        proc.log = log
        return proc

    def stop(self, proc):
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "[Bb]ench", "windowfocus", "key", "Escape"],
                       env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        # A key whose release went to a window that was already gone stays held.
        subprocess.run(["xdotool", "keyup", "Escape"], env=self.env, stderr=subprocess.DEVNULL)
        proc.log.seek(0)
        err = proc.log.read()
        proc.log.close()
        stats = {}
        for line in err.decode(errors="replace").splitlines():
            if line.startswith("stats:"):
                for part in line.split()[1:]:
                    k, v = part.split("=")
                    stats[k] = int(v)
        return stats

    def time_to_pixel(self, argv, rgb, px, py):
        start = time.monotonic()
        proc = self.run(argv)
        seen = None
        while time.monotonic() - start < 20:
            self.last = self.screen.pixel(px, py)
            if close_to(self.last, rgb):
                seen = time.monotonic() - start
                break
            time.sleep(0.001)
        self.stop(proc)
        time.sleep(0.3)
        return seen

    def startup(self):
        small = self.saver("small", [{"file": "small-red.png"}], DefStretch=2)
        big = self.saver("big", [{"file": "big.jpg"}], DefStretch=0)
        cx, cy = self.w // 2, self.h // 2
        rows = []
        for label, argv, rgb in (("bare Qt window, one colour", [self.bare], (0, 255, 0)),
                                 ("64x48 PNG", [small, "/s"], (255, 0, 0)),
                                 ("4000x3000 JPEG", [big, "/s"], (255, 16, 16))):
            times = [self.time_to_pixel(argv, rgb, cx, cy) for _ in range(self.args.runs)]
            if None in times:
                print(f"  ({label}: the expected colour never showed; last pixel {self.last:06x})")
            ok = [t for t in times if t is not None]
            rows.append((label, min(ok) * 1000 if ok else None, sorted(ok)[len(ok) // 2] * 1000 if ok else None))
        return rows

    def window_shown(self, name):
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def time_to_window_and_pixel(self, argv, name, rgb, px, py):
        start = time.monotonic()
        proc = self.run(argv)
        window = picture = None
        while time.monotonic() - start < 60 and picture is None:
            if window is None and self.window_shown(name):
                window = time.monotonic() - start
            if close_to(self.screen.pixel(px, py), rgb):
                picture = time.monotonic() - start
            time.sleep(0.005)
        self.stop(proc)
        time.sleep(0.3)
        return window, picture

    def startup_big_photo(self):
        """First window and first picture of a 3840x2400 photo, idle and with two busy loops."""
        saver = self.saver("photo-3840", [{"file": "photo-3840.jpg"}], DefStretch=0)
        rows = []
        for label, loops in (("idle", 0), ("two busy loops", 2)):
            busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(loops)]
            try:
                runs = [self.time_to_window_and_pixel([saver, "/s"], "Bench photo-3840", (0, 255, 0),
                                                      self.w // 2, self.h // 2) for _ in range(self.args.runs)]
            finally:
                for b in busy:
                    b.kill()
                    b.wait()
            cols = []
            for k in (0, 1):
                ok = sorted(r[k] * 1000 for r in runs if r[k] is not None)
                cols.append((ok[0], ok[len(ok) // 2]) if ok else (None, None))
            rows.append((label, cols))
        return rows

    def measure(self, argv, seconds, settle=1.0):
        proc = self.run(argv)
        begin = time.monotonic()
        time.sleep(settle)
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(seconds)
        c1, t1 = cpu_seconds(proc.pid), time.monotonic()
        stats = self.stop(proc)
        stats["seconds"] = round(time.monotonic() - begin, 1)
        time.sleep(0.3)
        return (c1 - c0) / (t1 - t0) if c0 is not None and c1 is not None else None, stats

    def slides(self, stretch):
        s = self.saver(f"cuts-{stretch}", [{"file": "small-red.png"}, {"file": "small-blue.png"}], DefSeconds=1,
                       DefStretch=stretch)
        proc = self.run([s, "/s"])
        begin = time.monotonic()
        time.sleep(1.5)
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(8)
        c1, t1 = cpu_seconds(proc.pid), time.monotonic()
        stats = self.stop(proc)
        # Slides come at a steady rate after the first: the window's share of them.
        changes = max(1.0, (stats.get("slides", 1) - 1) * (t1 - t0) / (t1 - begin - 1.0))
        return (c1 - c0) / changes * 1000 if c0 is not None else None, stats

    def transition(self):
        s = self.saver("unfold", [{"file": "photo.jpg"}, {"file": "small-red.png"}], DefSeconds=1, DefStretch=1,
                       DefEffectSpeed=1, effects=[23])
        proc = self.run([s, "/s"])
        # The first item shows at once; the unfold starts a second later and lasts 15 s.
        time.sleep(2.5)
        c0, t0 = cpu_seconds(proc.pid), time.monotonic()
        time.sleep(10)
        c1, t1 = cpu_seconds(proc.pid), time.monotonic()
        stats = self.stop(proc)
        return (c1 - c0) / (t1 - t0), stats

    MOTIONS = {
        "plain": ("plain picture", "photo.jpg", False),
        "see-through": ("see-through picture (PNG, alpha 3/4)", "photo-alpha.png", False),
        "masked": ("behind a soft mask", "photo.jpg", True),
        "small": ("640x400 photo at its size", "photo-small.jpg", False),
    }

    def motion(self, kind):
        _, picture, masked = self.MOTIONS[kind]
        item = {"file": picture}
        extra = {}
        if masked:
            item["MaskIndex"] = 0
            extra["masks"] = [{"file": "mask.png"}]
        # A small picture keeps its own size in the middle of the screen (DefStretch 2).
        s = self.saver("motion-" + kind, [item], DefSeconds=30, DefStretch=2 if kind == "small" else 0,
                       SlideZoom=True, **extra)
        return self.measure([s, "/s"], 8, settle=1.5)

    def still_with_overlays(self, overlays):
        root = None
        if overlays:
            root = {"clock": {"face": "face.png", "hourHand": "hand.png", "minuteHand": "hand.png",
                              "secondHand": "hand.png", "position": "topRight", "spacing": 20},
                    "calendar": {"background": "calendar.png", "scale": 0.5, "position": "bottomLeft",
                                 "dates": {"color": "#FFFFFF", "size": 40}, "month": {"color": "#FFFFFF", "size": 28}}}
        s = self.saver("still-overlays" if overlays else "still", [{"file": "photo.jpg"}], root=root,
                       DefSeconds=60, DefStretch=0, DefHideClock=not overlays, DefHideCalendar=not overlays)
        return self.measure([s, "/s"], 10, settle=2.0)

    def video(self):
        clip = os.path.join(self.work, "clip.avi")
        seconds = 12
        subprocess.run(["gst-launch-1.0", "-q", "videotestsrc", f"num-buffers={seconds * 30}", "pattern=ball", "!",
                        "video/x-raw,width=1280,height=720,framerate=30/1", "!", "avenc_mpeg4", "bitrate=4000000",
                        "!", "avimux", "!", "filesink", f"location={clip}"], check=True)
        # The decoder alone, paced to the clock like the player, over the whole file.
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.monotonic()
        subprocess.run(["gst-launch-1.0", "-q", "filesrc", f"location={clip}", "!", "decodebin", "!",
                        "fakesink", "sync=true"], check=True)
        wall = time.monotonic() - start
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        decode_cpu = (after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime) / wall
        # A single video item loops: stretched over the whole screen, and at
        # its own size in the middle (no scaling).
        runs = []
        for name, stretch in (("full screen", 1), ("at its own size", 2)):
            s = self.saver("video", [{"file": "clip.avi"}], DefStretch=stretch)
            runs.append((name, *self.measure([s, "/s"], 8, settle=2.0)))
        return runs, decode_cpu, wall

    def videos(self):
        runs, decode_cpu, wall = self.video()
        for name, cpu, stats in runs:
            rate = stats.get("painted", 0) / max(stats.get("seconds", 1), 0.1)
            print(f"\n1280x720 video at 30 fps, {name}: engine CPU {cpu * 100:.0f} % of a core, "
                  f"about {rate:.0f} frames painted per second ({stats})")
        print(f"  GStreamer decoding the same file in real time: {decode_cpu * 100:.0f} % of a core "
              f"({wall:.1f} s for 12 s of video)")

    def repeated(self, measure):
        """measure() -> (value, stats), self.args.repeat times: the values and the last stats."""
        values, stats = [], {}
        for _ in range(self.args.repeat):
            value, stats = measure()
            if value is not None:
                values.append(value)
        return values, stats

    @staticmethod
    def span(values, scale=1.0, digits=0):
        if not values:
            return "none"
        lo, hi = min(values) * scale, max(values) * scale
        return f"{lo:.{digits}f}" if round(lo, digits) == round(hi, digits) else f"{lo:.{digits}f}-{hi:.{digits}f}"

    def main(self):
        self.start_xvfb()
        self.media()
        print(f"whole run at {self.w}x{self.h} under Xvfb, {self.args.runs} start-up runs each, "
              f"CPU figures over {self.args.repeat} run(s)")
        only = self.args.only
        if only in (None, "startup"):
            print("\nstart to first pixels on screen (ms, best / median):")
            fmt = lambda v: f"{v:7.0f}" if v is not None else "   none"
            for label, best, median in self.startup():
                print(f"  {label:32s} {fmt(best)} {fmt(median)}")
            print("\n3840x2400 photo: start to first window, to first picture (ms, best / median):")
            for label, ((wb, wm), (pb, pm)) in self.startup_big_photo():
                print(f"  {label:32s} window {fmt(wb)} {fmt(wm)}   picture {fmt(pb)} {fmt(pm)}")
        if only in (None, "startup", "cuts"):
            self.cuts()
        if only in (None, "unfold"):
            self.unfold()
        if only in (None, "motion"):
            self.motions()
        if only in (None, "still"):
            self.stills()
        if only in (None, "video"):
            self.videos()

    def cuts(self):
        for stretch, name in ((2, "64x48 PNG at its size"), (1, "64x48 PNG stretched to the screen")):
            values, stats = self.repeated(lambda: self.slides(stretch))
            print(f"\nCPU per plain-cut slide change, {name}: {self.span(values, digits=1)} ms  ({stats})")

    def unfold(self):
        values, stats = self.repeated(self.transition)
        print(f"\n15 s unfold (effect 23): engine CPU {self.span(values, 100)} % of a core; {stats}")
        if stats.get("composed"):
            # The unfold runs through the whole measured window: frames at the run's rate.
            rate = stats["composed"] / 15.0
            print(f"  about {rate:.0f} frames composed per second, {self.span(values, 1000 / rate, 1)} ms CPU a frame")
        if stats.get("painted"):
            print(f"  frames composed per frame painted: {stats.get('composed', 0) / stats['painted']:.2f}")

    def motions(self):
        for kind, (name, _, _) in self.MOTIONS.items():
            runs = [self.motion(kind) for _ in range(self.args.repeat)]
            cpu = [c for c, _ in runs if c is not None]
            rates = [st.get("painted", 0) / max(st.get("seconds", 1), 0.1) for _, st in runs]
            # CPU per frame holds better than either figure alone on a busy machine.
            per_frame = [c / r for (c, _), r in zip(runs, rates) if c is not None and r > 0]
            print(f"\npicture motion, {name}: engine CPU {self.span(cpu, 100)} % of a core; "
                  f"about {self.span(rates)} frames painted per second, {self.span(per_frame, 1000, 1)} ms CPU a frame "
                  f"({runs[-1][1]})")

    def stills(self):
        for overlays in (False, True):
            values, stats = self.repeated(lambda: self.still_with_overlays(overlays))
            name = "with clock and calendar" if overlays else "alone"
            print(f"\nstill picture {name}, 10 s: engine CPU {self.span(values, 100, 2)} % of a core ({stats})")

    def cleanup(self):
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait()
        shutil.rmtree(self.work, ignore_errors=True)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    p.add_argument("--size", default="1920x1080")
    p.add_argument("--runs", type=int, default=3, help="start-up runs per case (best and median shown)")
    p.add_argument("--repeat", type=int, default=1, help="runs of each CPU measurement (their range is shown)")
    p.add_argument("--only", choices=["startup", "cuts", "still", "motion", "unfold", "video"],
                   help="only one measurement: start-up and slide changes, slide changes, still pictures with "
                        "overlays, picture motion, the unfold or the video")
    b = Bench(p.parse_args())
    try:
        b.main()
    finally:
        b.cleanup()


if __name__ == "__main__":
    sys.exit(main())
