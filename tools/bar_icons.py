"""The command pictures of the bars and image menus, at 16 pixels (96 dots per
inch) and 32 pixels (192 dots per inch): icons of the Tango icon library
(public domain; Debian package tango-icon-theme) where one fits the command,
the others drawn here in the same style (Tango palette, dark outlines, light
to dark fills, soft edges). Used by tools/make_bar_bitmaps.py.
"""
import math
import os
import struct
import zlib

TANGO = '/usr/share/icons/Tango'

# The Tango palette: light, mid, dark.
BUTTER = ((252, 233, 79), (237, 212, 0), (196, 160, 0))
ORANGE = ((252, 175, 62), (245, 121, 0), (206, 92, 0))
CHOCOLATE = ((233, 185, 110), (193, 125, 17), (143, 89, 2))
CHAMELEON = ((138, 226, 52), (115, 210, 22), (78, 154, 6))
SKY = ((114, 159, 207), (52, 101, 164), (32, 74, 135))
PLUM = ((173, 127, 168), (117, 80, 123), (92, 53, 102))
SCARLET = ((239, 41, 41), (204, 0, 0), (164, 0, 0))
ALU = ((238, 238, 236), (211, 215, 207), (186, 189, 182), (136, 138, 133), (85, 87, 83), (46, 52, 54))
WHITE = (255, 255, 255)
PINK = ((255, 190, 200), (240, 140, 160), (190, 80, 110))


# ---- PNG reading (8-bit, not interlaced) ----

def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(path + ': not a PNG file')
    pos, idat, palette, trns = 8, b'', None, None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            w, h, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunk)
        elif kind == b'PLTE':
            palette = [tuple(chunk[i:i + 3]) for i in range(0, len(chunk), 3)]
        elif kind == b'tRNS':
            trns = chunk
        elif kind == b'IDAT':
            idat += chunk
    if depth != 8 or interlace:
        raise ValueError(path + ': only 8-bit, non-interlaced pictures are read')
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = w * channels
    rows, prev, p = [], bytearray(stride), 0
    for _ in range(h):
        ftype, line = raw[p], bytearray(raw[p + 1:p + 1 + stride])
        p += 1 + stride
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    px = []
    for line in rows:
        out = []
        for x in range(w):
            v = line[x * channels:(x + 1) * channels]
            if colour == 6:
                out.append((v[0], v[1], v[2], v[3] / 255.0))
            elif colour == 2:
                out.append((v[0], v[1], v[2], 1.0))
            elif colour == 4:
                out.append((v[0], v[0], v[0], v[1] / 255.0))
            elif colour == 0:
                out.append((v[0], v[0], v[0], 1.0))
            else:
                r, g, b = palette[v[0]]
                a = trns[v[0]] / 255.0 if trns and v[0] < len(trns) else 1.0
                out.append((r, g, b, a))
        px.append(out)
    return w, h, px


def tango_path(name, size):
    root = os.path.join(TANGO, '%dx%d' % (size, size))
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder, name + '.png')
        if os.path.exists(path):
            return path
    raise FileNotFoundError('Tango icon %s at %d pixels (apt-get install tango-icon-theme)' % (name, size))


# ---- drawing ----

class Canvas:
    """An icon of n by n pixels drawn in units of a 16-pixel grid."""

    def __init__(self, n):
        self.n = n
        self.s = n / 16.0
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * n for _ in range(n)]

    def line_units(self, pixels_at_16):
        """A line width in units: thin lines stay near a pixel wide on the denser grid."""
        return pixels_at_16 * (1.0 if self.n <= 16 else 0.75)

    def over(self, x, y, colour, alpha):
        if alpha <= 0 or not (0 <= x < self.n and 0 <= y < self.n):
            return
        r0, g0, b0, a0 = self.px[y][x]
        a = alpha + a0 * (1 - alpha)
        if a <= 0:
            return
        mix = lambda c, c0: (c * alpha + c0 * a0 * (1 - alpha)) / a
        self.px[y][x] = (mix(colour[0], r0), mix(colour[1], g0), mix(colour[2], b0), a)

    def fill(self, inside, paint, box=None, opacity=1.0):
        """Covers every pixel by the share of its 4 x 4 samples inside; paint(x, y)
        gives the colour at a point (units)."""
        s, n = self.s, self.n
        x0, y0, x1, y1 = (0, 0, n, n) if box is None else (
            max(0, int(box[0] * s) - 1), max(0, int(box[1] * s) - 1),
            min(n, int(math.ceil(box[2] * s)) + 1), min(n, int(math.ceil(box[3] * s)) + 1))
        for py in range(y0, y1):
            for px in range(x0, x1):
                hits = 0
                for j in range(4):
                    for i in range(4):
                        if inside((px + (i + 0.5) / 4) / s, (py + (j + 0.5) / 4) / s):
                            hits += 1
                if hits:
                    cx, cy = (px + 0.5) / s, (py + 0.5) / s
                    self.over(px, py, paint(cx, cy), opacity * hits / 16.0)

    def paste(self, icon, dx=0, dy=0):
        """Another canvas or a Tango picture (rows of RGBA) over this one, at a pixel offset."""
        rows = icon.px if isinstance(icon, Canvas) else icon
        for y, row in enumerate(rows):
            for x, (r, g, b, a) in enumerate(row):
                self.over(x + dx, y + dy, (r, g, b), a)


