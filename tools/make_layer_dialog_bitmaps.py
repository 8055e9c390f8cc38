#!/usr/bin/env python3
"""Draws the pictures of the layer management and query dialogs: the bitmap
buttons (four states each: up, down, focused, disabled) of the Layers and
Find dialogs, the identify window, the layer property pages, the GPS
buttons of the point page and the vertex dialog, the script window's Run
and the Send Message dialog's open and save, the layer
row icons (285), the Layers list's header images (287), the layer browser's
icons (221, whose first two images stay the folder browser's) and its check
boxes (230). The pictures of those buttons but the layer pages' are the
command pictures' kind (tools/bar_icons.py: Tango icons, public domain, from
the Debian package tango-icon-theme, and pictures drawn in their style),
laid on the button's face, in light greys when disabled;
everything else is drawn here from shapes and a small pixel font. Each is
drawn at 96 dots per inch and again at twice the size for a screen of 192
dots per inch (the "<id>@192" bitmaps of resources/dialog_bitmaps_192.rc,
file names ending in _192): lines, curves and letters are drawn at the finer
grid there, not copied pixel by pixel. Run it to remake the files (from
anywhere)."""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bar_icons  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BITMAPS = os.path.join(HERE, '..', 'resources', 'bitmaps')

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
FACE = (212, 208, 200)
SHADOW = (128, 128, 128)
GREY = (160, 160, 160)
BLUE = (0, 64, 160)
GREEN = (0, 128, 0)
RED = (192, 0, 0)
YELLOW = (240, 200, 40)
BROWN = (150, 100, 40)

# 3x5 glyphs, rows top to bottom.
FONT = {
    'A': ['010', '101', '111', '101', '101'], 'C': ['011', '100', '100', '100', '011'],
    'D': ['110', '101', '101', '101', '110'], 'F': ['111', '100', '110', '100', '100'],
    'J': ['001', '001', '001', '101', '010'], 'L': ['100', '100', '100', '100', '111'],
    'M': ['101', '111', '111', '101', '101'], 'N': ['101', '111', '111', '111', '101'],
    'P': ['110', '101', '110', '100', '100'], 'R': ['110', '101', '110', '101', '101'],
    'S': ['011', '100', '010', '001', '110'], 'T': ['111', '010', '010', '010', '010'],
    'U': ['101', '101', '101', '101', '111'], '.': ['000', '000', '000', '000', '010'],
}

# The same letters at twice the size (6x10, strokes two pixels wide) for the
# 192-dpi pictures, with rounded corners and notches the small grid cannot hold.
FONT2 = {
    'C': ['..####', '.#####', '##....', '##....', '##....', '##....', '##....', '##....',
          '.#####', '..####'],
    'D': ['####..', '#####.', '##.###', '##..##', '##..##', '##..##', '##..##', '##.###',
          '#####.', '####..'],
    'F': ['######', '######', '##....', '##....', '#####.', '#####.', '##....', '##....',
          '##....', '##....'],
    'J': ['....##', '....##', '....##', '....##', '....##', '....##', '##..##', '##..##',
          '######', '.####.'],
    'M': ['#....#', '##..##', '######', '######', '##..##', '##..##', '##..##', '##..##',
          '##..##', '##..##'],
    'P': ['#####.', '######', '##..##', '##..##', '######', '#####.', '##....', '##....',
          '##....', '##....'],
    'R': ['#####.', '######', '##..##', '##..##', '#####.', '####..', '##.##.', '##.##.',
          '##..##', '##..##'],
    'S': ['.#####', '######', '##....', '##....', '#####.', '.#####', '....##', '....##',
          '######', '#####.'],
    'T': ['######', '######', '..##..', '..##..', '..##..', '..##..', '..##..', '..##..',
          '..##..', '..##..'],
    '.': ['......', '......', '......', '......', '......', '......', '......', '......',
          '..##..', '..##..'],
}


