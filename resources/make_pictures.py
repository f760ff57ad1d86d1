#!/usr/bin/env python3
"""Writes the button pictures and the program icon of the main window, and
the program's icon for the desktop's menu at each size it is installed in.

The pictures are drawn below as character grids, one character a pixel, and
written as palette bitmaps with nothing but the standard library, so the
committed files can be regenerated anywhere: python3 make_pictures.py
The desktop icons are drawn from the same design as the 32-pixel window icon,
described as shapes rather than pixels so that each size is drawn afresh
instead of blown up; they go to dist/linux/icons/NxN/apps/pavix.png.
python3 make_pictures.py --check draws everything afresh in a temporary
folder and fails when a committed picture differs (a CTest test).
"""

import filecmp
import math
import os
import struct
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The sixteen colours of the classic 4-bit palette, in their usual order.
VGA16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, MAROON, OLIVE, TEAL, SILVER, GREY, RED, WHITE = 0, 1, 3, 6, 7, 8, 9, 15


def palette256():
    # The sixteen first, then a 6x6x6 colour cube and a grey ramp.
    colours = list(VGA16)
    steps = (0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF)
    colours += [(r, g, b) for r in steps for g in steps for b in steps]
    colours += [(8 + 10 * i,) * 3 for i in range(256 - len(colours))]
    return colours


def pack_rows(grid, legend, bits):
    """Pixel rows of a DIB: bottom row first, each row padded to 4 bytes."""
    rows = []
    for line in reversed(grid):
        indices = [legend[c] for c in line]
        if bits == 8:
            data = bytes(indices)
        elif bits == 4:
            if len(indices) % 2:
                indices.append(0)
            data = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, len(indices), 2))
        else:
            raise ValueError(bits)
        rows.append(data + b'\0' * (-len(data) % 4))
    return b''.join(rows)


def pack_mask(grid, transparent):
    """1-bit AND mask of an icon: 1 where the pixel is transparent."""
    rows = []
    for line in reversed(grid):
        value = 0
        for c in line:
            value = (value << 1) | (1 if c in transparent else 0)
        width = len(line)
        padded = (width + 31) // 32 * 32
        value <<= padded - width
        rows.append(value.to_bytes(padded // 8, 'big'))
    return b''.join(rows)


def info_header(width, height, bits, colours, image_size):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, image_size, 0, 0,
                       colours, 0)


def palette_bytes(colours):
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in colours)


def check(grid, width, height):
    assert len(grid) == height, (len(grid), height)
    for line in grid:
        assert len(line) == width, (line, width)


def write_bmp(name, grid, legend, bits):
    height, width = len(grid), len(grid[0])
    check(grid, width, height)
    colours = palette256() if bits == 8 else VGA16
    pixels = pack_rows(grid, legend, bits)
    header = info_header(width, height, bits, len(colours), len(pixels))
    offset = 14 + len(header) + 4 * len(colours)
    data = header + palette_bytes(colours) + pixels
    with open(name, 'wb') as f:
        f.write(struct.pack('<2sIHHI', b'BM', 14 + len(data), 0, 0, offset) + data)


def write_ico(name, grid, legend, transparent):
    height, width = len(grid), len(grid[0])
    check(grid, width, height)
    xor = pack_rows(grid, legend, 4)
    mask = pack_mask(grid, transparent)
    # An icon's header counts the height of the colour and the mask images.
    dib = info_header(width, 2 * height, 4, 16, len(xor) + len(mask)) + palette_bytes(VGA16) + xor + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', width, height, 16, 0, 1, 4, len(dib), 6 + 16)
    with open(name, 'wb') as f:
        f.write(directory + entry + dib)


# Picture 1: a diskette, 16 x 15. '.' background, 's' label and shutter: both
# silver, so that they are transparent on the button as well.
SAVE = [
    '.KKKKKKKKKKKKK..',
    '.KOKssssssssKOK.',
    '.KOKssssssssKOK.',
    '.KOKssssssssKOK.',
    '.KOKssssssssKOK.',
    '.KOKssssssssKOK.',
    '.KOKKKKKKKKKKOK.',
    '.KOOOOOOOOOOOOK.',
    '.KOOOOOOOOOOOOK.',
    '.KOOKKKKKKKKOOK.',
    '.KOOKssKKssKOOK.',
    '.KOOKssKKssKOOK.',
    '.KOOKssKKssKOOK.',
    '.KOOKssssssKOOK.',
    '.KKKKKKKKKKKKKK.',
]

