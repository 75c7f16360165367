"""Solid LZMA packages under Wine: every file comes out byte for byte (with
a password, a file the client library skips, an empty file and one over
100 MB), a cancel inside a block keeps only whole files, and a damaged
block ends the silent run with exit code 8 and nothing half-written."""
import hashlib
import random
import struct

from test_setup import client_dll, client_env, robot_env
from test_stub import build, host, payload, silent_log, unique
from e2e_tools import text_of

BIG = 101 * 2**20 + 12345


def big_file(path):
    """Over 100 MB that compresses well but not to nothing: one random
    mebibyte again and again, each copy stamped with its number. Returns its
    SHA-256."""
    block = random.Random(19).randbytes(2**20)
    digest = hashlib.sha256()
    with open(path, "wb") as f:
        for i in range(BIG // 2**20 + 1):
            piece = (struct.pack("<I", i) + block[4:])[:BIG - i * 2**20]
            f.write(piece)
            digest.update(piece)
    return digest.hexdigest()


def no_part_files(folder):
    return not folder.exists() or not list(folder.rglob("*.part"))


def test_solid_setup_with_password_skip_empty_and_large_file_installs_exactly(ctx):
    name = unique(ctx, "solid")
    env, calls = client_env(ctx, skip="skip")
    small = [("a.txt", payload(70000, 1)), ("empty.txt", b""), ("skip-me.txt", payload(5000, 2)),
             ("b.txt", payload(3000, 3))]
    # The large file is written straight to the project's source folder:
    # build() would hold it in memory.
    files = [(n, c, 0, None) for n, c in small] + [("stored.txt", b"stored between blocks", 0, "none"),
                                                   ("after.txt", payload(9000, 4), 0, None)]
    setup = build(ctx, name, {"Password": "pw", "ClientLibrary": client_dll(ctx)}, files,
                  folders={0: f"C:\\{name}"}, messages={"WelcomeText": ""})
    # Rebuild with the large file in the first block.
    project = ctx.work / ("src-" + name) / "project.ini"
    digest = big_file(ctx.work / "big.bin")
    text = project.read_bytes().replace(b"[Files]\r\n", f"[Files]\r\nbig.bin={ctx.work / 'big.bin'},0\r\n".encode())
    project.write_bytes(text)
    ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs, "--quiet"], timeout=600)
    listing = ctx.run([ctx.vqpack, "list", setup]).stdout
    # The stored file splits the run in two blocks; each block's first file
    # shows the block's stored bytes, the others share them.
    assert "lzma block 2+blowfish" in listing and "lzma block 3" not in listing, listing
    rows = [l.split() for l in listing.splitlines() if "lzma block" in l]
    assert [r[2] != "-" for r in rows].count(True) == 2, listing

    r = robot_env(ctx, ["wait:Password", "type:11|pw", "key:Enter",
                        "wait:Information", "expect:Setup completed.", "click:OK", "end"],
                  [ctx.winpath(setup)], env, deadline=300)
    assert r.returncode == 0, r.stdout
    folder = ctx.drive_c(name)
    for n, c in small + [("stored.txt", b"stored between blocks"), ("after.txt", payload(9000, 4))]:
        if n.startswith("skip"):
            assert not (folder / n).exists()
        else:
            assert (folder / n).read_bytes() == c, n
    h = hashlib.sha256()
    with open(folder / "big.bin", "rb") as f:
        for piece in iter(lambda: f.read(2**20), b""):
            h.update(piece)
    assert h.hexdigest() == digest
    assert no_part_files(folder)


def test_cancel_inside_a_block_keeps_whole_files_only(ctx):
    # The host cancels when the bar reaches 45 %: inside the fifth of ten
    # equal files of one block. That file is finished, the loop stops
    # before the sixth, and the bar has moved by bytes on the way.
    name = unique(ctx, "solidcancel")
    files = [(f"{i}.bin", payload(100000, 40 + i), 0, None) for i in range(10)]
    setup = build(ctx, name, {"ShowFinalMessage": "no"}, files, folders={0: f"C:\\{name}"})
    r, notes = host(ctx, ["reply:1=1", "cancel-at:45"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    progress = [n[1] for n in notes if n[0] == 0]
    assert any(0 < p < 45 for p in progress) and max(progress) < 100, progress
    folder = ctx.drive_c(name)
    for i in range(10):
        if i < 5:
            assert (folder / f"{i}.bin").read_bytes() == payload(100000, 40 + i), i
        else:
            assert not (folder / f"{i}.bin").exists(), i
    assert no_part_files(folder)


def test_damaged_block_exits_8_and_leaves_no_file(ctx):
    name = unique(ctx, "soliddamaged")
    log = silent_log(ctx, name)
    first, second = payload(300000, 5), payload(1000, 6)
    setup = build(ctx, name, {"Silent": "yes"}, [("first.txt", first, 0, None), ("second.txt", second, 0, None)],
                  folders={0: f"C:\\{name}"})
    image = bytearray(setup.read_bytes())
    # The block header: the properties (lc 3, lp 0, pb 0 = 0x03, then the
    # dictionary) and the length of the decoded stream, each file + 4.
    size = struct.pack("<Q", len(first) + 4 + len(second) + 4)
    at = image.find(size) - 5
    assert at > 0 and image[at] == 0x03, "the block header was not found"
    for k in range(200, 216):
        image[at + 13 + k] ^= 0x5A  # inside the first file's part of the stream
    setup.write_bytes(bytes(image))
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 8, r
    text = text_of(log)
    assert f"Cannot write to file:\r\n\"C:\\{name}\\first.txt\"" in text, text
    folder = ctx.drive_c(name)
    assert not (folder / "first.txt").exists() and not (folder / "second.txt").exists()
    assert no_part_files(folder)
