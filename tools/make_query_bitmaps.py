#!/usr/bin/env python3
"""Draws the pictures of the identify window and the Find dialog's list: the
result images (bitmap 333, twelve 16-pixel images, white transparent) at 96
dots per inch and again at twice the size for a screen of 192 dots per inch
(identify_images_192.bmp, resource "333@192"), the feature list's "Symbol"
header image (image 15 of the field-type strip, bitmap 293, magenta
transparent; the strip's other images are kept as they stand), and that
strip drawn again at twice the size (field_types_192.bmp, resource
"293@192"). The result images of layers and coordinates are the command
pictures' kind (tools/bar_icons.py); those of the field types are the
field-type strip's. The buttons of both windows are drawn by
tools/make_layer_dialog_bitmaps.py.

    python3 tools/make_query_bitmaps.py     (from the repository root)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bar_bitmaps import write_bmp  # noqa: E402
import bar_icons as B  # noqa: E402
import make_layer_dialog_bitmaps as pictures  # noqa: E402

WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)


def blank(w, h, c):
    return [[c] * w for _ in range(h)]


def on_white(draw, n):
    """A command picture on the white that is the list's mask colour: a
    pixel a quarter covered or more is laid over white (and kept off pure
    white, which would show through), the rest stay white."""
    out = []
    for row in B.picture(draw, n):
        line = []
        for r, g, b, a in row:
            if a < 0.25:
                line.append(WHITE)
                continue
            rgb = tuple(int(round(v * a + 255 * (1 - a))) for v in (r, g, b))
            line.append(rgb if rgb != WHITE else (254, 254, 254))
        out.append(line)
    return out


def value(c):
    """A plain value: a grey bullet."""
    B.ellipse(c, 8, 8, 2.6, 2.6, (B.ALU[2], B.ALU[3], B.ALU[4]))


# Images by index: 1 coordinates, 2 value, 3 point, 4 line, 5 polygon,
# 6 other layer; 8 to 11 the character, numeric, date and logical fields
# (images 0 to 3 of the field-type strip).
RESULTS = {
    1: lambda c: B.target(c, 8, 8, 5.0, B.SKY), 2: value, 3: B.capture('point'), 4: B.capture('polyline'),
    5: B.capture('polygon'), 6: lambda c: B.layers(c, 2.0),
}
FIELD_IMAGES = {8: 0, 9: 1, 10: 2, 11: 3}


def read_strip(path, w):
    """The w-pixel images of a 24-bit bottom-up strip."""
    with open(path, 'rb') as f:
        data = f.read()
    offset = struct.unpack_from('<I', data, 10)[0]
    width, height = struct.unpack_from('<ii', data, 18)
    row = (width * 3 + 3) & ~3
    images = []
    for i in range(width // w):
        px = blank(w, height, MAGENTA)
        for y in range(height):
            line = offset + (height - 1 - y) * row
            for x in range(w):
                b, g, r = data[line + 3 * (i * w + x):line + 3 * (i * w + x) + 3]
                px[y][x] = (r, g, b)
        images.append(px)
    return images


def symbol_header():
    """The "Symbol" column: a point, a line and an area, as a legend shows
    them."""
    px = blank(16, 16, MAGENTA)
    for y in range(8, 14):
        for x in range(8, 14):
            px[y][x] = (160, 100, 20) if 8 < x < 13 and 8 < y < 13 else (0, 0, 0)
    for y in range(2, 6):
        for x in range(2, 6):
            if (x, y) not in ((2, 2), (5, 2), (2, 5), (5, 5)):
                px[y][x] = (200, 40, 40)
    for i in range(6):
        px[13 - i][1 + i] = (20, 110, 170)
        px[13 - i][2 + i] = (20, 110, 170)
    return px


def field_types_192():
    """The field-type strip at 192 dots per inch, drawn on the finer pixels
    from the shapes of the 96-dpi images: framed boxes with the letters of
    the character, numeric, date and logical types (0-3), plain boxes (4-9),
    a point (10), a line (11), an area (12) and the "Symbol" header (15)."""
    cv = pictures.Canvas(16 * 16, 16, MAGENTA, 2)
    letters = {
        0: ((0, 0, 160), [[(9, 5), (8, 4), (6, 4), (5, 5), (5, 9), (6, 10), (8, 10), (9, 9)]]),
        1: ((160, 0, 0), [[(5, 10), (5, 4)], [(5, 5), (9, 9)], [(9, 4), (9, 10)]]),
        2: ((0, 120, 0), [[(5, 4), (8, 4), (9, 5), (9, 9), (8, 10), (5, 10), (5, 4)]]),
        3: ((120, 0, 120), [[(5, 4), (5, 10), (9, 10)]]),
    }
    for i in range(10):
        ox = 16 * i
        edge, inside = ((64, 64, 64), WHITE) if i < 4 else ((96, 96, 96), (192, 192, 192))
        cv.rect(ox + 2, 2, ox + 14, 14, inside)
        cv.frame(ox + 2, 2, ox + 14, 14, edge)
        if i in letters:
            ink, strokes = letters[i]
            for points in strokes:
                for a, b in zip(points, points[1:]):
                    cv.line(ox + a[0], a[1], ox + b[0], b[1], ink)
    for x, y, u, v in cv.samples():
        if 160 <= u < 176 and (u - 167.5) ** 2 + (v - 7.5) ** 2 <= 9:
            cv.dev(x, y, (0, 128, 0))
    for t in (0, 0.5, 1):
        cv.line(176 + 1 + t, 13, 176 + 12 + t, 2, (0, 0, 192))
    cv.polygon([(192 + 7.5, 2.6), (192 + 15, 13.5), (192, 13.5)], (192, 128, 0), None)
    ox = 240
    cv.rect(ox + 8, 8, ox + 14, 14, (0, 0, 0))
    cv.rect(ox + 9, 9, ox + 13, 13, (160, 100, 20))
    for x, y, u, v in cv.samples():
        if ox + 1.5 <= u <= ox + 5.5 and 1.5 <= v <= 5.5 and (u - ox - 3.5) ** 2 + (v - 3.5) ** 2 <= 4.6:
            cv.dev(x, y, (200, 40, 40))
    for t in (0, 0.5, 1):
        cv.line(ox + 1 + t, 13, ox + 6 + t, 8, (20, 110, 170))
    return cv


def result_images(s):
    """The twelve result images at s device pixels a unit (1 or 2)."""
    n = 16 * s
    suffix = '' if s == 1 else '_192'
    types = read_strip(os.path.join('resources', 'bitmaps', 'field_types%s.bmp' % suffix), n)
    images = []
    for i in range(12):
        if i in RESULTS:
            images.append(on_white(RESULTS[i], n))
        elif i in FIELD_IMAGES:
            # The strip's magenta is the field types' mask; white is this one's.
            images.append([[WHITE if p == MAGENTA else p for p in row] for row in types[FIELD_IMAGES[i]]])
        else:
            images.append(blank(n, n, WHITE))
    return images


def main():
    out = os.path.join('resources', 'bitmaps')
    strip_path = os.path.join(out, 'field_types.bmp')
    strip = read_strip(strip_path, 16)[:15]
    strip += [blank(16, 16, MAGENTA)] * (15 - len(strip))
    write_bmp(strip_path, strip + [symbol_header()], 16, 16)
    pictures.write_bmp(os.path.join(out, 'field_types_192.bmp'), field_types_192())
    write_bmp(os.path.join(out, 'identify_images.bmp'), result_images(1), 16, 16)
    write_bmp(os.path.join(out, 'identify_images_192.bmp'), result_images(2), 32, 32)


if __name__ == '__main__':
    main()
