#!/usr/bin/env python3
"""Draws the animation shown while components download (a sheet travelling
from a globe into a folder) and writes it as an RLE8 AVI that the animation
control plays without a codec. Run again after changing the drawing:

    python3 src/resources/make_animation.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent
W, H, FRAMES = 64, 32, 16

# Index 0 is the background; the control draws it transparent.
PALETTE = [
    (192, 192, 192),  # 0 background
    (20, 40, 110),    # 1 globe outline
    (60, 120, 220),   # 2 sea
    (50, 160, 70),    # 3 land
    (120, 80, 10),    # 4 folder outline
    (240, 200, 80),   # 5 folder
    (255, 255, 255),  # 6 paper
    (0, 0, 0),        # 7 ink
]


def frame(k):
    img = [[0] * W for _ in range(H)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1)):
            for x in range(max(0, x0), min(W, x1)):
                img[y][x] = c

    def disc(cx, cy, r, c):
        for y in range(H):
            for x in range(W):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    img[y][x] = c

    disc(13, 16, 12, 1)
    disc(13, 16, 11, 2)
    # The land turns with the frames.
    for (lx, ly, r) in ((8, 11, 4), (16, 20, 5), (19, 9, 2.5)):
        x = (lx + k) % 24 + 1
        for y in range(H):
            for xx in range(W):
                inside_globe = (xx + 0.5 - 13) ** 2 + (y + 0.5 - 16) ** 2 <= 121
                if inside_globe and (xx + 0.5 - x) ** 2 + (y + 0.5 - ly) ** 2 <= r * r:
                    img[y][xx] = 3
    # The folder.
    rect(44, 10, 52, 13, 4)
    rect(44, 12, 63, 29, 4)
    rect(45, 13, 62, 28, 5)
    # The sheet on its way: from the globe's edge into the folder.
    x = 20 + (k * 24) // (FRAMES - 1)
    y = 9 + abs(k - FRAMES // 2) // 2
    rect(x, y, x + 9, y + 11, 7)
    rect(x + 1, y + 1, x + 8, y + 10, 6)
    for line in range(3):
        rect(x + 2, y + 3 + 2 * line, x + 7, y + 4 + 2 * line, 7)
    return img


def rle8(img):
    """Bottom-up rows, each as runs of (count, index), ended by 0 0; the
    bitmap ends with 0 1."""
    out = bytearray()
    for row in reversed(img):
        x = 0
        while x < W:
            run = 1
            while x + run < W and row[x + run] == row[x] and run < 255:
                run += 1
            out += bytes((run, row[x]))
            x += run
        out += b"\0\0"
    out[-2:] = b"\0\1"
    return bytes(out)


def chunk(tag, data):
    pad = b"\0" if len(data) % 2 else b""
    return tag + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, tag, data):
    return chunk(kind, tag + data)


def avi(frames):
    usec = 80000  # 12.5 frames per second
    biggest = max(len(f) for f in frames)
    avih = struct.pack("<IIIIIIIIII4I", usec, biggest * 13, 0, 0x10, len(frames), 0, 1, biggest, W, H, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"RLE ", 0, 0, 0, 0, 1, 12, 0, len(frames), biggest,
                       0xFFFFFFFF, 0, 0, 0, W, H)
    # Frame rate: scale 1, rate 12 (close enough to the header's 80 ms).
    bih = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 1, biggest, 0, 0, len(PALETTE), len(PALETTE))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", bih + pal))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + strl)
    movi_data = b""
    index = b""
    offset = 4
    for f in frames:
        c = chunk(b"00dc", f)
        index += struct.pack("<4sIII", b"00dc", 0x10, offset, len(f))
        movi_data += c
        offset += len(c)
    movi = riff_list(b"LIST", b"movi", movi_data)
    body = hdrl + movi + chunk(b"idx1", index)
    return chunk(b"RIFF", b"AVI " + body)


if __name__ == "__main__":
    frames = [rle8(frame(k)) for k in range(FRAMES)]
    (HERE / "download.avi").write_bytes(avi(frames))
