#!/usr/bin/env python3
"""Draws the application icon: a contour map of two hills by a bay, in 24-bit colour.

Writes quorlin2.png and quorlin2.ico (one 32 x 32 24-bit image) beside this script, and the
same map drawn again at the desktop's larger sizes as quorlin2-48.png, -64, -128 and -256 (the
hicolor theme's sizes; the contours and the frame keep their share of the picture). The output
is the same on every run, so the committed files can be checked by running it again:
    python3 app/resources/make_icon.py && git diff --exit-code app/resources
Only the Python standard library is used.
"""

import math
import os
import struct
import zlib

SIZE = 32

# hypsometric tints from the shore upwards, then the contour colour and the sea
TINTS = [(120, 176, 92), (168, 196, 104), (214, 206, 128), (206, 164, 96), (176, 116, 72),
         (236, 232, 224)]
CONTOUR = (92, 56, 32)
SEA = (64, 132, 200)
FRAME = (40, 40, 40)


def height(x, y):
    """Terrain height at pixel centre (x, y): two hills, sloping down to the south-west."""
    h = 1.0 * math.exp(-((x - 19.5) ** 2 + (y - 12.0) ** 2) / 60.0)
    h += 0.7 * math.exp(-((x - 9.0) ** 2 + (y - 21.0) ** 2) / 40.0)
    h += 0.18 * (x + (31 - y)) / 62.0
    return h


def band(h):
    return int(math.floor(h / 0.24))


# the sizes drawn besides SIZE, for the desktop's icon theme
LARGER = (48, 64, 128, 256)


def pixel(x, y, size=SIZE):
    # the map is laid out on a grid of SIZE cells; a larger icon has `scale` pixels per cell
    scale = size / SIZE
    frame = max(1, round(scale))
    if x < frame or y < frame or x >= size - frame or y >= size - frame:
        return FRAME
    h = height((x + 0.5) / scale, (y + 0.5) / scale)
    if h < 0.12:
        return SEA
    b = band(h)
    # a contour where a neighbour one cell away lies in a lower band
    for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
        n = height((x + 0.5) / scale + dx, (y + 0.5) / scale + dy)
        if n >= 0.12 and band(n) < b:
            return CONTOUR
    return TINTS[min(b, len(TINTS) - 1)]


def rows(size=SIZE):
    return [[pixel(x, y, size) for x in range(size)] for y in range(size)]


def png(image):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in image)
    header = struct.pack(">IIBBBBB", len(image[0]), len(image), 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(image):
    # the colour rows bottom-up in BGR order, then an all-clear AND mask (each row 4 bytes)
    colour = b"".join(bytes(c for p in row for c in (p[2], p[1], p[0])) for row in reversed(image))
    mask = b"\x00" * (4 * SIZE)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 24, 0, len(colour) + len(mask), 0, 0, 0, 0)
    bitmap = info + colour + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24, len(bitmap), 6 + 16)
    return directory + entry + bitmap


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    image = rows()
    with open(os.path.join(here, "quorlin2.png"), "wb") as f:
        f.write(png(image))
    with open(os.path.join(here, "quorlin2.ico"), "wb") as f:
        f.write(ico(image))
    for size in LARGER:
        with open(os.path.join(here, "quorlin2-%d.png" % size), "wb") as f:
            f.write(png(rows(size)))


if __name__ == "__main__":
    main()
