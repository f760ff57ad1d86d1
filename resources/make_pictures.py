#!/usr/bin/env python3
"""Writes the button pictures and the program icon of the main window.

The pictures are drawn below as character grids, one character a pixel, and
written as palette bitmaps with nothing but the standard library, so the
committed files can be regenerated anywhere: python3 make_pictures.py
"""

import os
import struct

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
    with open(os.path.join(HERE, name), 'wb') as f:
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
    with open(os.path.join(HERE, name), 'wb') as f:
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


def main():
    write_bmp('save.bmp', SAVE, {'.': SILVER, 's': SILVER, 'K': BLACK, 'O': OLIVE}, 8)
    arrow = {'.': SILVER, 'K': BLACK, 'T': TEAL}
    write_bmp('up.bmp', UP, arrow, 4)
    write_bmp('down.bmp', DOWN, arrow, 4)
    write_ico('pavix.ico', PHONE,
              {'.': BLACK, 'K': BLACK, 'R': RED, 'r': MAROON, 'W': WHITE}, {'.'})


if __name__ == '__main__':
    main()