def solid(colour):
    return lambda x, y: colour


def vgrad(top, bottom, y0, y1):
    def paint(x, y):
        t = min(1.0, max(0.0, (y - y0) / float(y1 - y0 or 1)))
        return tuple(top[k] + (bottom[k] - top[k]) * t for k in range(3))
    return paint


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    l2 = dx * dx + dy * dy
    t = 0.0 if l2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / l2))
    qx, qy = ax + t * dx - px, ay + t * dy - py
    return math.sqrt(qx * qx + qy * qy)


def in_poly(points):
    def inside(x, y):
        c = False
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i], points[i - 1]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                c = not c
        return c
    return inside


def on_path(points, width, closed=False):
    segs = list(zip(points, points[1:])) + ([(points[-1], points[0])] if closed else [])
    half = width / 2.0
    return lambda x, y: any(seg_dist(x, y, a[0], a[1], b[0], b[1]) <= half for a, b in segs)


def bbox(points, pad=1.0):
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) - pad, min(ys) - pad, max(xs) + pad, max(ys) + pad)


def in_ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def on_ellipse(cx, cy, rx, ry, width):
    half = width / 2.0
    def inside(x, y):
        # distance to the ellipse, near enough for small widths
        d = math.sqrt(((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2)
        return abs(d - 1.0) * min(rx, ry) <= half
    return inside


def shape(c, points, ramp, outline=None, width=1.0):
    """A closed polygon in Tango style: a light-to-dark fill and a dark outline."""
    box = bbox(points)
    c.fill(in_poly(points), vgrad(ramp[0], ramp[1], box[1] + 1, box[3] - 1), box)
    c.fill(on_path(points, c.line_units(width), True), solid(outline or ramp[2]), box)


def ellipse(c, cx, cy, rx, ry, ramp, outline=None, width=1.0):
    box = (cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1)
    c.fill(in_ellipse(cx, cy, rx, ry), vgrad(ramp[0], ramp[1], cy - ry, cy + ry), box)
    c.fill(on_ellipse(cx, cy, rx, ry, c.line_units(width)), solid(outline or ramp[2]), box)


def stroke(c, points, colour, width=1.0, closed=False, scaled=False):
    w = width if scaled else c.line_units(width)
    c.fill(on_path(points, w, closed), solid(colour), bbox(points, w + 1))


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def vertex(c, x, y, colour=(0, 0, 0), fill=WHITE):
    h = 1.5
    pts = rect(x - h, y - h, x + h, y + h)
    c.fill(in_poly(pts), solid(fill), bbox(pts))
    stroke(c, pts, colour, 1.0, True)


# ---- the drawn pictures ----

def plus(c, x=11.5, y=11.5, r=4.0):
    """A green plus with a dark edge, centred at (x, y)."""
    t = 1.3
    pts = [(x - t, y - r), (x + t, y - r), (x + t, y - t), (x + r, y - t), (x + r, y + t), (x + t, y + t),
           (x + t, y + r), (x - t, y + r), (x - t, y + t), (x - r, y + t), (x - r, y - t), (x - t, y - t)]
    shape(c, pts, CHAMELEON[:2] + (CHAMELEON[2],))


def minus(c, x=11.5, y=11.5, r=4.0):
    shape(c, rect(x - r, y - 1.3, x + r, y + 1.3), SCARLET)


def star(c, x=12, y=4, r=3.6):
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        rr = r if k % 2 == 0 else r * 0.45
        pts.append((x + rr * math.cos(a), y + rr * math.sin(a)))
    shape(c, pts, BUTTER[:2] + (BUTTER[2],))


def cross(c, x=11.5, y=11.5, r=3.0, colour=SCARLET[1]):
    stroke(c, [(x - r, y - r), (x + r, y + r)], SCARLET[2], 3.0)
    stroke(c, [(x - r, y + r), (x + r, y - r)], SCARLET[2], 3.0)
    stroke(c, [(x - r, y - r), (x + r, y + r)], colour, 1.6)
    stroke(c, [(x - r, y + r), (x + r, y - r)], colour, 1.6)


def layers(c, top=3.0, count=3, ramps=(SKY, CHAMELEON, BUTTER), x0=0.5, x1=13.5):
    mid = (x0 + x1) / 2
    for k in range(count):
        y = top + 3.5 * (count - 1 - k)
        shape(c, [(mid, y), (x1, y + 3.2), (mid, y + 6.4), (x0, y + 3.2)], ramps[k])


def magnifier(c, x=6.3, y=6.3, r=4.6):
    stroke(c, [(x + r * 0.72, y + r * 0.72), (14.6, 14.6)], ALU[5], 3.4)
    stroke(c, [(x + r * 0.8, y + r * 0.8), (14.2, 14.2)], CHOCOLATE[1], 1.6)
    box = (x - r - 1, y - r - 1, x + r + 1, y + r + 1)
    c.fill(in_ellipse(x, y, r, r), vgrad((255, 255, 255), SKY[0], y - r, y + r), box, 0.85)
    c.fill(on_ellipse(x, y, r, r, c.line_units(1.6)), solid(ALU[4]), box)


def arrow_right(c, x0, y, x1, ramp=SKY, half=3.5, shaft=1.5):
    head = x1 - half * 1.1
    pts = [(x0, y - shaft), (head, y - shaft), (head, y - half), (x1, y), (head, y + half),
           (head, y + shaft), (x0, y + shaft)]
    return pts


def rotate(points, angle, cx=8, cy=8):
    ca, sa = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * ca - (y - cy) * sa, cy + (x - cx) * sa + (y - cy) * ca) for x, y in points]


