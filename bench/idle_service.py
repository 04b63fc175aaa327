#!/usr/bin/env python3
"""glimmerbox-idle's own org.freedesktop.ScreenSaver under load, on a private
session bus and an Xvfb display (the X11 extension as the idle source):

  - flood: one caller sends N Inhibit calls with 1 KB application names (at
    most 1000 unanswered at once, within the bus's own limits): the time until
    all are answered, the watcher's memory (VmRSS before, VmHWM after) and
    what it wrote to its standard error;
  - hung: a stand-in of GNOME's idle monitor and session manager that never
    answers: when the watcher falls back to the X11 extension, and how long
    its own service takes to answer GetSessionIdleTime meanwhile (a call
    every 0.1 s for --hung-seconds).

Usage: bench/idle_service.py [--build build | --idle PATH] [--calls 100000] [--hung-seconds 40]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'e2e', 'lib', 'gnome_standin.py')


def cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def status_kb(pid, key):
    with open(f'/proc/{pid}/status') as f:
        for line in f:
            if line.startswith(key + ':'):
                return int(line.split()[1])
    return 0


class Session:
    """A private session bus, an Xvfb display and a stand-in show."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        r, w = os.pipe()
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=%d' % w],
                               pass_fds=[w])
        os.close(w)
        self.procs.append(bus)
        self.address = os.fdopen(r).readline().strip()
        os.environ['DBUS_SESSION_BUS_ADDRESS'] = self.address
        r, w = os.pipe()
        xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(w), '-screen', '0', '640x480x24', '-nolisten', 'tcp',
                                 '-noreset'], pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(xvfb)
        os.environ['DISPLAY'] = ':' + os.fdopen(r).readline().strip()
        os.environ.pop('WAYLAND_DISPLAY', None)
        os.environ['XDG_RUNTIME_DIR'] = work
        self.saver = os.path.join(work, 'stub.scr')
        with open(self.saver, 'w') as f:
            f.write('#!/bin/sh\nexec sleep 600\n')
        os.chmod(self.saver, 0o755)

    def start(self, cmd, **kw):
        p = subprocess.Popen(cmd, **kw)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            p.kill()
            p.wait()


def start_idle(session, idle, log, after='1h'):
    p = session.start([idle, '--saver', session.saver, '--after', after], stderr=open(log, 'w'))
    for _ in range(100):
        if 'idle time from' in open(log).read():
            return p
        time.sleep(0.1)
    sys.exit('glimmerbox-idle did not start: ' + open(log).read())


def flood(session, idle, calls):
    log = os.path.join(session.work, 'flood.log')
    p = start_idle(session, idle, log)
    rss_before = status_kb(p.pid, 'VmRSS')
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    saver = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                           'org.freedesktop.ScreenSaver')
    name = 'flood-' + 'n' * 1018
    counts = {'sent': 0, 'done': 0, 'held': 0, 'refused': 0, 'other': 0}
    loop = GLib.MainLoop()

    def more():
        while counts['sent'] < calls and counts['sent'] - counts['done'] < 1000:
            saver.Inhibit(name, 'a flood', reply_handler=ok, error_handler=err, timeout=3600)
            counts['sent'] += 1

    def after():
        counts['done'] += 1
        if counts['done'] == calls:
            loop.quit()
        elif counts['sent'] - counts['done'] < 500:
            more()

    def ok(cookie):
        counts['held'] += 1
        after()

    def err(e):
        counts['refused' if e.get_dbus_name() == 'org.freedesktop.DBus.Error.LimitsExceeded' else 'other'] += 1
        after()

    start = time.monotonic()
    more()
    loop.run()
    seconds = time.monotonic() - start
    cpu = cpu_seconds(p.pid)
    hwm = status_kb(p.pid, 'VmHWM')
    rss = status_kb(p.pid, 'VmRSS')
    p.kill()
    p.wait()
    bus.close()
    print(f'flood: {calls} Inhibit calls with 1 KB names answered in {seconds:.1f} s '
          f'({counts["held"]} held, {counts["refused"]} refused, {counts["other"]} other errors; the watcher used '
          f'{cpu:.1f} s of CPU); '
          f'watcher VmRSS {rss_before / 1024:.1f} MB before, {rss / 1024:.1f} MB after, VmHWM {hwm / 1024:.1f} MB; '
          f'{os.path.getsize(log) / 1e6:.2f} MB to stderr ({sum(1 for _ in open(log))} lines)')


def hung(session, idle, seconds):
    standin = session.start([sys.executable, STANDIN, '--hang'], stdout=subprocess.PIPE, text=True)
    if standin.stdout.readline().strip() != 'ready':
        sys.exit('the stand-in did not start')
    log = os.path.join(session.work, 'hung.log')
    t0 = time.monotonic()
    p = start_idle(session, idle, log)
    bus = dbus.SessionBus()
    saver = dbus.Interface(bus.get_object('org.freedesktop.ScreenSaver', '/org/freedesktop/ScreenSaver'),
                           'org.freedesktop.ScreenSaver')
    times, fallback = [], None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        t = time.monotonic()
        saver.GetSessionIdleTime(timeout=60)
        times.append((time.monotonic() - t) * 1000)
        if fallback is None and 'idle time now from the X11' in open(log).read():
            fallback = time.monotonic() - t0
        time.sleep(0.1)
    p.kill()
    p.wait()
    standin.kill()
    times.sort()
    print(f'hung idle monitor: fallback to the X11 extension '
          f'{"after %.1f s" % fallback if fallback is not None else "never"}; GetSessionIdleTime answered in '
          f'median {statistics.median(times):.0f} ms, 95th {times[int(len(times) * 0.95)]:.0f} ms, '
          f'max {times[-1]:.0f} ms over {len(times)} calls in {seconds} s')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', default='build')
    ap.add_argument('--idle', help='the glimmerbox-idle to measure (default: BUILD/tools/glimmerbox-idle)')
    ap.add_argument('--calls', type=int, default=100000)
    ap.add_argument('--hung-seconds', type=int, default=40)
    ap.add_argument('--only', choices=['flood', 'hung'])
    args = ap.parse_args()
    idle = args.idle or os.path.join(args.build, 'tools', 'glimmerbox-idle')
    with tempfile.TemporaryDirectory() as work:
        os.chmod(work, 0o700)
        session = Session(work)
        try:
            if args.only != 'hung':
                flood(session, idle, args.calls)
            if args.only != 'flood':
                hung(session, idle, args.hung_seconds)
        finally:
            session.close()


if __name__ == '__main__':
    main()
