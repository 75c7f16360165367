#!/usr/bin/env python3
"""Writes a small .ico (one 16x16 32-bit image: a blue square with a white
cross) to the path given, for the PE fixture and the icon tests."""
import struct
import sys


def main(out):
    n = 16
    pixels = bytearray()
    for y in range(n):  # bottom-up rows, BGRA
        for x in range(n):
            cross = x in (7, 8) or y in (7, 8)
            pixels += bytes((255, 255, 255, 255)) if cross else bytes((200, 80, 30, 255))
    mask = bytes(4 * n)  # 1 bpp AND mask, rows padded to 32 bits
    bmp = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(bmp), 22) + bmp
    with open(out, "wb") as f:
        f.write(ico)


if __name__ == "__main__":
    main(sys.argv[1])
