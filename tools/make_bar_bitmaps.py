#!/usr/bin/env python3
"""Makes the command-bar pictures: one image per command at 16 pixels (96 dots
per inch) and at 32 pixels (192 dots per inch), strung together in the order
of each toolbar resource, plus the 13 pictures of configured buttons and the
band images. The pictures come from tools/bar_icons.py (Tango icons, public
domain, from the Debian package tango-icon-theme, and pictures drawn in their
style). Light grey (192,192,192) is transparent. Writes
resources/bitmaps/bar_<id>.bmp and bar_<id>_192.bmp and the toolbar resources
of resources/bars_toolbars.rc, which read their ids from the table below.

    python3 tools/make_bar_bitmaps.py             (from the repository root)
    python3 tools/make_bar_bitmaps.py --sheet x.png   also a sheet of every picture to look at
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bar_icons  # noqa: E402

GREY = (192, 192, 192)

NAME_TABLE = [57601, 57603, 1029, 1025, 1021, 1034, 57670, 1800, 1801, 1802, 1014, 1003, 1004,
              1810, 1811, 1813, 1814, 1028, 1031, 1026, 1820, 1822, 1823, 1825, 1826, 1827, 1828,
              1840, 1016, 1017, 1010, 1011, 1013, 1015, 1012, 1033, 1032, 1037, 1038, 1039, 57665,
              57604, 57600, 1000, 1073, 1018, 1019, 1020, 1074, 1027, 57664, 1005, 1006, 1007, 1008,
              1821, 1824, 1829, 1830, 1812, 1815, 1816, 1845, 1841, 1842, 1706, 1705]
assert len(NAME_TABLE) == 67

# Toolbar resources: id -> command ids (0 a separator).
TOOLBARS = {
    128: [57601, 57603, 0, 1029, 1025, 1021, 0, 1034, 57670],
    129: [1800, 1801, 1802, 1014, 1003, 0, 1810, 1811, 1812, 1813, 1814, 1815, 1816, 0, 1028, 1031, 1026],
    130: [1820, 1821, 1822, 1823, 1824, 1825, 1826, 1827, 1828, 1829, 1830, 1840, 1841, 1842, 0, 1016],
    334: NAME_TABLE,
    272: [57670, 57664],
    278: [57601, 57600, 57603, 57604, 1029, 1000, 1073, 57665],
    280: [1014, 1015, 1012, 1010, 1011, 1013],
    281: [1800, 1801, 1802],
    282: [1027, 1037, 1033, 1032, 1074],
    283: [1822, 1823, 1824, 1825, 1826, 1827, 1828, 1829, 1830],
    284: [1810, 1811, 1812, 1813, 1814, 1815, 1816],
    312: [1840, 1841, 1842],
    313: [1021, 1018, 1019, 1020, 1013],
    314: [1028, 1706, 1705],
    327: [1029, 1000, 1033],
    345: [1003, 1004, 1007, 1008, 1005, 1006],
    346: [1820, 1816, 1845, 1031],
    347: [1042, 1043, 1040],
    348: [1044, 1045, 1046, 1041, 1047],
    349: [1048, 1051, 1050, 1049, 1061, 1060, 1052],
    378: [1703, 1706, 1704, 1708],
    384: [1016, 1017, 1706, 1705],
}

def band_image(kind):
    px = [[GREY] * 7 for _ in range(7)]
    for y in range(7):
        for x in range(7):
            if kind == 0 and (x + y) % 3 == 0:
                px[y][x] = (96, 96, 96)
            if kind == 1 and x in (2, 4):
                px[y][x] = (96, 96, 96)
    return px


def write_bmp(path, images, w, h):
    total = w * len(images)
    row = (total * 3 + 3) & ~3
    data = bytearray()
    for y in range(h - 1, -1, -1):
        line = bytearray()
        for img in images:
            for x in range(w):
                r, g, b = img[y][x]
                line += bytes((b, g, r))
        line += b'\0' * (row - len(line))
        data += line
    header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, total, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def keyed(px):
    """RGBA rows to RGB with the transparent grey: a pixel more than half
    covered is laid over the button face (which the grey also is), the rest
    become the grey; a covered pixel that comes out grey is nudged off it."""
    out = []
    for row in px:
        line = []
        for r, g, b, a in row:
            if a < 0.5:
                line.append(GREY)
                continue
            rgb = tuple(int(round(c * a + f * (1 - a))) for c, f in zip((r, g, b), GREY))
            line.append(rgb if rgb != GREY else (192, 192, 193))
        out.append(line)
    return out


def png_bytes(px):
    h, w = len(px), len(px[0])
    raw = b''.join(b'\0' + bytes(v for p in row for v in p) for row in px)
    chunk = lambda k, d: struct.pack('>I', len(d)) + k + d + struct.pack('>I', zlib.crc32(k + d) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def write_sheet(path, pictures):
    """Every command's pictures side by side (16 and 32 pixels) on the face grey, to look at."""
    cols, cell = 8, 52
    rows = (len(pictures) + cols - 1) // cols
    px = [[GREY] * (cols * cell) for _ in range(rows * 36)]
    for k, (small, big) in enumerate(pictures):
        x0, y0 = (k % cols) * cell + 2, (k // cols) * 36 + 2
        for y in range(16):
            for x in range(16):
                px[y0 + y][x0 + x] = small[y][x]
        for y in range(32):
            for x in range(32):
                px[y0 + y][x0 + 18 + x] = big[y][x]
    with open(path, 'wb') as f:
        f.write(png_bytes(px))


def main():
    out = os.path.join('resources', 'bitmaps')
    os.makedirs(out, exist_ok=True)
    cache = {}

    def pictures(key, draw):
        if key not in cache:
            cache[key] = (keyed(bar_icons.picture(draw, 16)), keyed(bar_icons.picture(draw, 32)))
        return cache[key]

    for bar, ids in TOOLBARS.items():
        images = [pictures(i, bar_icons.PICTURES[i]) for i in ids if i]
        write_bmp(os.path.join(out, 'bar_%d.bmp' % bar), [p[0] for p in images], 16, 16)
        write_bmp(os.path.join(out, 'bar_%d_192.bmp' % bar), [p[1] for p in images], 32, 32)
    buttons = [pictures(('button', k), d) for k, d in enumerate(bar_icons.BUTTON_PICTURES)]
    write_bmp(os.path.join(out, 'bar_339.bmp'), [p[0] for p in buttons], 16, 16)
    write_bmp(os.path.join(out, 'bar_339_192.bmp'), [p[1] for p in buttons], 32, 32)
    write_bmp(os.path.join(out, 'bar_240.bmp'), [band_image(0), band_image(1)], 7, 7)
    if '--sheet' in sys.argv:
        write_sheet(sys.argv[sys.argv.index('--sheet') + 1], list(cache.values()))
    # The toolbar resources as raw words, for resources/bars.rc; a bitmap
    # named "<id>@192" is the same strip for a screen of 192 dots per inch.
    # A quoted name never follows a quoted file name: the resource compiler
    # would join the two texts.
    with open(os.path.join('resources', 'bars_toolbars.rc'), 'w') as f:
        f.write('// Written by tools/make_bar_bitmaps.py: the toolbar resources (raw 16-bit\n'
                '// words: version 1, image width, height, count, command ids) and their\n'
                '// bitmaps at 192 and 96 dots per inch.\n')
        for bar, ids in TOOLBARS.items():
            words = [1, 16, 16, len(ids)] + ids
            f.write('"%d@192" BITMAP "bitmaps/bar_%d_192.bmp"\n' % (bar, bar))
            f.write('%d BITMAP "bitmaps/bar_%d.bmp"\n' % (bar, bar))
            f.write('%d 241\nBEGIN\n    %s\nEND\n\n' % (bar, ', '.join(str(w) for w in words)))
        f.write('"339@192" BITMAP "bitmaps/bar_339_192.bmp"\n339 BITMAP "bitmaps/bar_339.bmp"\n'
                '240 BITMAP "bitmaps/bar_240.bmp"\n')


if __name__ == '__main__':
    main()