# Picture 2: an arrow pointing up, 16 x 16; picture 3 is its mirror image.
UP = [
    '................',
    '.......KK.......',
    '......KTTK......',
    '.....KTTTTK.....',
    '....KTTTTTTK....',
    '...KTTTTTTTTK...',
    '..KTTTTTTTTTTK..',
    '.KKKKKTTTTKKKKK.',
    '.....KTTTTK.....',
    '.....KTTTTK.....',
    '.....KTTTTK.....',
    '.....KTTTTK.....',
    '.....KTTTTK.....',
    '.....KTTTTK.....',
    '.....KKKKKK.....',
    '................',
]
DOWN = list(reversed(UP))

# Picture 4: a red desk telephone, 32 x 32, with its key pad and its cord.
PHONE = [
    '................................',
    '................................',
    '................................',
    '.........KKKKKKKKKKKKKKKKKK.....',
    '.......KKRRRRRRRRRRRRRRRRRRKK...',
    '......KRRRRRRRRRRRRRRRRRRRRRRK..',
    '.....KRRRRRRKKKKKKKKKKKKRRRRRRK.',
    '.....KRRRRRK............KRRRRRK.',
    '.....KrrrrrK............KrrrrrK.',
    '.....KKKKKKK............KKKKKKK.',
    '...rr......KKKKKKKKKKKKKK.......',
    '..r..r....KRRRRRRRRRRRRRRK......',
    '...rr....KRRRRRRRRRRRRRRRRK.....',
    '..r..r..KRRRRRRRRRRRRRRRRRRK....',
    '...rr..KRRRRRRRRRRRRRRRRRRRRK...',
    '..r..r.KRRRRKKKKKKKKKKKKKRRRK...',
    '...rr..KRRRRKWWWKWWWKWWWKRRRK...',
    '..r..r.KRRRRKWWWKWWWKWWWKRRRK...',
    '...rr..KRRRRKKKKKKKKKKKKKRRRK...',
    '..r..r.KRRRRKWWWKWWWKWWWKRRRK...',
    '...rr..KRRRRKWWWKWWWKWWWKRRRK...',
    '..r..r.KRRRRKKKKKKKKKKKKKRRRK...',
    '...rr..KRRRRKWWWKWWWKWWWKRRRK...',
    '..r..r.KRRRRKWWWKWWWKWWWKRRRK...',
    '...rr..KRRRRKKKKKKKKKKKKKRRRK...',
    '.....rrKRRRRRRRRRRRRRRRRRRRRK...',
    '.......KrrrrrrrrrrrrrrrrrrrrK...',
    '.......KKKKKKKKKKKKKKKKKKKKKK...',
    '................................',
    '................................',
    '................................',
    '................................',
]


# The desktop icon: picture 4 as shapes on its 32-unit grid, one unit a pixel
# of the window icon (x to the right, y down, a pixel covering [c, c+1]). Each
# shape is a signed distance: negative inside, in units.

def box(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return distance


def polygon(points):
    def distance(x, y):
        best = float('inf')
        sign = 1.0
        for i, (ax, ay) in enumerate(points):
            bx, by = points[i - 1]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = max(0.0, min(1.0, (wx * ex + wy * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(wx - ex * t, wy - ey * t))
            # Winding test: crossing edges flip the sign.
            if (ay <= y < by or by <= y < ay) and x < ax + (y - ay) * ex / ey:
                sign = -sign
        return sign * best
    return distance


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def ring(cx, cy, rx, ry, width):
    """An ellipse's outline, width units wide (a good enough distance)."""
    def distance(x, y):
        k = math.hypot((x - cx) / rx, (y - cy) / ry)
        return abs(k - 1.0) * min(rx, ry) - width / 2
    return distance


def segment(ax, ay, bx, by, width):
    def distance(x, y):
        ex, ey = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)))
        return math.hypot(x - ax - ex * t, y - ay - ey * t) - width / 2
    return distance


ICON_RED = VGA16[RED]
ICON_SHADE = VGA16[MAROON]
ICON_LINE = VGA16[BLACK]
ICON_KEY = VGA16[WHITE]


def phone_layers(line):
    """The telephone as (shape, colour) layers, painted in order. line is the
    width of the outlines in units: one unit at 32 pixels, and never less
    than a pixel nor more than a thin stroke at the larger sizes."""
    # The handset: a bar with rounded ends over the two ear pieces, the
    # bottom unit of each shaded.
    handset = minus(box(5, 3, 31, 10, 2.5), box(12, 6, 24, 11))
    # The body: narrower at the top, where the handset rests.
    body = polygon([(11, 10), (25, 10), (29, 14), (29, 28), (7, 28), (7, 14)])
    layers = [
        (handset, ICON_LINE),
        (lambda x, y: handset(x, y) + line, lambda x, y: ICON_SHADE if y > 9 - line else ICON_RED),
        (body, ICON_LINE),
        (lambda x, y: body(x, y) + line, lambda x, y: ICON_SHADE if y > 28 - 2 * line else ICON_RED),
        (box(12, 15, 25, 25), ICON_LINE),
    ]
    # The key pad: three by three white keys, a unit of frame between them.
    for row in range(3):
        for column in range(3):
            x0, y0 = 12 + 4 * column, 15 + 3 * row
            layers.append((box(x0 + line, y0 + line, x0 + 4, y0 + 3), ICON_KEY))
    # The curled cord on the left: seven loops down the side, then into the
    # body.
    for loop in range(7):
        layers.append((ring(4, 11.5 + 2 * loop, 1.5, 1.0, line), ICON_SHADE))
    layers.append((segment(4.5, 24.7, 7.5, 25.5, line), ICON_SHADE))
    return layers


