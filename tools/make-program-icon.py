#!/usr/bin/env python3
"""Draws the program's icon (resource 107): a film strip over a timeline of
three clips and a playhead, on a rounded dark tile. Writes a 128-pixel RGBA
PNG with the standard library alone:

    tools/make-program-icon.py resources/png/107.png
"""
import struct
import sys
import zlib

SIZE = 128
# Each pixel is the mean of SAMPLES x SAMPLES points, so edges are smooth.
SAMPLES = 4

TILE = (38, 44, 56)
STRIP = (22, 24, 30)
HOLE = (232, 234, 238)
FRAME = (86, 150, 220)
CLIPS = [((92, 170, 240), 14, 70, 70), ((244, 160, 70), 46, 104, 86), ((120, 200, 120), 26, 90, 102)]
PLAYHEAD = (236, 72, 72)


def inside_rounded(x, y, left, top, right, bottom, radius):
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def color_at(x, y):
    """The colour of the point (x, y) in icon pixels, or None outside."""
    if not inside_rounded(x, y, 4, 4, 124, 124, 18):
        return None
    # The film strip: a dark band with holes along both edges and three
    # frames between them.
    if 16 <= y < 60:
        for hole_x in range(14, 114, 14):
            if inside_rounded(x, y, hole_x, 20, hole_x + 8, 27, 2) or inside_rounded(x, y, hole_x, 49, hole_x + 8, 56, 2):
                return HOLE
        for frame_x in (16, 48, 80):
            if inside_rounded(x, y, frame_x, 31, frame_x + 30, 45, 3):
                return FRAME
        return STRIP
    # The timeline: three clips on their layers and the playhead across.
    if 62 <= x < 66 and 64 <= y < 112:
        return PLAYHEAD
    for colour, left, right, top in CLIPS:
        if inside_rounded(x, y, left, top, right, top + 10, 3):
            return colour
    return TILE


def pixel(px, py):
    r = g = b = a = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            c = color_at(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
            if c is not None:
                r += c[0]
                g += c[1]
                b += c[2]
                a += 1
    if a == 0:
        return (0, 0, 0, 0)
    return (r // a, g // a, b // a, a * 255 // (SAMPLES * SAMPLES))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # no filter
        for x in range(SIZE):
            rows.extend(pixel(x, y))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as out:
        out.write(png)


if __name__ == "__main__":
    main()
