#!/usr/bin/env python3
# Draws the map wizard's picture (353 x 363, 8 bits a pixel): a desktop
# screen with a map and, beside it, a handheld showing the same map.
#   tools/make_wizard_picture.py > desktop/tools/res/wizard_picture.bmp
import struct
import sys

W, H = 353, 363
palette = []


def colour(r, g, b):
    palette.append((r, g, b))
    return len(palette) - 1


sky = [colour(0, 40 + i * 3, 100 + i * 2) for i in range(32)]
WHITE, LIGHT, GREY, DARK, BLACK = (colour(255, 255, 255), colour(212, 208, 200),
                                   colour(128, 128, 128), colour(64, 64, 64), colour(0, 0, 0))
SAND, GREEN, FOREST, WATER, ROAD, SIGN = (colour(245, 235, 200), colour(170, 210, 140),
                                          colour(90, 160, 90), colour(90, 150, 220),
                                          colour(200, 40, 40), colour(255, 210, 0))
px = [[sky[min(31, y * 32 // H)] for _ in range(W)] for y in range(H)]


def rect(x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            px[y][x] = c


def polygon(points, c):
    ys = [p[1] for p in points]
    for y in range(int(min(ys)), int(max(ys)) + 1):
        xs = []
        for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
            if (ay <= y + 0.5) != (by <= y + 0.5):
                xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
        xs.sort()
        for a, b in zip(xs[::2], xs[1::2]):
            for x in range(int(round(a)), int(round(b))):
                if 0 <= x < W and 0 <= y < H:
                    px[y][x] = c


def line(points, c, width):
    for (ax, ay), (bx, by) in zip(points, points[1:]):
        steps = int(max(abs(bx - ax), abs(by - ay))) * 2 + 1
        for i in range(steps + 1):
            x, y = ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps
            rect(int(x - width / 2), int(y - width / 2), int(x + width / 2) + 1,
                 int(y + width / 2) + 1, c)


def the_map(x0, y0, w, h, scale):
    at = lambda pts: [(x0 + u * w, y0 + v * h) for u, v in pts]
    rect(x0, y0, x0 + w, y0 + h, SAND)
    polygon(at([(0, 0), (0.45, 0), (0.38, 0.35), (0.1, 0.5), (0, 0.45)]), GREEN)
    polygon(at([(0.55, 0.55), (1, 0.4), (1, 1), (0.6, 1), (0.5, 0.8)]), FOREST)
    polygon(at([(0.15, 0.7), (0.35, 0.62), (0.42, 0.85), (0.2, 0.95)]), GREEN)
    line(at([(0.7, 0), (0.6, 0.3), (0.75, 0.5), (0.55, 1)]), WATER, 3 * scale)
    line(at([(0, 0.6), (0.3, 0.55), (0.5, 0.4), (1, 0.25)]), ROAD, 1.5 * scale)
    for u, v in [(0.25, 0.25), (0.8, 0.7), (0.3, 0.8)]:
        cx, cy = x0 + u * w, y0 + v * h
        rect(int(cx - 2 * scale), int(cy - 2 * scale), int(cx + 2 * scale) + 1,
             int(cy + 2 * scale) + 1, BLACK)


# The desktop screen on its stand.
rect(14, 40, 234, 210, LIGHT)
rect(14, 40, 234, 42, WHITE)
rect(232, 40, 234, 210, DARK)
rect(14, 208, 234, 210, DARK)
rect(24, 50, 224, 198, BLACK)
the_map(26, 52, 196, 144, 2)
rect(104, 210, 144, 232, GREY)
rect(74, 232, 174, 240, LIGHT)
# The arrow from the desktop to the handheld.
polygon([(150, 262), (205, 262), (205, 250), (232, 274), (205, 298), (205, 286), (150, 286)], SIGN)
# The handheld.
rect(238, 150, 338, 340, DARK)
rect(240, 152, 336, 338, GREY)
rect(248, 164, 328, 278, BLACK)
the_map(250, 166, 76, 110, 1)
for i, x in enumerate((254, 274, 294, 314)):
    rect(x, 296, x + 12, 306, LIGHT)
rect(276, 314, 300, 326, LIGHT)

while len(palette) < 256:
    palette.append((0, 0, 0))
stride = (W + 3) & ~3
bits = b"".join(bytes(row) + b"\0" * (stride - W) for row in reversed(px))
header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
colours = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
offset = 14 + len(header) + len(colours)
sys.stdout.buffer.write(b"BM" + struct.pack("<IHHI", offset + len(bits), 0, 0, offset) + header +
                        colours + bits)