def arrow(c, angle, length=6.5, cx=8, cy=8, ramp=SKY, half=3.0, shaft=1.2, start=0.0):
    pts = arrow_right(c, cx + start, cy, cx + length, ramp, half, shaft)
    shape(c, rotate(pts, angle, cx, cy), ramp)


def four_arrows(c, inward=False, cx=8, cy=8, ramp=SKY):
    for k in range(4):
        a = k * math.pi / 2
        if inward:
            pts = arrow_right(c, 0.5, cy, 5.5, ramp, 2.6, 1.0)
            shape(c, rotate([(x, y) for x, y in pts], a, cx, cy), ramp)
        else:
            arrow(c, a, 7.5, cx, cy, ramp, 2.6, 1.0, 2.0)


def pointer(c, x=2.0, y=1.0, size=1.0):
    pts = [(0, 0), (0, 11), (2.6, 8.6), (4.6, 13), (6.4, 12.2), (4.4, 7.9), (7.8, 7.9)]
    pts = [(x + px * size, y + py * size) for px, py in pts]
    shape(c, pts, (WHITE, ALU[1], (0, 0, 0)))


def satellite(c, x=8, y=8, k=1.0):
    """A satellite: a body between two solar panels, turned a quarter right."""
    def at(points):
        return rotate([(x + px * k, y + py * k) for px, py in points], -math.pi / 4, x, y)
    for side in (-1, 1):
        panel = at([(side * 2.2, -2.0), (side * 7.2, -2.0), (side * 7.2, 2.0), (side * 2.2, 2.0)])
        shape(c, panel, (SKY[0], SKY[1], SKY[2]))
        stroke(c, at([(side * 4.7, -2.0), (side * 4.7, 2.0)]), SKY[2], 0.8)
    shape(c, at([(-2.2, -2.6), (2.2, -2.6), (2.2, 2.6), (-2.2, 2.6)]), (ALU[0], ALU[2], ALU[4]))
    dish = at([(0, 2.6), (0, 4.6)])
    stroke(c, dish, ALU[4], 1.0)


def target(c, x=8, y=8, r=5.0, colour=SCARLET):
    c.fill(on_ellipse(x, y, r, r, c.line_units(1.6)), solid(colour[1]), (x - r - 1, y - r - 1, x + r + 1, y + r + 1))
    for a, b in (((x, y - r - 2), (x, y - r / 2)), ((x, y + r / 2), (x, y + r + 2)),
                 ((x - r - 2, y), (x - r / 2, y)), ((x + r / 2, y), (x + r + 2, y))):
        stroke(c, [a, b], colour[2], 1.3)
    c.fill(in_ellipse(x, y, 1.1, 1.1), solid(colour[2]), (x - 2, y - 2, x + 2, y + 2))


def feature(c, x=0, y=0, k=1.0, ramp=SKY):
    pts = [(3, 5), (9, 2.5), (13.5, 6), (12, 12.5), (5.5, 13.5), (2.5, 9)]
    shape(c, [(x + px * k, y + py * k) for px, py in pts], (SKY[0], SKY[0], SKY[2]) if ramp is SKY else ramp)


def selected_feature(c, x=0, y=0, k=1.0):
    pts = [(3, 5), (9, 2.5), (13.5, 6), (12, 12.5), (5.5, 13.5), (2.5, 9)]
    shape(c, [(x + px * k, y + py * k) for px, py in pts], (BUTTER[0], BUTTER[1], (0, 170, 255)), width=1.6)


