#!/usr/bin/env python3
"""Draws the program's pictures into resources/: one 17 x 17 picture per camera
command (shared by the speed buttons and the analyzer panels), the maker's logo of
the About page and the program icon. Standard library only; shapes are sampled 4 x 4
per pixel so the edges are smooth. Run it again after changing a drawing."""

import math
import os
import struct
import zlib

SS = 4  # samples per pixel along each axis


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 0..255."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Shapes are tests on points in pixel coordinates; each is painted in order over
    the ones before it, with coverage taken from the samples."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]

    def paint(self, inside, color, box=None):
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        cr, cg, cb = (c / 255.0 for c in color[:3])
        ca = (color[3] / 255.0) if len(color) > 3 else 1.0
        for y in range(y0, y1):
            for x in range(x0, x1):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                a = ca * hits / (SS * SS)
                r, g, b, da = self.px[y][x]
                oa = a + da * (1 - a)
                if oa > 0:
                    r = (cr * a + r * da * (1 - a)) / oa
                    g = (cg * a + g * da * (1 - a)) / oa
                    b = (cb * a + b * da * (1 - a)) / oa
                self.px[y][x] = (r, g, b, oa)

    def polygon(self, points, color):
        def inside(x, y):
            hit = False
            n = len(points)
            for i in range(n):
                xa, ya = points[i]
                xb, yb = points[(i + 1) % n]
                if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                    hit = not hit
            return hit

        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.paint(inside, color, (min(xs), min(ys), max(xs), max(ys)))

    def disc(self, cx, cy, r, color, inner=0.0):
        def inside(x, y):
            d = (x - cx) ** 2 + (y - cy) ** 2
            return inner * inner <= d <= r * r

        self.paint(inside, color, (cx - r, cy - r, cx + r, cy + r))

    def line(self, xa, ya, xb, yb, width, color):
        dx, dy = xb - xa, yb - ya
        ll = dx * dx + dy * dy or 1e-9
        hw = width / 2.0

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / ll))
            px, py = xa + t * dx, ya + t * dy
            return (x - px) ** 2 + (y - py) ** 2 <= hw * hw

        self.paint(inside, color, (min(xa, xb) - hw, min(ya, yb) - hw, max(xa, xb) + hw, max(ya, yb) + hw))

    def rect(self, x0, y0, x1, y1, color):
        self.paint(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1, color, (x0, y0, x1, y1))

    def save(self, path):
        rows = [[tuple(int(round(c * 255)) for c in p) for p in row] for row in self.px]
        write_png(path, self.w, self.h, rows)


SIZE = 17
INK = (24, 40, 96)
RED = (190, 30, 30)
GREEN = (30, 120, 40)


def arrow(c, angle):
    """A filled arrow through the centre pointing at angle (0 = right, clockwise)."""
    m = SIZE / 2.0
    shape = [(7.0, 0.0), (0.5, -6.0), (0.5, -2.6), (-6.5, -2.6), (-6.5, 2.6), (0.5, 2.6), (0.5, 6.0)]
    ca, sa = math.cos(angle), math.sin(angle)
    pts = [(m + x * ca - y * sa, m + x * sa + y * ca) for x, y in shape]
    c.polygon(pts, INK)


def magnifier(c, plus):
    c.disc(7.0, 7.0, 6.2, INK, inner=4.6)
    c.disc(7.0, 7.0, 4.6, (255, 255, 255, 200))
    c.line(11.2, 11.2, 15.6, 15.6, 2.8, INK)
    c.rect(4.2, 6.2, 9.8, 7.8, INK)
    if plus:
        c.rect(6.2, 4.2, 7.8, 9.8, INK)


def flower(c):
    # Close-up focus: the usual flower of a camera's near setting.
    c.line(8.5, 9.0, 8.5, 16.0, 1.6, GREEN)
    c.polygon([(8.5, 14.0), (4.0, 10.5), (4.5, 13.5)], GREEN)
    for k in range(5):
        a = -math.pi / 2 + k * 2 * math.pi / 5
        c.disc(8.5 + 3.2 * math.cos(a), 6.0 + 3.2 * math.sin(a), 2.4, INK)
    c.disc(8.5, 6.0, 1.7, (240, 200, 40))


def mountains(c):
    # Far focus: the landscape of a camera's infinity setting.
    c.polygon([(0.5, 15.5), (6.0, 5.0), (11.5, 15.5)], INK)
    c.polygon([(6.0, 15.5), (11.5, 8.0), (16.5, 15.5)], INK)
    c.polygon([(4.6, 7.7), (6.0, 5.0), (7.4, 7.7), (6.0, 7.0)], (255, 255, 255))
    c.disc(13.5, 3.5, 2.0, (230, 160, 20))


