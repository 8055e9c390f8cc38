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
import re
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bar_icons  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

GREY = (192, 192, 192)

# The commands of the configuration's name table, in its order (toolbar 334).
NAME_TABLE = re.findall(r'^\s*\{(ID_\w+), u"\w*"\},$',
                        open(os.path.join(ROOT, 'shell', 'config', 'command_names.cpp')).read(), re.M)
assert len(NAME_TABLE) == 67

# Toolbar resources: id -> commands, named as resources/zres_commands.h and
# zres_query.h name them (0 a separator).
TOOLBARS = {
    128: ['ID_FILE_OPEN', 'ID_FILE_SAVE', 0, 'ID_FILE_ADDLAYER', 'ID_VIEW_LAYERS', 'ID_GPS_POSITIONWINDOW', 0, 'ID_TOOLS_MENU', 'ID_HELP'],
    129: ['ID_MODE_ZOOMIN', 'ID_MODE_ZOOMOUT', 'ID_MODE_PAN', 'ID_VIEW_ZOOMFULLEXTENT', 'ID_VIEW_ZOOMPREVIOUS', 0, 'ID_MODE_IDENTIFY', 'ID_MODE_MEASURE', 'ID_MODE_MEASURERADIAL', 'ID_MODE_FREEHANDMEASURE', 'ID_MODE_HYPERLINK', 'ID_MODE_GOTO', 'ID_MODE_ADVANCEDSELECT', 0, 'ID_VIEW_FIND', 'ID_FEATURE_CLEARSELECTED', 'ID_VIEW_REFRESH'],
    130: ['ID_MODE_SELECT', 'ID_MODE_VERTEXEDIT', 'ID_MODE_DRAWPOINT', 'ID_MODE_DRAWLINE', 'ID_MODE_DRAWPOLYLINE', 'ID_MODE_DRAWFREEHANDLINE', 'ID_MODE_DRAWRECTANGLE', 'ID_MODE_DRAWPOLYGON', 'ID_MODE_DRAWELLIPSE', 'ID_MODE_DRAWCIRCLE', 'ID_MODE_DRAWFREEHANDPOLYGON', 'ID_GPS_ADDPOINT', 'ID_GPS_VERTEX', 'ID_GPS_STREAM', 0, 'ID_FEATURE_PROPERTIES'],
    334: NAME_TABLE,
    272: ['ID_HELP', 'ID_APP_ABOUT'],
    278: ['ID_FILE_OPEN', 'ID_FILE_NEW', 'ID_FILE_SAVE', 'ID_FILE_SAVE_AS', 'ID_FILE_ADDLAYER', 'ID_FILE_NEWLAYER', 'ID_FILE_MAPPROPERTIES', 'ID_APP_EXIT'],
    280: ['ID_VIEW_ZOOMFULLEXTENT', 'ID_MENU_ZOOM_TO_LAYER', 'ID_VIEW_ZOOMTOSELECTED', 'ID_VIEW_FIXEDZOOMIN', 'ID_VIEW_FIXEDZOOMOUT', 'ID_GPS_CENTER'],
    281: ['ID_MODE_ZOOMIN', 'ID_MODE_ZOOMOUT', 'ID_MODE_PAN'],
    282: ['ID_TOOLS_OPTIONS', 'ID_TOOLS_SCRIPTEDITOR', 'ID_FILE_ADDSERVER', 'ID_TOOLS_MAPVAULT', 'ID_TOOLS_PANFRAME'],
    283: ['ID_MODE_DRAWPOINT', 'ID_MODE_DRAWLINE', 'ID_MODE_DRAWPOLYLINE', 'ID_MODE_DRAWFREEHANDLINE', 'ID_MODE_DRAWRECTANGLE', 'ID_MODE_DRAWPOLYGON', 'ID_MODE_DRAWELLIPSE', 'ID_MODE_DRAWCIRCLE', 'ID_MODE_DRAWFREEHANDPOLYGON'],
    284: ['ID_MODE_IDENTIFY', 'ID_MODE_MEASURE', 'ID_MODE_MEASURERADIAL', 'ID_MODE_FREEHANDMEASURE', 'ID_MODE_HYPERLINK', 'ID_MODE_GOTO', 'ID_MODE_ADVANCEDSELECT'],
    312: ['ID_GPS_ADDPOINT', 'ID_GPS_VERTEX', 'ID_GPS_STREAM'],
    313: ['ID_GPS_POSITIONWINDOW', 'ID_GPS_ENABLE', 'ID_GPS_TRACKLOG', 'ID_GPS_DEBUG', 'ID_GPS_CENTER'],
    314: ['ID_VIEW_FIND', 'ID_FEATURE_CENTER', 'ID_FEATURE_GOTO'],
    327: ['ID_FILE_ADDLAYER', 'ID_FILE_NEWLAYER', 'ID_FILE_ADDSERVER'],
    345: ['ID_VIEW_ZOOMPREVIOUS', 'ID_VIEW_ZOOMNEXT', 'ID_VIEW_CREATEBOOKMARK', 'ID_VIEW_MANAGEBOOKMARKS', 'ID_VIEW_SETMAPCOORDINATES', 'ID_VIEW_SETMAPSCALE'],
    346: ['ID_MODE_SELECT', 'ID_MODE_ADVANCEDSELECT', 'ID_GPS_SELECT', 'ID_FEATURE_CLEARSELECTED'],
    347: ['ID_VERTEX_MOVE_TO', 'ID_VERTEX_MOVE_TO_GPS', 'ID_VERTEX_DELETE'],
    348: ['ID_SKETCH_ABSOLUTE', 'ID_SKETCH_GPS', 'ID_SKETCH_ANGLE_LENGTH', 'ID_SKETCH_DELETE_LAST', 'ID_SKETCH_FINISH'],
    349: ['ID_FEATURE_INSERT_VERTEX', 'ID_FEATURE_INSERT_AT_GPS', 'ID_FEATURE_ADD_TO_HEAD', 'ID_FEATURE_ADD_TO_TAIL', 'ID_FEATURE_MOVING', 'ID_FEATURE_SIZING', 'ID_FEATURE_VERTEX_MOVING'],
    378: ['ID_FEATURE_ZOOMTO', 'ID_FEATURE_CENTER', 'ID_FEATURE_SELECT', 'ID_FEATURE_HYPERLINK'],
    384: ['ID_FEATURE_PROPERTIES', 'ID_FEATURE_DELETE', 'ID_FEATURE_CENTER', 'ID_FEATURE_GOTO'],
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
    write_toolbar_resources()


def write_toolbar_resources():
    """The toolbar resources as raw words, for resources/bars.rc; a bitmap
    named "<id>@192" is the same strip for a screen of 192 dots per inch.
    A quoted name never follows a quoted file name: the resource compiler
    would join the two texts."""
    with open(os.path.join(ROOT, 'resources', 'bars_toolbars.rc'), 'w') as f:
        f.write('// Written by tools/make_bar_bitmaps.py: the toolbar resources (raw 16-bit\n'
                '// words: version 1, image width, height, count, then the commands, named\n'
                '// as zres_commands.h and zres_query.h name them) and their bitmaps at 192\n'
                '// and 96 dots per inch.\n')
        for bar, ids in TOOLBARS.items():
            words = [1, 16, 16, len(ids)] + ids
            f.write('"%d@192" BITMAP "bitmaps/bar_%d_192.bmp"\n' % (bar, bar))
            f.write('%d BITMAP "bitmaps/bar_%d.bmp"\n' % (bar, bar))
            f.write('%d 241\nBEGIN\n    %s\nEND\n\n' % (bar, ', '.join(str(w) for w in words)))
        f.write('"339@192" BITMAP "bitmaps/bar_339_192.bmp"\n339 BITMAP "bitmaps/bar_339.bmp"\n'
                '240 BITMAP "bitmaps/bar_240.bmp"\n')

if __name__ == '__main__':
    main()