def sheet(c, x0=2.5, y0=1.5, x1=13.5, y1=14.5):
    """A page: white with a grey edge."""
    shape(c, rect(x0, y0, x1, y1), (WHITE, ALU[1], ALU[3]))


def window(c, x0=1.5, y0=2.5, x1=14.5, y1=13.5, status=False):
    shape(c, rect(x0, y0, x1, y1), (WHITE, ALU[0], ALU[4]))
    c.fill(in_poly(rect(x0, y0, x1, y0 + 3)), vgrad(SKY[0], SKY[1], y0, y0 + 3), (x0, y0, x1, y0 + 3))
    stroke(c, rect(x0, y0, x1, y1), ALU[4], 1.0, True)
    if status:
        c.fill(in_poly(rect(x0 + 0.5, y1 - 3, x1 - 0.5, y1 - 0.5)), solid(ALU[2]), (x0, y1 - 3, x1, y1))
        stroke(c, [(x0, y1 - 3), (x1, y1 - 3)], ALU[4], 0.8)
        stroke(c, [(x0 + 7, y1 - 3), (x0 + 7, y1)], ALU[4], 0.8)


def folded_map(c):
    panels = [[(1.5, 3.5), (5.5, 2), (5.5, 13), (1.5, 14.5)], [(5.5, 2), (10.5, 3.5), (10.5, 14.5), (5.5, 13)],
              [(10.5, 3.5), (14.5, 2), (14.5, 13), (10.5, 14.5)]]
    for k, p in enumerate(panels):
        shape(c, p, (CHAMELEON[0], CHAMELEON[0] if k != 1 else CHAMELEON[1], CHAMELEON[2]))
    water = in_ellipse(10.5, 10, 3, 2.4)
    c.fill(lambda x, y: water(x, y) and in_poly(panels[1])(x, y) or water(x, y) and in_poly(panels[2])(x, y),
           solid(SKY[0]), (7, 7, 14, 13))
    stroke(c, [(2.5, 11), (5, 8), (8, 9), (12, 5)], SCARLET[1], 1.2)


def ruler(c, angle=-math.pi / 4, length=15.0, width=4.5, cx=8, cy=8):
    pts = rotate(rect(cx - length / 2, cy - width / 2, cx + length / 2, cy + width / 2), angle, cx, cy)
    shape(c, pts, BUTTER[:2] + (BUTTER[2],))
    for k in range(1, 7):
        x = cx - length / 2 + k * length / 7
        tick = rotate([(x, cy - width / 2), (x, cy - width / 2 + (2.2 if k % 2 else 1.3))], angle, cx, cy)
        stroke(c, tick, ALU[5], 0.8)


def scale_bar(c, y=9.5):
    for k in range(4):
        x0 = 1.5 + k * 3.25
        c.fill(in_poly(rect(x0, y - 1.5, x0 + 3.25, y + 1.5)), solid(ALU[5] if k % 2 == 0 else WHITE),
               (x0, y - 2, x0 + 4, y + 2))
    stroke(c, rect(1.5, y - 1.5, 14.5, y + 1.5), ALU[5], 1.0, True)
    for x in (1.5, 8.0, 14.5):
        stroke(c, [(x, y - 4.5), (x, y - 1.5)], ALU[5], 1.0)


def link(c, x=8, y=8):
    for dx, dy in ((-2.6, 2.6), (2.6, -2.6)):
        a, b = rotate([(x + dx - 2.6, y + dy), (x + dx + 2.6, y + dy)], -math.pi / 4, x + dx, y + dy)
        ring = lambda px, py, a=a, b=b: abs(seg_dist(px, py, a[0], a[1], b[0], b[1]) - 2.3) <= c.line_units(1.6) / 2
        c.fill(ring, solid(SKY[2]), None)
        inner = lambda px, py, a=a, b=b: abs(seg_dist(px, py, a[0], a[1], b[0], b[1]) - 2.3) <= c.line_units(0.7) / 2
        c.fill(inner, solid(SKY[0]), None)


def info(c, x, y, r):
    """A blue disc with a white "i"."""
    ellipse(c, x, y, r, r, SKY)
    c.fill(in_ellipse(x, y - r * 0.5, r * 0.2, r * 0.2), solid(WHITE), (x - r, y - r, x + r, y + r))
    c.fill(in_poly(rect(x - r * 0.17, y - r * 0.15, x + r * 0.17, y + r * 0.65)), solid(WHITE),
           (x - r, y - r, x + r, y + r))


def check(c):
    pts = [(1.5, 8.5), (4.5, 6), (7, 9), (13, 2.5), (15, 5), (7, 14)]
    shape(c, pts, CHAMELEON)


