#!/usr/bin/env python3
"""Writes a deterministic benchmark payload into a folder: about 200 files
and 100 MB (by default), text and binary mixed, in a few subfolders. The
same arguments always give the same bytes.

    python3 bench/make_payload.py DIR [--megabytes N]

Kinds of files, by share of the bytes:
  40 % text   lines of words from a fixed vocabulary (compresses about 3:1)
  35 % random bytes that do not compress (archives, media)
  25 % records structured binary: counters and small fields with noise
       (compresses about 2:1, like program data and executables)
"""
import argparse
import pathlib
import random

WORDS = ("setup install folder file package program system window version user registry "
         "component library shell link update product vendor licence agreement readme data "
         "the of and to in is for with on that this by from at be are as an or it not").split()


def text_bytes(rnd, size):
    out = bytearray()
    while len(out) < size:
        line = " ".join(rnd.choices(WORDS, k=rnd.randint(4, 14)))
        out += line.capitalize().encode() + b".\r\n"
    return bytes(out[:size])


def record_bytes(rnd, size):
    out = bytearray()
    n = 0
    while len(out) < size:
        n += 1
        out += n.to_bytes(4, "little") + rnd.randint(0, 255).to_bytes(1, "little") + bytes(3) + rnd.randbytes(4)
        out += b"REC%05d" % (n % 100000)
    return bytes(out[:size])


def sizes(rnd, count, total):
    """count sizes summing to about total: many small files, a few large."""
    weights = [rnd.paretovariate(1.2) for _ in range(count)]
    s = sum(weights)
    return [max(1, int(total * w / s)) for w in weights]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--megabytes", type=float, default=100.0)
    args = ap.parse_args()
    root = pathlib.Path(args.dir)
    total = int(args.megabytes * 1_000_000)
    rnd = random.Random(20240501)
    plan = [
        ("docs", "txt", 70, 0.40, text_bytes),
        ("media", "bin", 50, 0.35, lambda r, n: r.randbytes(n)),
        ("data", "dat", 80, 0.25, record_bytes),
    ]
    written = files = 0
    for folder, ext, count, share, make in plan:
        for i, size in enumerate(sizes(rnd, count, int(total * share))):
            sub = root / folder / (f"part{i % 4}" if i % 3 else "")
            sub.mkdir(parents=True, exist_ok=True)
            data = make(rnd, size)
            (sub / f"{folder}_{i:03d}.{ext}").write_bytes(data)
            written += len(data)
            files += 1
    print(f"{files} files, {written:,} bytes in {root}")


if __name__ == "__main__":
    main()