class Canvas:
    """A picture drawn in units of the 96-dpi grid; s device pixels a unit
    (1 or 2). Shapes on the grid come out the same at either size; lines,
    curves and letters are drawn on the device pixels."""

    def __init__(self, w, h, bg, s=1):
        self.s = s
        self.w, self.h = w * s, h * s
        self.px = [[bg] * self.w for _ in range(self.h)]

    def dev(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def put(self, x, y, c):
        for dy in range(self.s):
            for dx in range(self.s):
                self.dev(x * self.s + dx, y * self.s + dy, c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0 * self.s, y1 * self.s):
            for x in range(x0 * self.s, x1 * self.s):
                self.dev(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.put(x, y0, c)
            self.put(x, y1 - 1, c)
        for y in range(y0, y1):
            self.put(x0, y, c)
            self.put(x1 - 1, y, c)

    def dot(self, u, v, c):
        """A unit-wide dot centred on the grid point (u, v), which may lie
        between pixels."""
        x0, y0 = round(u * self.s), round(v * self.s)
        for dy in range(self.s):
            for dx in range(self.s):
                self.dev(x0 + dx, y0 + dy, c)

    def line(self, x0, y0, x1, y1, c):
        if self.s == 1:
            n = max(abs(x1 - x0), abs(y1 - y0)) * 2 + 1
            for i in range(n + 1):
                t = i / n
                self.put(round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t), c)
            return
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * self.s * 4) + 1
        for i in range(n + 1):
            t = i / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)

    def samples(self):
        """Device pixels with the grid coordinate of their centre."""
        for y in range(self.h):
            for x in range(self.w):
                yield x, y, (x + 0.5) / self.s - 0.5, (y + 0.5) / self.s - 0.5

    def polygon(self, points, fill, edge):
        """A polygon through grid points, filled where a pixel's centre is
        inside, with a unit-wide edge."""
        for x, y, u, v in self.samples():
            inside = False
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay > v) != (by > v) and u < ax + (v - ay) * (bx - ax) / (by - ay):
                    inside = not inside
            if inside:
                self.dev(x, y, fill)
        if edge is not None:
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                self.line(ax, ay, bx, by, edge)

    def text(self, x, y, s, c, scale=1):
        if self.s == 2 and scale == 1:
            for ch in s:
                for gy, row in enumerate(FONT2[ch]):
                    for gx, bit in enumerate(row):
                        if bit == '#':
                            self.dev(x * 2 + gx, y * 2 + gy, c)
                x += 4
            return
        for ch in s:
            g = FONT[ch]
            for gy, row in enumerate(g):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                                  y + (gy + 1) * scale, c)
            x += 4 * scale

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.dev(ox * self.s + x, oy * self.s + y, other.px[y][x])