def heart(c, ramp=SCARLET):
    inside = lambda x, y: (in_ellipse(5.3, 6, 3.4, 3.4)(x, y) or in_ellipse(10.7, 6, 3.4, 3.4)(x, y) or
                           in_poly([(2.0, 7.2), (14.0, 7.2), (8, 14.5)])(x, y))
    c.fill(inside, vgrad(ramp[0], ramp[1], 2, 14))
    edge = lambda x, y: inside(x, y) and not all(inside(x + dx, y + dy) for dx, dy in
                                                 ((0.7, 0), (-0.7, 0), (0, 0.7), (0, -0.7)))
    c.fill(edge, solid(ramp[2]))


def suit(c, kind):
    black = ((85, 87, 83), (46, 52, 54), (0, 0, 0))
    if kind == 'diamond':
        shape(c, [(8, 1), (13.5, 8), (8, 15), (2.5, 8)], SCARLET)
        return
    if kind == 'spade':
        inside = lambda x, y: (in_ellipse(5.3, 9, 3.3, 3.1)(x, y) or in_ellipse(10.7, 9, 3.3, 3.1)(x, y) or
                               in_poly([(2.1, 8), (13.9, 8), (8, 1)])(x, y))
    else:
        inside = lambda x, y: (in_ellipse(8, 4.8, 3.2, 3.2)(x, y) or in_ellipse(4.6, 9.6, 3.2, 3.2)(x, y) or
                               in_ellipse(11.4, 9.6, 3.2, 3.2)(x, y))
    stem = in_poly([(8, 8), (10.5, 15), (5.5, 15)])
    full = lambda x, y: inside(x, y) or stem(x, y)
    c.fill(full, vgrad(black[0], black[1], 1, 15))


def fish(c):
    ellipse(c, 7, 8, 5.5, 3.6, ORANGE)
    shape(c, [(11.5, 8), (15, 4.5), (15, 11.5)], ORANGE)
    c.fill(in_ellipse(4.3, 7.2, 0.9, 0.9), solid((0, 0, 0)), (3, 6, 6, 9))


def pig(c):
    ellipse(c, 8, 8.5, 6, 5.5, PINK)
    shape(c, [(3.5, 5), (3.0, 1.5), (6.5, 3.5)], PINK)
    shape(c, [(12.5, 5), (13.0, 1.5), (9.5, 3.5)], PINK)
    ellipse(c, 8, 10, 2.6, 1.8, (PINK[1], PINK[1], PINK[2]))
    for x in (7.1, 8.9):
        c.fill(in_ellipse(x, 10, 0.5, 0.6), solid(PINK[2]), (x - 1, 9, x + 1, 11))
    for x in (5.5, 10.5):
        c.fill(in_ellipse(x, 6.8, 0.8, 0.8), solid((0, 0, 0)), (x - 1, 5.5, x + 1, 8))


def small(draw, c, x, y, k=0.55):
    """Another picture drawn at a fraction of the size, its top-left at (x, y) units."""
    sub = Canvas(c.n)
    draw(sub)
    n = c.n
    for py in range(n):
        for px in range(n):
            sx, sy = (px - x * c.s) / k, (py - y * c.s) / k
            if 0 <= sx < n - 0.5 and 0 <= sy < n - 0.5:
                # the nearest four, weighted
                x0, y0 = int(sx), int(sy)
                fx, fy = sx - x0, sy - y0
                acc = [0.0, 0.0, 0.0, 0.0]
                for (ix, iy, w) in ((x0, y0, (1 - fx) * (1 - fy)), (x0 + 1, y0, fx * (1 - fy)),
                                    (x0, y0 + 1, (1 - fx) * fy), (x0 + 1, y0 + 1, fx * fy)):
                    if ix < n and iy < n:
                        r, g, b, a = sub.px[iy][ix]
                        acc[0] += r * a * w
                        acc[1] += g * a * w
                        acc[2] += b * a * w
                        acc[3] += a * w
                if acc[3] > 0:
                    c.over(px, py, (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3]), acc[3])


def gps_badge(c, x=0, y=0):
    small(lambda s: satellite(s), c, x, y, 0.6)


def capture(kind):
    def draw(c):
        line = ALU[5]
        if kind == 'point':
            ellipse(c, 8, 8, 4, 4, SCARLET)
        elif kind == 'line':
            stroke(c, [(2.5, 13.5), (13.5, 2.5)], line, 1.4)
            vertex(c, 2.5, 13.5)
            vertex(c, 13.5, 2.5)
        elif kind == 'polyline':
            pts = [(1.8, 12), (5.5, 4), (10, 11.5), (14.2, 3.5)]
            stroke(c, pts, line, 1.4)
            for x, y in pts:
                vertex(c, x, y)
        elif kind == 'freehand line':
            pts = [(1.5 + t * 0.13, 8 + 4.5 * math.sin(t * 0.13 * 0.75)) for t in range(101)]
            stroke(c, pts, SKY[2], 1.6)
        elif kind == 'rectangle':
            shape(c, rect(2, 3.5, 14, 12.5), (SKY[0], SKY[0], SKY[2]))
        elif kind == 'polygon':
            pts = [(2, 6), (8, 1.8), (14, 5.5), (12, 14), (4, 13)]
            shape(c, pts, (SKY[0], SKY[0], SKY[2]))
            for x, y in pts:
                vertex(c, x, y)
        elif kind == 'ellipse':
            ellipse(c, 8, 8, 6.5, 4.2, (SKY[0], SKY[0], SKY[2]))
        elif kind == 'circle':
            ellipse(c, 8, 8, 6, 6, (SKY[0], SKY[0], SKY[2]))
        elif kind == 'freehand polygon':
            pts = [(8 + (5.5 + 1.2 * math.sin(5 * t)) * math.cos(t), 8 + (5.5 + 1.2 * math.sin(5 * t)) * math.sin(t))
                   for t in [k * 2 * math.pi / 60 for k in range(60)]]
            shape(c, pts, (SKY[0], SKY[0], SKY[2]))
    return draw


