#!/usr/bin/env python3
"""Small Flash movies for the whole-run tests: a stage of a size, rate and
colour, filled rectangles on it (one shape each), a number of frames, and
optionally a stop action on the last frame or FSCommand "quit" in a frame,
getURL requests, and a script that never ends (the player's time limit
stops it).

usage: make_swf.py OUT --size WxH --fps N --frames N --background RRGGBB
                   [--rect X,Y,W,H,RRGGBB ...] [--stop-at-end] [--quit-frame K]
                   [--move PIXELS] [--get-url FRAME:TARGET:URL ...]
                   [--busy-frame K] [--stop-frame K] [--filter blur|shadow|glow ...]
                   [--huge-bitmap]
"""
import argparse
import struct
import zlib


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, value, n):
        self.bits += [(value >> (n - 1 - i)) & 1 for i in range(n)]

    def s(self, value, n):
        self.u(value & ((1 << n) - 1), n)

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def signed_bits(*values):
    return max(v.bit_length() + 1 for v in values) if values else 1


def rect(xmin, xmax, ymin, ymax):
    n = max(signed_bits(xmin, xmax, ymin, ymax), 1)
    w = Bits()
    w.u(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        w.s(v, n)
    return w.bytes()


def tag(code, body):
    return struct.pack('<H', code << 6 | 0x3F) + struct.pack('<I', len(body)) + body


def shape(shape_id, x, y, w, h, rgb, fill=None, code=2):
    # Twips; the rectangle drawn clockwise from its top-left corner.
    x, y, w, h = x * 20, y * 20, w * 20, h * 20
    body = struct.pack('<H', shape_id) + rect(x, x + w, y, y + h)
    # One fill (solid unless given), no line styles.
    body += bytes([1]) + (fill if fill is not None else bytes([0x00]) + rgb) + bytes([0])
    b = Bits()
    b.u(1, 4)  # fill bits
    b.u(0, 4)  # line bits
    # Style change: move to (x, y), fill style 1.
    b.u(0, 1)
    b.u(0, 1); b.u(0, 1); b.u(1, 1); b.u(0, 1); b.u(1, 1)
    n = signed_bits(x, y)
    b.u(n, 5); b.s(x, n); b.s(y, n)
    b.u(1, 1)
    for dx, dy in ((w, 0), (0, h), (-w, 0), (0, -h)):
        n = max(signed_bits(dx, dy), 2)
        b.u(1, 1); b.u(1, 1)  # edge, straight
        b.u(n - 2, 4)
        b.u(0, 1)  # not general
        vertical = dx == 0
        b.u(1 if vertical else 0, 1)
        b.s(dy if vertical else dx, n)
    b.u(0, 6)  # end of shape
    return tag(code, body + b.bytes())


def huge_bitmap(bitmap_id, shape_id):
    # A 32-bit lossless bitmap that claims 65535x65535 pixels (its data far
    # shorter), and a shape filled with it: the player must not try to hold
    # it (Ruffle 0.6.0 panics on it).
    bitmap = tag(36, struct.pack('<HBHH', bitmap_id, 5, 65535, 65535) + zlib.compress(bytes(1024)))
    identity = Bits()
    identity.u(0, 1); identity.u(0, 1); identity.u(1, 5); identity.s(0, 1); identity.s(0, 1)
    fill = bytes([0x41]) + struct.pack('<H', bitmap_id) + identity.bytes()  # clipped bitmap fill
    return bitmap + shape(shape_id, 0, 0, 100, 100, None, fill=fill, code=32)


def place(shape_id, depth):
    return tag(26, bytes([0x02]) + struct.pack('<HH', depth, shape_id))


def fixed(v):
    return struct.pack('<i', round(v * 65536))


# Filters of a PlaceObject3's list: a blur, a drop shadow and a glow, each
# wide and strong enough to change many pixels around its shape.
FILTERS = {
    'blur': bytes([1]) + fixed(16) + fixed(16) + bytes([2 << 3]),
    'shadow': bytes([0, 0, 0, 0, 255]) + fixed(8) + fixed(8) + fixed(0.785398) + fixed(12) + struct.pack('<h', 256)
    + bytes([0x20 | 2]),
    'glow': bytes([2, 255, 255, 0, 255]) + fixed(12) + fixed(12) + struct.pack('<h', 512) + bytes([0x20 | 2]),
}


def place_filtered(shape_id, depth, names):
    # PlaceObject3: a character, and a filter list.
    body = bytes([0x02, 0x01]) + struct.pack('<HH', depth, shape_id) + bytes([len(names)])
    return tag(70, body + b''.join(FILTERS[n] for n in names))


def move(depth, dx, dy):
    # PlaceObject2 moving the character at depth by a translation (twips).
    m = Bits()
    m.u(0, 1); m.u(0, 1)  # no scale, no rotation
    n = max(signed_bits(dx, dy), 1)
    m.u(n, 5); m.s(dx, n); m.s(dy, n)
    return tag(26, bytes([0x05]) + struct.pack('<H', depth) + m.bytes())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--size', default='200x150')
    ap.add_argument('--fps', type=int, default=12)
    ap.add_argument('--frames', type=int, default=1)
    ap.add_argument('--background', default='ffffff')
    ap.add_argument('--rect', action='append', default=[])
    ap.add_argument('--stop-at-end', action='store_true')
    ap.add_argument('--quit-frame', type=int, default=-1)
    ap.add_argument('--move', type=int, default=0, help='pixels the first rectangle moves right per frame')
    ap.add_argument('--get-url', action='append', default=[], help='FRAME:TARGET:URL, a getURL in that frame')
    ap.add_argument('--busy-frame', type=int, default=-1, help='a frame whose script loops forever')
    ap.add_argument('--stop-frame', type=int, default=-1, help='a frame whose script stops the timeline')
    ap.add_argument('--filter', action='append', default=[], choices=sorted(FILTERS),
                    help='filters on every rectangle (a PlaceObject3 filter list)')
    ap.add_argument('--huge-bitmap', action='store_true', help='a shape filled with a 65535x65535 bitmap, on top')
    a = ap.parse_args()
    width, height = map(int, a.size.split('x'))
    tags = tag(9, bytes.fromhex(a.background))
    for i, r in enumerate(a.rect):
        x, y, w, h, colour = r.split(',')
        tags += shape(i + 1, int(x), int(y), int(w), int(h), bytes.fromhex(colour))
        tags += place_filtered(i + 1, i + 1, a.filter) if a.filter else place(i + 1, i + 1)
    if a.huge_bitmap:
        n = len(a.rect) + 1
        tags += huge_bitmap(n, n + 1) + place(n + 1, n + 1)
    for frame in range(a.frames):
        for g in a.get_url:
            at, target, url = g.split(':', 2)
            if int(at) == frame:
                payload = url.encode() + b'\0' + target.encode() + b'\0'
                tags += tag(12, b'\x83' + struct.pack('<H', len(payload)) + payload + b'\0')
        if frame == a.busy_frame:
            # while (true) {}: a jump back onto itself.
            tags += tag(12, b'\x99' + struct.pack('<Hh', 2, -5) + b'\0')
        if frame == a.quit_frame:
            tags += tag(12, b'\x83' + struct.pack('<H', 16) + b'FSCommand:quit\0\0' + b'\0')
        if a.move and a.rect and frame > 0:
            tags += move(1, frame * a.move * 20, 0)
        if (a.stop_at_end and frame == a.frames - 1) or frame == a.stop_frame:
            tags += tag(12, b'\x07\x00')
        tags += tag(1, b'')
    body = rect(0, width * 20, 0, height * 20) + struct.pack('<HH', a.fps << 8, a.frames) + tags + b'\0\0'
    with open(a.out, 'wb') as f:
        f.write(b'FWS\x08' + struct.pack('<I', 8 + len(body)) + body)


if __name__ == '__main__':
    main()
