#!/usr/bin/env python3
"""Draws the stub's icons and writes them as .ico files (32 and 16
pixels). Drawings of at most 16 colours, each pixel opaque or clear, are
stored with a 16-colour palette and a transparency mask, which shows the
same pixels in a fifth of the bytes; others as 32-bit colour with alpha.
Run again after changing a drawing:

    python3 src/resources/make_icons.py
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent


def blank(n):
    return [[(0, 0, 0, 0) for _ in range(n)] for _ in range(n)]


def rect(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img), x1)):
            img[y][x] = c


def disc(img, cx, cy, r, c, hole=0.0):
    n = len(img)
    for y in range(n):
        for x in range(n):
            d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
            if hole <= d <= r:
                img[y][x] = c


def box_icon(n):
    """A closed carton with a green arrow going into it: the setup package."""
    s = n / 32.0
    img = blank(n)
    edge, side, front, tape = (90, 60, 20, 255), (196, 150, 84, 255), (222, 178, 110, 255), (240, 220, 170, 255)
    rect(img, int(4 * s), int(12 * s), int(28 * s), int(30 * s), edge)
    rect(img, int(5 * s), int(13 * s), int(27 * s), int(29 * s), front)
    rect(img, int(5 * s), int(13 * s), int(27 * s), int(16 * s), side)
    rect(img, int(14 * s), int(13 * s), int(18 * s), int(29 * s), tape)
    arrow, dark = (40, 160, 60, 255), (20, 90, 30, 255)
    rect(img, int(13 * s), int(1 * s), int(19 * s), int(8 * s), dark)
    rect(img, int(14 * s), int(1 * s), int(18 * s), int(8 * s), arrow)
    for k in range(int(6 * s) + 1):
        rect(img, int(16 * s) - int(6 * s) + k, int(8 * s) + k, int(16 * s) + int(6 * s) - k, int(8 * s) + k + 1, arrow)
    return img


def key_icon(n):
    """A golden key lying across the picture."""
    s = n / 32.0
    img = blank(n)
    gold, dark = (230, 180, 40, 255), (130, 90, 10, 255)
    disc(img, 9 * s, 16 * s, 8 * s, dark)
    disc(img, 9 * s, 16 * s, 7 * s, gold)
    disc(img, 9 * s, 16 * s, 2.6 * s, (0, 0, 0, 0))
    rect(img, int(15 * s), int(14 * s), int(31 * s), int(19 * s), dark)
    rect(img, int(15 * s), int(15 * s), int(30 * s), int(18 * s), gold)
    for x0 in (22, 27):
        rect(img, int(x0 * s), int(18 * s), int((x0 + 3) * s), int(24 * s), dark)
        rect(img, int(x0 * s) + 1, int(18 * s), int((x0 + 3) * s) - 1, int(23 * s), gold)
    return img


def globe_icon(n):
    """A blue globe with green land and a white arrow coming down: the
    Internet setup."""
    s = n / 32.0
    img = blank(n)
    disc(img, 16 * s, 16 * s, 14 * s, (20, 40, 110, 255))
    disc(img, 16 * s, 16 * s, 13 * s, (60, 120, 220, 255))
    for (cx, cy, r) in ((11, 11, 5), (20, 20, 6), (22, 9, 3)):
        disc(img, cx * s, cy * s, r * s, (50, 160, 70, 255))
    white, dark = (255, 255, 255, 255), (20, 40, 110, 255)
    rect(img, int(23 * s), int(17 * s), int(29 * s), int(24 * s), dark)
    rect(img, int(24 * s), int(17 * s), int(28 * s), int(24 * s), white)
    for k in range(int(4 * s) + 1):
        rect(img, int(26 * s) - int(4 * s) + k, int(24 * s) + k, int(26 * s) + int(4 * s) - k, int(24 * s) + k + 1, white)
    return img


def item_icon(n):
    """A small cube: one component in the download list."""
    s = n / 32.0
    img = blank(n)
    edge, top, front, side = (30, 50, 90, 255), (150, 190, 240, 255), (90, 140, 210, 255), (60, 100, 170, 255)
    rect(img, int(5 * s), int(11 * s), int(22 * s), int(28 * s), edge)
    rect(img, int(6 * s), int(12 * s), int(21 * s), int(27 * s), front)
    for k in range(int(6 * s)):
        rect(img, int(5 * s) + k, int(11 * s) - k - 1, int(22 * s) + k + 1, int(11 * s) - k, edge)
        rect(img, int(6 * s) + k, int(11 * s) - k, int(21 * s) + k + 1, int(12 * s) - k, top)
        rect(img, int(22 * s) + k, int(11 * s) - k, int(23 * s) + k, int(28 * s) - k, side)
    return img


def mask_rows(img):
    """The AND mask, bottom row first: a set bit is a clear pixel."""
    n = len(img)
    stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(img):
        bits = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return bytes(mask)


def palette_of(img):
    """The colours of a drawing that a 16-colour palette holds exactly, or None."""
    if any(a not in (0, 255) for row in img for (_, _, _, a) in row):
        return None
    colours = sorted({(r, g, b) for row in img for (r, g, b, a) in row if a})
    return [(0, 0, 0)] + colours if len(colours) < 16 else None


def bmp_entry(img):
    """Returns (bits per pixel, image bytes)."""
    n = len(img)
    palette = palette_of(img)
    if palette is None:
        header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = b"".join(struct.pack("<BBBB", b, g, r, a) for row in reversed(img) for (r, g, b, a) in row)
        return 32, header + pixels + mask_rows(img)
    palette += [(0, 0, 0)] * (16 - len(palette))
    index = {c: i for i, c in enumerate(palette) if i == 0 or c != (0, 0, 0)}
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    stride = ((n * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(img):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            # Clear pixels are black under the mask, as Windows expects.
            i = index[(r, g, b)] if a else 0
            line[x // 2] |= i << (4 if x % 2 == 0 else 0)
        pixels += line
    return 4, header + colours + bytes(pixels) + mask_rows(img)


def write_ico(path, images):
    entries = [bmp_entry(i) for i in images]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, (bpp, d) in zip(images, entries):
        colours = 16 if bpp == 4 else 0
        out += struct.pack("<BBBBHHII", len(img) % 256, len(img) % 256, colours, 0, 1, bpp, len(d), offset)
        offset += len(d)
    path.write_bytes(out + b"".join(d for _, d in entries))


if __name__ == "__main__":
    write_ico(HERE / "main.ico", [box_icon(32), box_icon(16)])
    write_ico(HERE / "password.ico", [key_icon(32), key_icon(16)])
    write_ico(HERE / "inetsetup.ico", [globe_icon(32), globe_icon(16)])
    write_ico(HERE / "item.ico", [item_icon(32), item_icon(16)])
