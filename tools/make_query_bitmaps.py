#!/usr/bin/env python3
"""Draws the pictures of the identify window and the Find dialog: the
result images (bitmap 333, twelve 16-pixel images, white transparent), the
four states (up, down, focused, disabled) of the Find dialog's six buttons,
20 x 18 pixels each, and the feature list's "Symbol" header image (image 15
of the field-type strip, bitmap 293, magenta transparent; the strip's other
images are kept as they stand), and that strip drawn again at twice the size
for a screen of 192 dots per inch (field_types_192.bmp, resource "293@192").
Labels use a 3x5 font (the one the command bars were once drawn with).

    python3 tools/make_query_bitmaps.py     (from the repository root)
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_bar_bitmaps import write_bmp  # noqa: E402
import make_layer_dialog_bitmaps as pictures  # noqa: E402

WHITE = (255, 255, 255)
MAGENTA = (255, 0, 255)

# The 3x5 letters the command bars once used, rows top to bottom as bits.
FONT = {
    'A': [2, 5, 7, 5, 5], 'B': [6, 5, 6, 5, 6], 'C': [3, 4, 4, 4, 3], 'D': [6, 5, 5, 5, 6],
    'E': [7, 4, 6, 4, 7], 'F': [7, 4, 6, 4, 4], 'G': [3, 4, 5, 5, 3], 'H': [5, 5, 7, 5, 5],
    'I': [7, 2, 2, 2, 7], 'J': [1, 1, 1, 5, 2], 'K': [5, 5, 6, 5, 5], 'L': [4, 4, 4, 4, 7],
    'M': [5, 7, 7, 5, 5], 'N': [6, 5, 5, 5, 5], 'O': [2, 5, 5, 5, 2], 'P': [6, 5, 6, 4, 4],
    'Q': [2, 5, 5, 6, 3], 'R': [6, 5, 6, 5, 5], 'S': [3, 4, 2, 1, 6], 'T': [7, 2, 2, 2, 2],
    'U': [5, 5, 5, 5, 7], 'V': [5, 5, 5, 5, 2], 'W': [5, 5, 7, 7, 5], 'X': [5, 5, 2, 5, 5],
    'Y': [5, 5, 2, 2, 2], 'Z': [7, 1, 2, 4, 7], '+': [0, 2, 7, 2, 0], '-': [0, 0, 7, 0, 0],
    '?': [6, 1, 2, 0, 2], '<': [1, 2, 4, 2, 1], '>': [4, 2, 1, 2, 4], '*': [5, 2, 7, 2, 5],
    '0': [7, 5, 5, 5, 7], '1': [2, 6, 2, 2, 7], '2': [6, 1, 2, 4, 7], '3': [6, 1, 2, 1, 6],
    '!': [2, 2, 2, 0, 2], '#': [5, 7, 5, 7, 5], '.': [0, 0, 0, 0, 2], '=': [0, 7, 0, 7, 0],
    '$': [3, 6, 2, 3, 6], '/': [1, 1, 2, 4, 4],
}


def blank(w, h, c):
    return [[c] * w for _ in range(h)]


def label(px, text, x0, y0, ink, scale=1):
    for i, ch in enumerate(text):
        rows = FONT[ch]
        for r in range(5):
            for c in range(3):
                if rows[r] & (4 >> c):
                    for dy in range(scale):
                        for dx in range(scale):
                            px[y0 + r * scale + dy][x0 + (4 * i + c) * scale + dx] = ink


def tile(text, colour):
    """A 16-pixel result image: a coloured square with a short label."""
    px = blank(16, 16, WHITE)
    for y in range(2, 14):
        for x in range(2, 14):
            px[y][x] = colour
    width = 4 * len(text) - 1
    label(px, text, (16 - width) // 2, 5, (255, 255, 255))
    return px


# Images by index: 1 coordinates, 2 value, 3 point, 4 line, 5 polygon,
# 6 other layer, 8 to 11 character, numeric, date and logical fields.
RESULTS = {
    1: ('XY', (20, 110, 170)), 2: ('=', (110, 110, 110)), 3: ('.', (200, 40, 40)),
    4: ('/', (40, 140, 60)), 5: ('#', (160, 100, 20)), 6: ('?', (90, 60, 150)),
    8: ('C', (40, 90, 200)), 9: ('N', (30, 150, 120)), 10: ('D', (190, 120, 20)),
    11: ('L', (150, 40, 140)),
}

# Button: (bitmaps up, down, focus, disabled; label; colour). The Edit
# button's pictures (190, 191, 286, 192) are the Layers dialog's properties
# button, drawn by make_layer_dialog_bitmaps.py.
BUTTONS = [
    ((354, 356, 355, 357), 'L', (90, 60, 150)),
    ((362, 363, 365, 364), 'F', (20, 110, 170)),
    ((366, 367, 369, 368), 'I', (40, 90, 200)),
    ((248, 249, 256, 250), 'G', (30, 150, 60)),
    ((358, 359, 361, 360), 'D', (110, 110, 110)),
]


def button(text, colour, state):
    """state: 0 up, 1 down, 2 focused, 3 disabled."""
    w, h = 20, 18
    face = (212, 208, 200)
    px = blank(w, h, face)
    light, dark = (255, 255, 255), (64, 64, 64)
    if state == 1:
        light, dark = dark, light
    for x in range(w):
        px[0][x] = light
        px[h - 1][x] = dark
    for y in range(h):
        px[y][0] = light
        px[y][w - 1] = dark
    ink = (128, 128, 128) if state == 3 else colour
    off = 1 if state == 1 else 0
    # The label at twice the font's size (6 x 10 pixels), centred.
    label(px, text, 7 + off, 4 + off, ink, 2)
    if state == 2:
        for x in range(2, w - 2, 2):
            px[2][x] = (0, 0, 0)
            px[h - 3][x] = (0, 0, 0)
        for y in range(2, h - 2, 2):
            px[y][2] = (0, 0, 0)
            px[y][w - 3] = (0, 0, 0)
    return px


def read_strip(path, w):
    """The 16-pixel images of a 24-bit bottom-up strip."""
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


def main():
    out = os.path.join('resources', 'bitmaps')
    images = [tile(*RESULTS[i]) if i in RESULTS else blank(16, 16, WHITE) for i in range(12)]
    write_bmp(os.path.join(out, 'identify_images.bmp'), images, 16, 16)
    for ids, text, colour in BUTTONS:
        for state, bitmap in enumerate(ids):
            write_bmp(os.path.join(out, 'find_%d.bmp' % bitmap), [button(text, colour, state)], 20, 18)
    strip_path = os.path.join(out, 'field_types.bmp')
    strip = read_strip(strip_path, 16)[:15]
    strip += [blank(16, 16, MAGENTA)] * (15 - len(strip))
    write_bmp(strip_path, strip + [symbol_header()], 16, 16)
    pictures.write_bmp(os.path.join(out, 'field_types_192.bmp'), field_types_192())


if __name__ == '__main__':
    main()