def aperture(c, opening):
    m = SIZE / 2.0
    c.disc(m, m, 8.0, INK, inner=6.8)
    c.disc(m, m, 6.8, (255, 255, 255))
    blades = 6
    for k in range(blades):
        a = k * 2 * math.pi / blades
        b = a + 2 * math.pi / blades
        # Each blade: a wedge from the outer ring to the hexagonal opening.
        oa = (m + 6.9 * math.cos(a), m + 6.9 * math.sin(a))
        ob = (m + 6.9 * math.cos(b), m + 6.9 * math.sin(b))
        ia = (m + opening * math.cos(a + 0.5), m + opening * math.sin(a + 0.5))
        ib = (m + opening * math.cos(b + 0.5), m + opening * math.sin(b + 0.5))
        c.polygon([oa, ob, ib, ia], (70, 86, 140) if k % 2 else (50, 64, 120))


def stop(c):
    c.rect(3.5, 3.5, 13.5, 13.5, RED)


PICTURES = {
    "ZoomIn": lambda c: magnifier(c, True),
    "ZoomOut": lambda c: magnifier(c, False),
    "FocusNear": flower,
    "FocusFar": mountains,
    "IrisOpen": lambda c: aperture(c, 5.0),
    "IrisClose": lambda c: aperture(c, 1.6),
    "Stop": stop,
    "Left": lambda c: arrow(c, math.pi),
    "Right": lambda c: arrow(c, 0.0),
    "Up": lambda c: arrow(c, -math.pi / 2),
    "Down": lambda c: arrow(c, math.pi / 2),
    "LeftUp": lambda c: arrow(c, -3 * math.pi / 4),
    "RightUp": lambda c: arrow(c, -math.pi / 4),
    "LeftDown": lambda c: arrow(c, 3 * math.pi / 4),
    "RightDown": lambda c: arrow(c, math.pi / 4),
}


def logo(path):
    # A lens with an orbit around it, over the maker's name drawn in blocks.
    w, h = 220, 96
    c = Canvas(w, h)
    cx, cy = 46.0, 48.0
    c.disc(cx, cy, 34.0, (24, 40, 96))
    c.disc(cx, cy, 24.0, (60, 110, 190))
    c.disc(cx, cy, 12.0, (14, 20, 40))
    c.disc(cx - 5.0, cy - 5.0, 4.0, (255, 255, 255, 220))

    def orbit(x, y):
        dx, dy = x - cx, y - cy
        a, b = 42.0, 13.0
        t = math.radians(-20)
        u = dx * math.cos(t) + dy * math.sin(t)
        v = -dx * math.sin(t) + dy * math.cos(t)
        d = (u / a) ** 2 + (v / b) ** 2
        return 0.86 <= d <= 1.0 and not (v < 0 and (u / 34.0) ** 2 + (v / 34.0) ** 2 < 1.0)

    c.paint(orbit, (230, 160, 20), (0, 0, 100, 96))
    # "ORBITON" in a 5 x 7 block font.
    font = {
        "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
        "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
        "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
        "I": ["11111", "00100", "00100", "00100", "00100", "00100", "11111"],
        "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
        "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    }
    x, y, cell = 92.0, 34.0, 2.6
    for ch in "ORBITON":
        for r, bits in enumerate(font[ch]):
            for k, bit in enumerate(bits):
                if bit == "1":
                    c.rect(x + k * cell, y + r * cell, x + (k + 1) * cell - 0.3, y + (r + 1) * cell - 0.3,
                           (24, 40, 96))
        x += 6 * cell - 1.0
    c.rect(92.0, 58.0, x - 2.0, 59.5, (230, 160, 20))
    c.save(path)


def icon(path):
    c = Canvas(32, 32)
    c.disc(16.0, 16.0, 15.0, (24, 40, 96))
    c.disc(16.0, 16.0, 10.0, (60, 110, 190))
    c.disc(16.0, 16.0, 5.0, (14, 20, 40))
    c.disc(13.5, 13.5, 2.0, (255, 255, 255, 220))
    c.save(path)


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, draw in PICTURES.items():
        c = Canvas(SIZE, SIZE)
        draw(c)
        c.save(os.path.join(out, "Command%s.png" % name))
    logo(os.path.join(out, "Logo.png"))
    icon(os.path.join(out, "Orbiton.png"))


if __name__ == "__main__":
    main()
