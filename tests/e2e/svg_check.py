#!/usr/bin/env python3
"""Checks kvirl-record's SVG of a frame against its PNG of the same frame.

    svg_check.py FRAME.svg FRAME.png [--expect erase|clipped|points]

The SVG is read with a real XML parser; its lines are drawn back in order
onto 640 x 350 colour indices by a plain Bresenham line (both ends
included, the tie stepping diagonally, from the left end when x is the
major axis and from the top end otherwise) and its points as single
pixels; the result must equal the PNG's pixels exactly. Every stroke and
fill must be a colour of the palette, the PNG's palette must be the EGA's,
and colour 0 must carry the class "erase". --expect asks that the frame
holds what its fixture is there to catch. Prints one line and exits 1 on
the first difference.
"""
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

W, H = 640, 350
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
COLOUR = {'#%06X' % rgb: i for i, rgb in enumerate(PALETTE)}
NS = '{http://www.w3.org/2000/svg}'


def fail(message):
    print('svg_check: %s: %s' % (sys.argv[1], message))
    sys.exit(1)


def read_png(path):
    """The 8-bit palette PNG's indices, row by row, and its palette."""
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('not a PNG')
    pos, idat, palette = 8, b'', None
    width = height = None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour_type = struct.unpack('>IIBB', body[:10])
            if (depth, colour_type) != (8, 3):
                fail('the PNG is not an 8-bit palette image')
        elif kind == b'PLTE':
            palette = [int.from_bytes(body[i:i + 3], 'big') for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    rows, prior = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            a = row[x - 1] if x else 0
            b = prior[x]
            c = prior[x - 1] if x else 0
            if kind == 1: row[x] = (row[x] + a) & 255
            elif kind == 2: row[x] = (row[x] + b) & 255
            elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prior = row
    return width, height, rows, palette


def line_pixels(x1, y1, x2, y2):
    adx, ady = abs(x2 - x1), abs(y2 - y1)
    if adx > ady:
        if x2 < x1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        step = 1 if y2 > y1 else -1
        e, y = 2 * ady - adx, y1
        for x in range(x1, x2 + 1):
            yield x, y
            if e >= 0:
                y += step
                e += 2 * (ady - adx)
            else:
                e += 2 * ady
    else:
        if y2 < y1:
            x1, y1, x2, y2 = x2, y2, x1, y1
        step = 1 if x2 > x1 else -1
        e, x = 2 * adx - ady, x1
        for y in range(y1, y2 + 1):
            yield x, y
            if e >= 0:
                x += step
                e += 2 * (adx - ady)
            else:
                e += 2 * adx


def centre(text):
    value = float(text)
    if value * 2 != int(value * 2) or value == int(value):
        fail('%s is not a pixel centre' % text)
    return int(value)


def colour_of(element, attribute):
    text = element.get(attribute)
    if text not in COLOUR:
        fail('%s %r is not a colour of the palette' % (attribute, text))
    index = COLOUR[text]
    erase = 'erase' in (element.get('class') or '').split()
    if erase != (index == 0):
        fail('colour %d drawn %s the class "erase"' % (index, 'with' if erase else 'without'))
    return index


def main():
    svg, png = sys.argv[1], sys.argv[2]
    expect = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == '--expect' else None
    root = ET.parse(svg).getroot()
    if root.tag != NS + 'svg' or root.get('preserveAspectRatio') != 'none':
        fail('not an SVG shown with preserveAspectRatio="none"')
    width, height, rows, palette = read_png(png)
    if (width, height) != (W, H) or palette != PALETTE:
        fail('the PNG is not the 640 x 350 frame in the EGA palette')
    page = [bytearray(W) for _ in range(H)]
    lines = points = erased = edge = 0
    group = root.find(NS + 'g')
    if group is None or group.get('stroke-linecap') != 'square' or group.get('stroke-width') != '1':
        fail('no group of lines with square caps and width 1')
    for element in group:
        if element.tag == NS + 'line':
            colour = colour_of(element, 'stroke')
            x1, y1, x2, y2 = (centre(element.get(a)) for a in ('x1', 'y1', 'x2', 'y2'))
            for x, y in line_pixels(x1, y1, x2, y2):
                page[y][x] = colour
            lines += 1
            edge += any(v in (0, W - 1) for v in (x1, x2)) or any(v in (0, H - 1) for v in (y1, y2))
        elif element.tag == NS + 'rect' and 'point' in element.get('class', '').split():
            colour = colour_of(element, 'fill')
            if element.get('stroke') != element.get('fill') or (element.get('width'), element.get('height')) != ('1', '1'):
                fail('a point that is not a 1 x 1 square of one colour')
            page[int(element.get('y'))][int(element.get('x'))] = colour
            points += 1
        else:
            fail('unexpected element %s' % element.tag)
        erased += colour == 0
    for y in range(H):
        if page[y] != rows[y]:
            x = next(i for i in range(W) if page[y][i] != rows[y][i])
            fail('pixel (%d, %d) drawn back is %d, the PNG has %d' % (x, y, page[y][x], rows[y][x]))
    if expect == 'erase' and erased < 2:
        fail('no elements in colour 0')
    if expect == 'clipped' and edge == 0:
        fail('no line ends on the edge of the page')
    if expect == 'points' and (lines or points == 0):
        fail('not points alone')
    if lines + points == 0:
        fail('nothing drawn')


main()