# At 16 pixels a unit is half a pixel, too fine for the outlines, the cord and
# the key pad: that size is drawn by hand from the same design, pixel by pixel
# like picture 4, the window between the handset and the body left out.
PHONE_16 = [
    '................',
    '...KKKKKKKKKKKK.',
    '..KRRRRRRRRRRRRK',
    '..KRRKKKKKKKKRRK',
    '..KrrK......KrrK',
    '..KKKKKKKKKKKKKK',
    '.r...KRRRRRRK...',
    'r.r.KRRRRRRRRK..',
    '.r.KRRKKKKKKKRK.',
    'r.rKRRKWKWKWKRK.',
    '.r.KRRKKKKKKKRK.',
    'r.rKRRKWKWKWKRK.',
    '.r.KRRKKKKKKKRK.',
    'r.rKRRKWKWKWKRK.',
    '.rrKrrKKKKKKKrK.',
    '...KKKKKKKKKKKK.',
]


def colour_of(paint, x, y):
    return paint(x, y) if callable(paint) else paint


def draw_icon(size):
    """RGBA rows of the telephone at size x size pixels, edges smoothed by
    each pixel's coverage of the shapes."""
    if size == len(PHONE_16):
        check(PHONE_16, size, size)
        legend = {'K': ICON_LINE, 'R': ICON_RED, 'r': ICON_SHADE, 'W': ICON_KEY}
        return [b''.join(bytes(legend[c]) + b'\xff' if c in legend else bytes(4) for c in line)
                for line in PHONE_16]
    scale = size / 32
    line = max(1.0, size / 64) / scale
    layers = phone_layers(line)
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            x, y = (px + 0.5) / scale, (py + 0.5) / scale
            r = g = b = a = 0.0
            for shape, paint in layers:
                # Coverage from the distance at the pixel's centre, in pixels.
                cover = min(1.0, max(0.0, 0.5 - shape(x, y) * scale))
                if cover == 0.0:
                    continue
                cr, cg, cb = colour_of(paint, x, y)
                # Paint over what is there (premultiplied).
                r = cr * cover + r * (1 - cover)
                g = cg * cover + g * (1 - cover)
                b = cb * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    height, width = len(rows), len(rows[0]) // 4
    raw = b''.join(b'\0' + row for row in rows)
    header = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw, 9))
                + chunk(b'IEND', b''))


ICON_SIZES = (16, 32, 48, 64, 128, 256)


def write_all(root):
    """Writes every picture under root, laid out as in the repository, and
    returns their paths relative to root."""
    def at(*parts):
        path = os.path.join(root, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        written.append(os.path.join(*parts))
        return path
    written = []
    write_bmp(at('resources', 'save.bmp'), SAVE, {'.': SILVER, 's': SILVER, 'K': BLACK, 'O': OLIVE}, 8)
    arrow = {'.': SILVER, 'K': BLACK, 'T': TEAL}
    write_bmp(at('resources', 'up.bmp'), UP, arrow, 4)
    write_bmp(at('resources', 'down.bmp'), DOWN, arrow, 4)
    write_ico(at('resources', 'pavix.ico'), PHONE,
              {'.': BLACK, 'K': BLACK, 'R': RED, 'r': MAROON, 'W': WHITE}, {'.'})
    for size in ICON_SIZES:
        write_png(at('dist', 'linux', 'icons', f'{size}x{size}', 'apps', 'pavix.png'), draw_icon(size))
    return written


def main():
    root = os.path.dirname(HERE)
    if sys.argv[1:] != ['--check']:
        write_all(root)
        return 0
    with tempfile.TemporaryDirectory() as fresh:
        stale = [name for name in write_all(fresh)
                 if not os.path.exists(os.path.join(root, name))
                 or not filecmp.cmp(os.path.join(fresh, name), os.path.join(root, name), shallow=False)]
    for name in stale:
        print(f'{name} is not what make_pictures.py draws: run python3 resources/make_pictures.py')
    return 1 if stale else 0


if __name__ == '__main__':
    sys.exit(main())
