#!/usr/bin/env python3
"""Draws the main window's toolbar images (32 x 32 RGBA PNGs) into a folder.

    tools/make_toolbar_images.py Varnel/Resources

new_library, add_library, remove_library, delete_library: a stack of two
photos (a blue sky over a green hill) with a badge at the lower right: a
yellow star, a green plus, a red minus, a red cross. LaunchIPhoto: a camera.
find_duplicates: two overlapping photos under a magnifying glass.
merge_libraries: two arrows joining into one. compare_libraries: two photos
side by side with an equals sign between them.
Each pixel is sampled 4 x 4 times, so edges are smooth. Only the standard
library is used, so the images can be drawn again anywhere.
"""

import math
import os
import struct
import sys
import zlib

SIZE = 32
SAMPLES = 4


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    height, width = len(pixels), len(pixels[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def render(layers):
    """layers: functions (x, y) -> (r, g, b, a) or None, painted in order."""
    pixels = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    r = g = b = a = 0.0
                    for layer in layers:
                        c = layer(x, y)
                        if c is None:
                            continue
                        ca = c[3] / 255.0
                        r = c[0] * ca + r * (1 - ca)
                        g = c[1] * ca + g * (1 - ca)
                        b = c[2] * ca + b * (1 - ca)
                        a = ca + a * (1 - ca)
                    acc[0] += r
                    acc[1] += g
                    acc[2] += b
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(min(255, int(round(acc[i] / n / alpha))) for i in range(3))
                           + (min(255, int(round(alpha * 255))),))
        pixels.append(row)
    return pixels


def photo(x0, y0, w, h, angle=0.0):
    """A photo with a white border, sky and hill, turned by angle (degrees) about its centre."""
    cx, cy = x0 + w / 2, y0 + h / 2
    ca, sa = math.cos(math.radians(angle)), math.sin(math.radians(angle))

    def layer(x, y):
        dx, dy = x - cx, y - cy
        u = dx * ca + dy * sa + w / 2
        v = -dx * sa + dy * ca + h / 2
        if not (0 <= u <= w and 0 <= v <= h):
            return None
        if u < 0.8 or v < 0.8 or u > w - 0.8 or v > h - 0.8:
            return (90, 90, 90, 255)
        if u < 2.5 or v < 2.5 or u > w - 2.5 or v > h - 2.5:
            return (250, 250, 250, 255)
        hill = h - 2.5 - (h - 5) * 0.45 * math.exp(-((u - w * 0.35) / (w * 0.3)) ** 2)
        if v > hill:
            return (70, 150, 60, 255)
        if (u - w * 0.72) ** 2 + (v - h * 0.3) ** 2 < (h * 0.1) ** 2:
            return (250, 210, 60, 255)
        return (110, 170, 230, 255)
    return layer


def disc(cx, cy, r, color):
    return lambda x, y: color if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else None


def ring(cx, cy, r, width, color):
    return lambda x, y: color if abs(math.hypot(x - cx, y - cy) - r) <= width / 2 else None


def rect(x0, y0, x1, y1, color):
    return lambda x, y: color if x0 <= x <= x1 and y0 <= y <= y1 else None


def segment(ax, ay, bx, by, width, color):
    def layer(x, y):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        d = math.hypot(x - (ax + t * vx), y - (ay + t * vy))
        return color if d <= width / 2 else None
    return layer


def triangle(p, q, r, color):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def layer(x, y):
        s1, s2, s3 = side(p, q, x, y), side(q, r, x, y), side(r, p, x, y)
        inside = (s1 >= 0 and s2 >= 0 and s3 >= 0) or (s1 <= 0 and s2 <= 0 and s3 <= 0)
        return color if inside else None
    return layer


def star(cx, cy, outer, inner, color):
    def layer(x, y):
        angle = math.atan2(y - cy, x - cx) + math.pi / 2
        sector = (angle % (2 * math.pi / 5)) / (2 * math.pi / 5)
        limit = inner + (outer - inner) * abs(1 - 2 * sector)
        return color if math.hypot(x - cx, y - cy) <= limit else None
    return layer


WHITE = (255, 255, 255, 255)
STACK = [photo(3, 5, 20, 15, -8), photo(6, 8, 20, 15, 4)]


def badge(color, marks):
    return [disc(24, 24, 7, (255, 255, 255, 255)), disc(24, 24, 6, color)] + marks


def new_library():
    return STACK + [star(24, 24, 7.5, 3.2, (120, 90, 0, 255)), star(24, 24, 6.5, 2.7, (250, 205, 40, 255))]


def add_library():
    return STACK + badge((40, 160, 60, 255), [rect(20.5, 23, 27.5, 25, WHITE), rect(23, 20.5, 25, 27.5, WHITE)])


def remove_library():
    return STACK + badge((210, 50, 40, 255), [rect(20.5, 23, 27.5, 25, WHITE)])


def delete_library():
    return STACK + badge((210, 50, 40, 255), [segment(21, 21, 27, 27, 2, WHITE), segment(27, 21, 21, 27, 2, WHITE)])


def launch_iphoto():
    body = (60, 60, 66, 255)
    return [rect(7, 7, 14, 11, body), rect(3, 10, 29, 26, body), rect(4, 11, 28, 25, (85, 85, 92, 255)),
            disc(16, 18, 6.5, (30, 30, 34, 255)), disc(16, 18, 4.5, (60, 110, 170, 255)),
            disc(14.5, 16.5, 1.4, (220, 235, 255, 255)), rect(23, 13, 26, 15, (250, 210, 60, 255))]


def find_duplicates():
    return [photo(2, 4, 18, 14, -6), photo(8, 9, 18, 14, 0), ring(20, 19, 6, 2.2, (50, 50, 55, 255)),
            disc(20, 19, 5, (200, 225, 255, 110)), segment(24.5, 23.5, 30, 29, 3, (50, 50, 55, 255))]


def merge_libraries():
    blue = (40, 110, 200, 255)
    return [segment(5, 6, 16, 17, 3.2, blue), segment(5, 28, 16, 17, 3.2, blue), segment(16, 17, 24, 17, 3.2, blue),
            triangle((23, 10), (31, 17), (23, 24), blue)]


def compare_libraries():
    grey = (60, 60, 66, 255)
    return [photo(1, 9, 12, 14, 0), photo(19, 9, 12, 14, 0), rect(14, 13.5, 18, 15, grey), rect(14, 17, 18, 18.5, grey)]


IMAGES = {
    "new_library": new_library,
    "add_library": add_library,
    "remove_library": remove_library,
    "delete_library": delete_library,
    "LaunchIPhoto": launch_iphoto,
    "find_duplicates": find_duplicates,
    "merge_libraries": merge_libraries,
    "compare_libraries": compare_libraries,
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, draw in IMAGES.items():
        write_png(os.path.join(folder, name + ".png"), render(draw()))


if __name__ == "__main__":
    main()