def write_bmp(path, cv):
    row = (cv.w * 3 + 3) & ~3
    bits = bytearray()
    for y in range(cv.h - 1, -1, -1):
        line = bytearray()
        for (r, g, b) in cv.px[y]:
            line += bytes((b, g, r))
        bits += line + b'\0' * (row - len(line))
    header = struct.pack('<IiiHHIIiiII', 40, cv.w, cv.h, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', 14 + 40 + len(bits), 0, 0, 54) + header + bits)


def read_bmp(path):
    d = open(path, 'rb').read()
    off = struct.unpack('<I', d[10:14])[0]
    w, h = struct.unpack('<ii', d[18:26])
    row = (w * 3 + 3) & ~3
    cv = Canvas(w, abs(h), WHITE)
    for y in range(abs(h)):
        sy = abs(h) - 1 - y if h > 0 else y
        for x in range(w):
            b, g, r = d[off + sy * row + x * 3: off + sy * row + x * 3 + 3]
            cv.px[y][x] = (r, g, b)
    return cv


# ---- bitmap buttons ----

def button(draw, w=24, h=20, s=1, focus_inset=3):
    """The four states of a bitmap button; draw(canvas, dx, dy, colour).
    The focus rectangle's dots lie `focus_inset` units in; one a unit in
    (on a button the picture fills) is drawn over the picture."""
    states = []
    for state in ('up', 'down', 'focus', 'disabled'):
        cv = Canvas(w, h, FACE, s)
        if state == 'down':
            cv.frame(0, 0, w, h, SHADOW)
            cv.line(1, 1, w - 2, 1, BLACK)
            cv.line(1, 1, 1, h - 2, BLACK)
        else:
            cv.line(0, 0, w - 1, 0, WHITE)
            cv.line(0, 0, 0, h - 1, WHITE)
            cv.line(0, h - 1, w - 1, h - 1, BLACK)
            cv.line(w - 1, 0, w - 1, h - 1, BLACK)
            cv.line(1, h - 2, w - 2, h - 2, SHADOW)
            cv.line(w - 2, 1, w - 2, h - 2, SHADOW)

        def focus_dots():
            i = focus_inset
            if s == 1:
                for x in range(i, w - i, 2):
                    cv.put(x, i, BLACK)
                    cv.put(x, h - 1 - i, BLACK)
                for y in range(i, h - i, 2):
                    cv.put(i, y, BLACK)
                    cv.put(w - 1 - i, y, BLACK)
                return
            # One-pixel dots, as the focus rectangle has at any scale.
            left, top, right, bottom = i * s, i * s, (w - i) * s - 1, (h - i) * s - 1
            for x in range(left, right + 1, 2):
                cv.dev(x, top, BLACK)
                cv.dev(x, bottom, BLACK)
            for y in range(top, bottom + 1, 2):
                cv.dev(left, y, BLACK)
                cv.dev(right, y, BLACK)
        if state == 'focus' and focus_inset > 1:
            focus_dots()
        shift = 1 if state == 'down' else 0
        colour = GREY if state == 'disabled' else BLACK
        if state == 'disabled':
            draw(cv, shift + 1, shift + 1, WHITE)
        draw(cv, shift, shift, colour)
        if state == 'focus' and focus_inset <= 1:
            focus_dots()
        states.append(cv)
    return states


def label(s, w=24, h=20):
    def draw(cv, dx, dy, c):
        cv.text((w - (4 * len(s) - 1)) // 2 + dx, (h - 5) // 2 + dy, s, c)
    return draw


def arrow(up, w=24, h=20):
    def draw(cv, dx, dy, c):
        cx = w // 2 + dx
        if cv.s == 1:
            for i in range(5):
                y = (h // 2 - 3 + i if up else h // 2 + 3 - i) + dy
                cv.rect(cx - i, y, cx + i + 1, y + 1, c)
        else:
            # The head as a triangle with straight sides.
            tip, base = (h // 2 - 3.5, h // 2 + 1.5) if up else (h // 2 + 3.5, h // 2 - 1.5)
            cv.polygon([(cx, tip + dy), (cx + 4.6, base + dy), (cx - 4.6, base + dy)], c, None)
        y0, y1 = (h // 2 + 2, h // 2 + 6) if up else (h // 2 - 6, h // 2 - 2)
        cv.rect(cx - 1, y0 + dy, cx + 2, y1 + dy, c)
    return draw


def cross(w=24, h=20):
    def draw(cv, dx, dy, c):
        if cv.s == 1:
            for i in range(-4, 5):
                for t in (0, 1):
                    cv.put(w // 2 + i + dx + t, h // 2 + i + dy, c)
                    cv.put(w // 2 + i + dx + t, h // 2 - i + dy, c)
            return
        for t in (0, 0.5, 1):
            cv.line(w // 2 - 4 + dx + t, h // 2 - 4 + dy, w // 2 + 4 + dx + t, h // 2 + 4 + dy, c)
            cv.line(w // 2 - 4 + dx + t, h // 2 + 4 + dy, w // 2 + 4 + dx + t, h // 2 - 4 + dy, c)
    return draw


def shrink(px, n):
    """RGBA rows resampled to n pixels square, each pixel the average
    (weighted by cover) of the source pixels whose centres fall in it."""
    m = len(px)
    if m == n:
        return px
    out = []
    for y in range(n):
        row = []
        for x in range(n):
            acc, cover, count = [0.0, 0.0, 0.0], 0.0, 0
            for sy in range(m):
                if not (y <= (sy + 0.5) * n / m < y + 1):
                    continue
                for sx in range(m):
                    if not (x <= (sx + 0.5) * n / m < x + 1):
                        continue
                    r, g, b, a = px[sy][sx]
                    acc = [acc[0] + r * a, acc[1] + g * a, acc[2] + b * a]
                    cover += a
                    count += 1
            row.append((acc[0] / cover, acc[1] / cover, acc[2] / cover, cover / count) if cover else (0, 0, 0, 0.0))
        out.append(row)
    return out


def icon(draw_icon, w=24, h=20, side=16):
    """A command picture (tools/bar_icons.py, `side` units square) centred on
    the button: laid over the face with its soft edges; on a disabled button
    in light greys."""
    made = {}

    def draw(cv, dx, dy, c):
        n = side * cv.s
        if n not in made:
            # Drawn at the pictures' own 16 units, then cut down to the side.
            made[n] = shrink(bar_icons.picture(draw_icon, 16 * cv.s), n)
        ox, oy = ((w - side) // 2 + dx) * cv.s, ((h - side) // 2 + dy) * cv.s
        for y, row in enumerate(made[n]):
            for x, (r, g, b, a) in enumerate(row):
                if not (0 <= ox + x < cv.w and 0 <= oy + y < cv.h):
                    continue
                if c == WHITE or a <= 0:
                    continue
                if c != BLACK:
                    # Disabled: the picture in light greys, its shapes still seen.
                    grey = 110 + 0.5 * (0.3 * r + 0.59 * g + 0.11 * b)
                    r = g = b = grey
                under = cv.px[oy + y][ox + x]
                cv.dev(ox + x, oy + y, tuple(int(round(v * a + u * (1 - a))) for v, u in zip((r, g, b), under)))
    return draw


B = bar_icons


def globe(c):
    B.tango('internet-web-browser')(c)


def table(c):
    """A small table: a sheet with a header row and ruled rows."""
    B.sheet(c, 1.5, 2.5, 14.5, 13.5)
    c.fill(B.in_poly(B.rect(2, 3, 14, 6)), B.solid(B.SKY[0]), (1, 2, 15, 7))
    for y in (8.5, 11):
        B.stroke(c, [(3, y), (13, y)], B.ALU[3], 1.0)
    B.stroke(c, [(6.5, 3), (6.5, 13)], B.ALU[3], 1.0)


def ellipsoid(c):
    """The earth's ellipsoid with its equator and a meridian."""
    B.ellipse(c, 7.5, 9, 6.5, 5.0, B.SKY)
    B.stroke(c, [(1.5, 9), (13.5, 9)], B.SKY[2], 0.8)
    c.fill(B.on_ellipse(7.5, 9, 2.6, 5.0, c.line_units(0.8)), B.solid(B.SKY[2]), (4, 3, 11, 15))


def run(c):
    """Run: a green triangle pointing right."""
    B.shape(c, [(4, 2), (13.5, 8), (4, 14)], B.CHAMELEON)


def drop_down(c):
    """A feature with a menu's arrow: the feature action menu."""
    B.feature(c, 0, 0, 0.8)
    B.shape(c, [(8.5, 10), (15.5, 10), (12, 14.5)], (B.ALU[4], B.ALU[5], (0, 0, 0)))


PICTURE = {
    'choose projection': B.combine(globe, lambda c: B.small(B.tango('document-open'), c, 7, 7, 0.56)),
    'projection information': B.combine(globe, lambda c: B.info(c, 11.5, 11.5, 4.0)),
    'datum transformation': B.combine(ellipsoid, lambda c: B.small(B.tango('view-refresh'), c, 7, 0, 0.56)),
    'properties': B.tango('document-properties'),
    'layer and field': B.combine(lambda c: B.layers(c, 1.0, 3, x1=12.5), lambda c: B.small(table, c, 7, 7, 0.56)),
    'find': B.tango('edit-find'),
    'information': B.combine(lambda c: B.feature(c, 0, 0, 0.85), lambda c: B.info(c, 11.5, 11.5, 4.0)),
    'go to': B.PICTURES['ID_FEATURE_GOTO'],
    'actions': drop_down,
    'gps position': B.PICTURES['ID_GPS_ADDPOINT'],
    'run': run,
    'open': B.tango('document-open'),
    'save': B.tango('document-save'),
}

BUTTONS = [
    # (up, down, focus, disabled), picture
    ((298, 299, 301, 300), icon(PICTURE['choose projection'])),
    ((294, 297, 295, 296), icon(PICTURE['projection information'])),
    ((401, 399, 400, 402), icon(PICTURE['datum transformation'])),
    ((190, 191, 286, 192), icon(PICTURE['properties'])),
    ((182, 183, 258, 184), arrow(True)),
    ((181, 185, 259, 186), arrow(False)),
    ((188, 187, 260, 189), cross()),
    # The Find dialog's and the identify window's (Edit is the properties
    # button above).
    ((354, 356, 355, 357), icon(PICTURE['layer and field'])),
    ((362, 363, 365, 364), icon(PICTURE['find'])),
    ((366, 367, 369, 368), icon(PICTURE['information'])),
    ((248, 249, 256, 250), icon(PICTURE['go to'])),
    ((358, 359, 361, 360), icon(PICTURE['actions'])),
]
# Buttons of other sizes: (up, down, focus, disabled), size, picture.
OTHER_BUTTONS = [
    # The GPS buttons of the point page and the vertex dialog.
    ((302, 303, 304, 305), 24, icon(PICTURE['gps position'], 24, 24)),
    # The script window's Run, and the open and save buttons of the Send
    # Message dialog and the tracklog page.
    ((395, 396, 398, 397), 14, icon(PICTURE['run'], 14, 14, 12)),
    ((196, 197, 394, 198), 14, icon(PICTURE['open'], 14, 14, 12)),
    ((390, 391, 392, 393), 14, icon(PICTURE['save'], 14, 14, 12)),
]
SMALL_BUTTONS = [
    ((380, 379, 381, 382), label('S', 14, 14)),
    ((385, 386, 388, 387), label('F', 14, 14)),
    ((329, 330, 332, 331), label('R', 16, 16)),
    ((223, 222, None, 224), label('...', 16, 16)),
]


# ---- image strips ----

def point_icon(cv, ox, c=RED):
    cv.rect(ox + 6, 6, ox + 10, 10, c)


def line_icon(cv, ox, c=BLUE):
    cv.line(ox + 2, 12, ox + 6, 5, c)
    cv.line(ox + 6, 5, ox + 10, 10, c)
    cv.line(ox + 10, 10, ox + 14, 3, c)


def polygon_icon(cv, ox, c=GREEN):
    cv.rect(ox + 3, 4, ox + 13, 12, c)
    cv.frame(ox + 3, 4, ox + 13, 12, BLACK)


def image_icon(cv, ox):
    cv.rect(ox + 2, 3, ox + 14, 13, (120, 180, 240))
    cv.rect(ox + 2, 9, ox + 14, 13, GREEN)
    cv.frame(ox + 2, 3, ox + 14, 13, BLACK)


def other_icon(cv, ox):
    for (x, y) in ((4, 5), (10, 4), (7, 10), (12, 11)):
        cv.rect(ox + x, y, ox + x + 2, y + 2, BROWN)


def multipoint_icon(cv, ox):
    for (x, y) in ((3, 4), (10, 6), (5, 11)):
        cv.rect(ox + x, y, ox + x + 3, y + 3, RED)


def grid_icon(cv, ox):
    for i in (3, 7, 11):
        cv.line(ox + i, 2, ox + i, 13, SHADOW)
        cv.line(ox + 2, i, ox + 13, i, SHADOW)


def track_icon(cv, ox):
    for i, (x, y) in enumerate(((2, 12), (5, 9), (8, 10), (11, 6), (13, 3))):
        cv.rect(ox + x, y, ox + x + 2, y + 2, RED if i == 4 else BLUE)


def globe_icon(cv, ox):
    if cv.s == 1:
        for y in range(3, 14):
            for x in range(2, 14):
                if (x - 7.5) ** 2 + (y - 8) ** 2 <= 30:
                    cv.put(ox + x, y, (60, 140, 220))
    else:
        # The same disc, its rim drawn on the finer pixels.
        for x, y, u, v in cv.samples():
            u -= ox
            if 1.5 <= u <= 13.5 and 2.5 <= v <= 13.5 and (u - 7.5) ** 2 + (v - 8) ** 2 <= 30:
                cv.dev(x, y, (60, 140, 220))
    cv.line(ox + 2, 8, ox + 13, 8, WHITE)
    cv.line(ox + 7, 3, ox + 7, 13, WHITE)


def tick(cv, ox, top, points, c=BLACK):
    """A tick of strokes two units tall whose upper pixels are points."""
    if cv.s == 1:
        for (x, y) in points:
            cv.rect(ox + x, top + y, ox + x + 1, top + y + 2, c)
        return
    for a, b in zip(points, points[1:]):
        for t in (0, 0.5, 1):
            cv.line(ox + a[0], top + a[1] + t, ox + b[0], top + b[1] + t, c)


def box(cv, ox, checked, size=16, top=3):
    cv.rect(ox + 2, top, ox + 13, top + 11, WHITE)
    cv.frame(ox + 2, top, ox + 13, top + 11, BLACK)
    if checked:
        tick(cv, ox, top, [(x, y - 2) for (x, y) in
                           ((4, 7), (5, 8), (6, 9), (7, 8), (8, 7), (9, 6), (10, 5))])


def eye_icon(cv, ox):
    if cv.s == 1:
        for x in range(2, 14):
            d = abs(x - 7.5)
            hgt = int(4 - d * 0.6)
            cv.put(ox + x, 8 - hgt, BLACK)
            cv.put(ox + x, 8 + hgt, BLACK)
    else:
        # The lids as smooth arcs of the same height and width.
        for x, y, u, v in cv.samples():
            u -= ox
            if 1.5 <= u <= 13.5:
                hgt = max(0.0, 4.3 - abs(u - 7.5) * 0.6)
                if abs(v - (8 - hgt)) < 0.5 or abs(v - (8 + hgt)) < 0.5:
                    cv.dev(x, y, BLACK)
    cv.rect(ox + 6, 6, ox + 10, 11, BLUE)


def info_icon(cv, ox):
    cv.rect(ox + 7, 3, ox + 9, 5, BLUE)
    cv.rect(ox + 7, 6, ox + 9, 13, BLUE)
    cv.rect(ox + 6, 12, ox + 10, 13, BLUE)


def pencil_icon(cv, ox):
    if cv.s == 1:
        for i in range(9):
            cv.rect(ox + 4 + i, 12 - i, ox + 6 + i, 14 - i, YELLOW)
    else:
        # The shaft as a band with straight sides.
        for x, y, u, v in cv.samples():
            u -= ox
            if 3.5 <= u <= 13.5 and 3.5 <= v <= 13.5 and 15.5 <= u + v <= 18.5:
                cv.dev(x, y, YELLOW)
    cv.rect(ox + 3, 12, ox + 5, 14, BLACK)


def folder_icon(cv, ox, open_):
    cv.rect(ox + 1, 4, ox + 7, 6, YELLOW)
    cv.rect(ox + 1, 5, ox + 15, 13, YELLOW)
    cv.frame(ox + 1, 5, ox + 15, 13, BROWN)
    if open_:
        cv.rect(ox + 3, 8, ox + 15, 13, (255, 230, 120))


def browser_folder(cv, ox, open_):
    """The folder browser's closed and open folders (images 0 and 1, on
    black), for the 192-dpi strip; the 96-dpi ones are kept as they stand."""
    gold, edge = (255, 216, 0), (160, 120, 0)
    back = [(1, 13), (1, 3), (2, 2), (6, 2), (7, 3), (8, 4), (14, 4), (14, 13)]
    if not open_:
        cv.polygon([(ox + x, y) for (x, y) in back], gold, edge)
        return
    back = [(1, 12), (1, 3), (2, 2), (6, 2), (7, 3), (8, 4), (13, 4), (13, 6), (4, 6)]
    cv.polygon([(ox + x, y) for (x, y) in back], gold, edge)
    cv.polygon([(ox + x, y) for (x, y) in ((4, 6), (15, 6), (13, 12), (1, 12))], gold, edge)


def card_icon(cv, ox):
    cv.rect(ox + 3, 2, ox + 13, 14, (60, 60, 60))
    cv.rect(ox + 5, 3, ox + 11, 6, YELLOW)


def device_icon(cv, ox, tall):
    if tall:
        cv.rect(ox + 4, 1, ox + 12, 15, SHADOW)
        cv.rect(ox + 5, 3, ox + 11, 11, (200, 230, 255))
    else:
        cv.rect(ox + 1, 3, ox + 15, 13, SHADOW)
        cv.rect(ox + 3, 5, ox + 13, 10, (200, 230, 255))


def document_icon(cv, ox):
    cv.rect(ox + 3, 1, ox + 13, 15, WHITE)
    cv.frame(ox + 3, 1, ox + 13, 15, BLACK)
    polygon = Canvas(6, 5, GREEN, cv.s)
    cv.blit(polygon, ox + 5, 5)


def strip(count, size, bg, draws, s=1):
    cv = Canvas(count * size, size, bg, s)
    for index, draw in draws.items():
        draw(cv, index * size)
    return cv


def lock(cv, ox, open_):
    cv.rect(ox + 4, 8, ox + 12, 14, YELLOW if open_ else BROWN)
    cv.frame(ox + 5, 3, ox + 11, 9, BLACK)
    if open_:
        cv.rect(ox + 10, 6, ox + 12, 9, MAGENTA)


def checks(s):
    """230: check boxes, 1 unchecked and 2 checked (13 pixels)."""
    cv = Canvas(39, 13, WHITE, s)
    for i, on in ((1, False), (2, True)):
        ox = i * 13
        cv.rect(ox + 1, 1, ox + 12, 12, WHITE)
        cv.frame(ox + 1, 1, ox + 12, 12, BLACK)
        if on:
            tick(cv, ox, 0, ((3, 6), (4, 7), (5, 8), (6, 7), (7, 6), (8, 5), (9, 4)))
    return cv


# The bitmaps with a 192-dpi twin, by resource id: file name without ".bmp".
TWINS = {285: 'layer_rows', 287: 'layer_header', 221: 'folders', 230: 'browser_checks',
         328: 'server_services', 293: 'field_types', 333: 'identify_images', 325: 'option_tabs'}


def write_pictures(s):
    tail = '' if s == 1 else '_192'

    def path(name):
        return os.path.join(BITMAPS, name + tail + '.bmp')

    for ids, draw in BUTTONS:
        for bitmap_id, cv in zip(ids, button(draw, s=s)):
            write_bmp(path('button_%d' % bitmap_id), cv)
    for ids, size, draw in OTHER_BUTTONS:
        for bitmap_id, cv in zip(ids, button(draw, size, size, s, 3 if size >= 20 else 1)):
            write_bmp(path('button_%d' % bitmap_id), cv)
    for ids, draw in SMALL_BUTTONS:
        w = 14 if ids[0] in (380, 385) else 16
        for bitmap_id, cv in zip(ids, button(draw, w, w, s)):
            if bitmap_id is not None:
                write_bmp(path('button_%d' % bitmap_id), cv)

    # 285: layer rows and the cells' off (1) and on (2) boxes.
    write_bmp(path('layer_rows'), strip(17, 16, MAGENTA, {
        0: other_icon, 1: lambda cv, ox: box(cv, ox, False),
        2: lambda cv, ox: box(cv, ox, True), 6: point_icon, 7: line_icon, 8: polygon_icon,
        9: image_icon, 10: multipoint_icon, 13: track_icon, 14: grid_icon, 16: globe_icon,
    }, s))
    # 287: the Layers list's header: visible 0, identify 1, edit 3.
    write_bmp(path('layer_header'), strip(4, 16, MAGENTA, {
        0: eye_icon, 1: info_icon, 3: pencil_icon,
    }, s))
    # 221: the folder browser's two images, then the layer browser's.
    draws = {
        2: lambda cv, ox: folder_icon(cv, ox, True), 4: lambda cv, ox: folder_icon(cv, ox, False),
        5: point_icon, 6: line_icon, 7: polygon_icon, 8: image_icon, 9: other_icon,
        13: globe_icon, 16: document_icon, 35: card_icon,
        36: lambda cv, ox: device_icon(cv, ox, True), 37: lambda cv, ox: device_icon(cv, ox, False),
    }
    if s == 1:
        folders = read_bmp(os.path.join(BITMAPS, 'folders.bmp'))
        browser = strip(38, 16, WHITE, draws)
        browser.blit(Canvas(32, 16, WHITE), 0, 0)
        for y in range(min(16, folders.h)):
            for x in range(min(32, folders.w)):
                browser.px[y][x] = folders.px[y][x]
    else:
        browser = strip(38, 16, WHITE, draws, s)
        browser.blit(Canvas(32, 16, BLACK, s), 0, 0)
        browser_folder(browser, 0, False)
        browser_folder(browser, 16, True)
    write_bmp(path('folders'), browser)
    # 328: the server's services: 3 an image service, 6 public, 7 private.
    write_bmp(path('server_services'), strip(8, 16, MAGENTA, {
        3: globe_icon, 6: lambda cv, ox: lock(cv, ox, True), 7: lambda cv, ox: lock(cv, ox, False),
    }, s))
    write_bmp(path('browser_checks'), checks(s))


def write_twin_resources():
    """The 192-dpi bitmaps as resources named "<id>@192". The file names are
    not quoted: the resource compiler joins a quoted name to a quoted text
    just before it."""
    ids = sorted(TWINS) + sorted(i for ids, _ in BUTTONS + SMALL_BUTTONS for i in ids if i) + sorted(
        i for ids, _, _ in OTHER_BUTTONS for i in ids)
    with open(os.path.join(HERE, '..', 'resources', 'dialog_bitmaps_192.rc'), 'w') as f:
        f.write('// Written by tools/make_layer_dialog_bitmaps.py: the layer and query dialogs\' pictures\n'
                '// at 192 dots per inch, taken in place of the bitmap of the same id there.\n')
        for i in ids:
            name = TWINS.get(i, 'button_%d' % i)
            f.write('"%d@192" BITMAP bitmaps/%s_192.bmp\n' % (i, name))


def main():
    for s in (1, 2):
        write_pictures(s)
    write_twin_resources()


if __name__ == '__main__':
    main()
