#!/usr/bin/env python3
"""Draws the installer's icon (16, 32 and 48 pixels, 32-bit colour) and writes it as an .ico."""
import struct
import sys


def pixel(x, y, size):
    # A blue box with a white downward arrow: an installer that fetches what it installs.
    border = max(1, size // 16)
    if x < border or y < border or x >= size - border or y >= size - border:
        return (0x20, 0x40, 0x80, 0xFF)
    cx = size / 2
    shaft = size / 8
    head_top = size * 0.5
    if head_top > y >= size * 0.18 and abs(x + 0.5 - cx) <= shaft:
        return (0xFF, 0xFF, 0xFF, 0xFF)
    if size * 0.82 >= y >= head_top and abs(x + 0.5 - cx) <= (size * 0.82 - y) * 0.9:
        return (0xFF, 0xFF, 0xFF, 0xFF)
    return (0x30, 0x70, 0xC8, 0xFF)


def image(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(size - 1, -1, -1):  # bottom-up
        row = b""
        for x in range(size):
            r, g, b, a = pixel(x, y, size)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + b"".join(rows) + mask


def main(path):
    sizes = (16, 32, 48)
    images = [image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
