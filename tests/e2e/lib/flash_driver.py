#!/usr/bin/env python3
"""Drives glimmerbox-flash over its line protocol, as the engine does, for the
whole-run tests of the helper itself: starts it (without a parent window),
pings it all along from a thread of its own and keeps the slowest pong, and
offers load/query/wait steps. Lines from the helper are kept with the time
they came."""
import os
import queue
import signal
import subprocess
import sys
import threading
import time
import urllib.parse


class Helper:
    def __init__(self, program, stderr):
        self.proc = subprocess.Popen([program, '--parent', '0'], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr, start_new_session=True)
        self.start = time.time()
        self.lines = queue.Queue()
        self.lock = threading.Lock()
        self.pings = {}  # serial -> time sent
        self.pong_ms = []  # (sent at, latency)
        self.serial = 0
        self.alive = True
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.proc.stdout:
            words = raw.rstrip(b'\n').split(b' ')
            now = time.time()
            if words[0] == b'pong':
                with self.lock:
                    sent = self.pings.pop(int(words[1]), None)
                if sent is not None:
                    self.pong_ms.append((sent - self.start, (now - sent) * 1000))
                continue
            self.lines.put((now, [urllib.parse.unquote(w.decode()) for w in words]))
        self.alive = False

    def send(self, line, payload=b''):
        self.proc.stdin.write(line.encode() + b'\n' + payload)
        self.proc.stdin.flush()

    def pinging(self, every=0.25):
        """Pings from a thread of ours, one outstanding at a time, like the engine."""
        def run():
            while self.alive:
                with self.lock:
                    waiting = bool(self.pings)
                    if not waiting:
                        self.serial += 1
                        self.pings[self.serial] = time.time()
                        serial = self.serial
                if not waiting:
                    try:
                        self.send(f'ping {serial}')
                    except (OSError, ValueError):  # the pipe closed
                        return
                time.sleep(every)
        threading.Thread(target=run, daemon=True).start()

    def slowest_pong_ms(self):
        with self.lock:
            pending = [(time.time() - t) * 1000 for t in self.pings.values()]
        return max([ms for _, ms in self.pong_ms] + pending + [0])

    def expect(self, verb, timeout, accept=None):
        """The next line of this verb (others are dropped), or None at the timeout."""
        end = time.time() + timeout
        while True:
            left = end - time.time()
            if left <= 0:
                return None
            try:
                at, words = self.lines.get(timeout=left)
            except queue.Empty:
                return None
            if words[0] == verb and (accept is None or accept(words)):
                return at, words

    def load(self, path, colour='ffffff', place=(0, 0, 200, 150)):
        data = open(path, 'rb').read()
        self.send(f'background {colour}')
        self.send('place {} {} {} {}'.format(*place))
        self.send('mute 1')
        self.send(f'load {len(data)}', data)
        self.send('play')

    def tree(self):
        """Process ids of the helper and every process below it."""
        out = subprocess.run(['ps', '-e', '-o', 'pid=,ppid='], capture_output=True, text=True).stdout
        children = {}
        for line in out.split('\n'):
            if line.strip():
                pid, ppid = map(int, line.split())
                children.setdefault(ppid, []).append(pid)
        found, todo = [], [self.proc.pid]
        while todo:
            p = todo.pop()
            found.append(p)
            todo += children.get(p, [])
        return found

    def check(self, ok, what):
        """Ends the test, and this helper, when not ok."""
        if not ok:
            print('FAIL:', what, flush=True)
            self.kill()
            sys.exit(1)

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except OSError:
            pass