def polyline_with(c, mark):
    pts = [(1.8, 13), (6, 5), (10, 9), (14, 3)]
    stroke(c, pts, ALU[5], 1.3)
    for x, y in pts:
        vertex(c, x, y)
    return pts


# ---- the recipes: command -> picture ----

def tango(name):
    def draw(c):
        w, h, px = read_png(tango_path(name, c.n))
        c.paste(px)
    return draw


def tango_with(name, *marks):
    def draw(c):
        tango(name)(c)
        for m in marks:
            m(c)
    return draw


def combine(*parts):
    def draw(c):
        for p in parts:
            p(c)
    return draw


def zoom(mark):
    def draw(c):
        magnifier(c)
        if mark == 'in':
            plus(c, 6.3, 6.3, 2.8)
        elif mark == 'out':
            minus(c, 6.3, 6.3, 2.8)
    return draw


def gps(*rest):
    return combine(lambda c: satellite(c), *rest)


def with_gps(draw):
    return combine(draw, lambda c: gps_badge(c, 0, 0))


PICTURES = {
    # File and program
    'ID_FILE_OPEN': tango('document-open'), 'ID_FILE_SAVE': tango('document-save'), 'ID_FILE_SAVE_AS': tango('document-save-as'),
    'ID_FILE_NEW': tango('document-new'), 'ID_APP_EXIT': tango('system-log-out'), 'ID_APP_ABOUT': tango('dialog-information'),
    'ID_HELP': tango('help-browser'), 'ID_TOOLS_MENU': tango('applications-system'), 'ID_TOOLS_OPTIONS': tango('preferences-system'),
    'ID_TOOLS_SCRIPTEDITOR': tango('accessories-text-editor'), 'ID_TOOLS_MAPVAULT': tango('package-x-generic'),
    'ID_FILE_MAPPROPERTIES': combine(folded_map, lambda c: small(tango_or_draw('document-properties'), c, 7, 7, 0.55)),
    # Layers
    'ID_VIEW_LAYERS': lambda c: layers(c, 2.0),
    'ID_FILE_ADDLAYER': combine(lambda c: layers(c, 1.0, 3, x1=12.5), lambda c: plus(c)),
    'ID_FILE_NEWLAYER': combine(lambda c: layers(c, 4.0, 3, x1=12.5), lambda c: star(c, 12, 4)),
    'ID_FILE_ADDSERVER': combine(tango('network-server'), lambda c: plus(c, 12, 12, 3.6)),
    'ID_VIEW_REFRESH': tango('view-refresh'),
    # Navigation
    'ID_MODE_ZOOMIN': zoom('in'), 'ID_MODE_ZOOMOUT': zoom('out'), 'ID_MODE_PAN': lambda c: four_arrows(c, False),
    'ID_VIEW_FIXEDZOOMIN': lambda c: four_arrows(c, True, ramp=CHAMELEON), 'ID_VIEW_FIXEDZOOMOUT': lambda c: four_arrows(c, False, ramp=CHAMELEON),
    'ID_VIEW_ZOOMFULLEXTENT': tango('internet-web-browser'), 'ID_VIEW_ZOOMPREVIOUS': tango('go-previous'), 'ID_VIEW_ZOOMNEXT': tango('go-next'),
    'ID_MENU_ZOOM_TO_LAYER': combine(lambda c: layers(c, 6.0, 2, (SKY, CHAMELEON), 3.0, 15.5), zoom('')),
    'ID_VIEW_ZOOMTOSELECTED': combine(lambda c: selected_feature(c, 4, 4, 0.75), zoom('')),
    'ID_VIEW_SETMAPCOORDINATES': lambda c: target(c), 'ID_VIEW_SETMAPSCALE': scale_bar, 'ID_VIEW_TOGGLESCALEBAR': scale_bar,
    'ID_VIEW_CREATEBOOKMARK': tango('bookmark-new'),
    'ID_VIEW_MANAGEBOOKMARKS': combine(lambda c: sheet(c), lambda c: [stroke(c, [(4.5, y), (11.5, y)], ALU[3], 1.0) for y in (5, 8, 11)],
                  lambda c: shape(c, [(9.5, 0.5), (13.5, 0.5), (13.5, 8), (11.5, 6), (9.5, 8)], SCARLET)),
    'ID_TOOLS_PANFRAME': combine(lambda c: stroke(c, rect(1.5, 1.5, 14.5, 14.5), ALU[3], 1.0, True),
                  lambda c: [shape(c, rotate([(14.5, 8), (11.5, 5.5), (11.5, 10.5)], k * math.pi / 2), SKY)
                             for k in range(4)]),
    'ID_TOOLS_STATUSBAR': lambda c: window(c, status=True),
    # Query
    'ID_MODE_IDENTIFY': combine(pointer, lambda c: info(c, 11.5, 11.5, 4.0)),
    'ID_MODE_MEASURE': lambda c: ruler(c),
    'ID_MODE_MEASURERADIAL': combine(lambda c: c.fill(on_ellipse(7, 9, 6, 6, c.line_units(1.3)), solid(SKY[2])),
                  lambda c: stroke(c, [(7, 9), (12.5, 5.5)], SCARLET[1], 1.4), lambda c: vertex(c, 7, 9)),
    'ID_MODE_FREEHANDMEASURE': combine(lambda c: ruler(c, 0, 15, 4, 8, 12.5),
                  lambda c: stroke(c, [(1 + t * 0.14, 5 + 2.5 * math.sin(t * 0.14)) for t in range(101)],
                                   SCARLET[1], 1.4)),
    'ID_MODE_HYPERLINK': link, 'ID_MODE_GOTO': tango('go-jump'),
    'ID_MODE_ADVANCEDSELECT': combine(lambda c: stroke(c, rect(1.5, 1.5, 14.5, 11.5), SKY[1], 1.0, True),
                  lambda c: selected_feature(c, 2, 1.5, 0.6), lambda c: pointer(c, 8.0, 5.5, 0.78)),
    'ID_VIEW_FIND': tango('edit-find'), 'ID_FEATURE_CLEARSELECTED': tango('edit-clear'),
    # Editing
    'ID_MODE_SELECT': lambda c: pointer(c, 4.0, 1.5),
    'ID_MODE_VERTEXEDIT': lambda c: polyline_with(c, None),
    'ID_MODE_DRAWPOINT': capture('point'), 'ID_MODE_DRAWLINE': capture('line'), 'ID_MODE_DRAWPOLYLINE': capture('polyline'), 'ID_MODE_DRAWFREEHANDLINE': capture('freehand line'),
    'ID_MODE_DRAWRECTANGLE': capture('rectangle'), 'ID_MODE_DRAWPOLYGON': capture('polygon'), 'ID_MODE_DRAWELLIPSE': capture('ellipse'), 'ID_MODE_DRAWCIRCLE': capture('circle'),
    'ID_MODE_DRAWFREEHANDPOLYGON': capture('freehand polygon'),
    'ID_FEATURE_PROPERTIES': tango('document-properties'), 'ID_FEATURE_DELETE': tango('edit-delete'),
    # GPS
    'ID_GPS_POSITIONWINDOW': combine(lambda c: window(c), lambda c: small(lambda s: satellite(s), c, 4, 5, 0.55)),
    'ID_GPS_ENABLE': combine(lambda c: satellite(c, 7, 9),
                  lambda c: [c.fill(lambda x, y, r=r: abs(math.hypot(x - 7, y - 9) - r) <= c.line_units(1.1) / 2
                                    and x - 7 > 2 and 9 - y > 2, solid(CHAMELEON[2])) for r in (5.5, 7.5)]),
    'ID_GPS_TRACKLOG': combine(lambda c: stroke(c, [(1.5, 14), (5, 10), (8.5, 11), (14, 5)], ORANGE[2], 1.0),
                  lambda c: [ellipse(c, x, y, 1.3, 1.3, ORANGE) for x, y in ((1.5, 14), (5, 10), (8.5, 11), (14, 5))],
                  lambda c: gps_badge(c, 0, 0)),
    'ID_GPS_DEBUG': combine(tango('utilities-terminal'), lambda c: small(lambda s: satellite(s), c, 7, 7, 0.55)),
    'ID_GPS_CENTER': combine(lambda c: target(c, 8, 8, 5.5), lambda c: small(lambda s: satellite(s), c, 3.5, 3.5, 0.55)),
    'ID_GPS_ADDPOINT': with_gps(capture('point')), 'ID_GPS_VERTEX': with_gps(lambda c: [stroke(c, [(3, 14), (13, 8)], ALU[5], 1.4),
                                                              vertex(c, 3, 14), vertex(c, 13, 8)]),
    'ID_GPS_STREAM': with_gps(lambda c: [ellipse(c, x, y, 1.2, 1.2, SCARLET) for x, y in ((3, 14), (6.5, 12.5), (10, 11.5),
                                                                                (13.5, 9))]),
    'ID_GPS_SELECT': with_gps(lambda c: pointer(c, 7, 5, 0.8)),
    # Features found or identified
    'ID_FEATURE_ZOOMTO': combine(lambda c: feature(c, 4, 4, 0.75), zoom('')),
    'ID_FEATURE_SELECT': combine(lambda c: selected_feature(c, 0, 0, 0.9), lambda c: pointer(c, 8, 5, 0.75)),
    'ID_FEATURE_GOTO': combine(lambda c: feature(c, 0, 0, 0.85), lambda c: small(tango('go-jump'), c, 6.5, 6.5, 0.6)),
    'ID_FEATURE_CENTER': combine(lambda c: feature(c, 0, 0, 1.0), lambda c: target(c, 8, 8, 3.5)),
    'ID_FEATURE_HYPERLINK': combine(lambda c: feature(c, 0, 0, 0.85), lambda c: small(link, c, 7, 7, 0.58)),
    # The map view's vertex menus
    'ID_VERTEX_DELETE': combine(lambda c: vertex(c, 6, 6), lambda c: cross(c)),
    'ID_SKETCH_DELETE_LAST': combine(lambda c: polyline_with(c, None), lambda c: cross(c, 11.5, 11.5, 2.8)),
    'ID_VERTEX_MOVE_TO': combine(lambda c: vertex(c, 4, 12), lambda c: arrow(c, -math.pi / 4, 8, 4, 12, SKY, 2.8, 1.0, 2.5)),
    'ID_VERTEX_MOVE_TO_GPS': combine(lambda c: vertex(c, 4, 12), lambda c: arrow(c, -math.pi / 4, 6, 4, 12, SKY, 2.6, 1.0, 2.5),
                  lambda c: small(lambda s: satellite(s), c, 7.5, 0, 0.55)),
    'ID_SKETCH_ABSOLUTE': combine(lambda c: target(c, 8, 8, 5.0, SKY), lambda c: vertex(c, 8, 8)),
    'ID_SKETCH_GPS': combine(lambda c: target(c, 8, 8, 5.0, SKY), lambda c: vertex(c, 8, 8),
                  lambda c: small(lambda s: satellite(s), c, 7.5, 7.5, 0.5)),
    'ID_SKETCH_ANGLE_LENGTH': combine(lambda c: stroke(c, [(13.5, 13), (2, 13), (11, 3)], ALU[5], 1.4),
                  lambda c: c.fill(lambda x, y: abs(math.hypot(x - 2, y - 13) - 6) <= c.line_units(1.2) / 2 and
                                   y < 13 and math.atan2(13 - y, x - 2) < math.atan2(10, 9), solid(SCARLET[1]))),
    'ID_SKETCH_FINISH': check,
    'ID_FEATURE_INSERT_VERTEX': combine(lambda c: polyline_with(c, None), lambda c: plus(c, 8, 7, 3.2)),
    'ID_FEATURE_ADD_TO_TAIL': combine(lambda c: polyline_with(c, None), lambda c: plus(c, 12, 12, 3.2)),
    'ID_FEATURE_ADD_TO_HEAD': combine(lambda c: polyline_with(c, None), lambda c: plus(c, 4, 4, 3.2)),
    'ID_FEATURE_INSERT_AT_GPS': combine(lambda c: polyline_with(c, None), lambda c: small(lambda s: satellite(s), c, 7, 7.5, 0.55)),
    'ID_FEATURE_VERTEX_MOVING': combine(lambda c: four_arrows(c, False), lambda c: vertex(c, 8, 8)),
    'ID_FEATURE_SIZING': combine(lambda c: shape(c, rect(1.5, 5.5, 10.5, 14.5), (SKY[0], SKY[0], SKY[2])),
                  lambda c: arrow(c, -math.pi / 4, 8.5, 6, 10, CHAMELEON, 2.8, 1.0, 3.5)),
    'ID_FEATURE_MOVING': combine(lambda c: shape(c, rect(3, 3, 13, 13), (SKY[0], SKY[0], SKY[2])),
                  lambda c: four_arrows(c, False, ramp=CHAMELEON)),
}


def tango_or_draw(name):
    return tango(name)


# The pictures of configured buttons, in the order of their "$" names.
BUTTON_PICTURES = [
    tango('help-browser'),           # $question
    tango('dialog-warning'),         # $bex
    fish, pig,
    tango('face-smile'), tango('face-sad'),
    heart, lambda c: suit(c, 'diamond'), lambda c: suit(c, 'spade'), lambda c: suit(c, 'club'),
    tango('accessories-calculator'), tango('input-keyboard'), tango('go-home'),
]


def picture(draw, n):
    c = Canvas(n)
    draw(c)
    return c.px
