"""Packages from a second writer (tests/e2e/second_writer.py, made from the
package format's documentation alone) put into the stub the way a vendor on
Windows would (tests/tools/putres, the resource update API), then installed
silently and read by vqpack: whatever the documents allow must install byte
for byte, whoever wrote it. These packages use LZMA blocks, so they are
written with the additions bit, as vqpack writes; test_classic.py runs the
classic ones."""
import hashlib
import random
import shutil
import struct
import time
import zlib

import second_writer as sw
from e2e_tools import text_of


# ---- helpers ----

def payload(seed, size, text_share=0.7, head=b""):
    """Deterministic bytes that compress somewhat, as real files do."""
    rng = random.Random(seed)
    words = [b"setup", b"folder", b"package", b"block", b"record", b"\r\n", b"  ", b"file"]
    out = bytearray(head)
    while len(out) < size:
        if rng.random() < text_share:
            out += rng.choice(words)
        else:
            out += rng.randbytes(rng.randint(1, 24))
    return bytes(out[:size])


def setup_from(ctx, stream, name="setup.exe", resources=None, stub="uxSetupStubLite.exe"):
    """A copy of a stub (the smaller one unless named) with `stream` as its
    VQ_STORAGE resource and any other RCDATA resources given ({name: bytes},
    such as Package.resources())."""
    exe = ctx.work / name
    shutil.copyfile(ctx.windows / "src" / stub, exe)
    put_resource(ctx, exe, "VQ_STORAGE", stream)
    for res_name, data in (resources or {}).items():
        put_resource(ctx, exe, res_name, data)
    return exe


def put_resource(ctx, exe, name, data):
    source = ctx.work / f"{exe.stem}-{name}.bin"
    source.write_bytes(data)
    r = ctx.wine([ctx.tool("putres"), ctx.winpath(exe), "10", name, ctx.winpath(source)])
    assert r.returncode == 0, r


def run_silent(ctx, exe, *switches, target=None):
    """Runs the setup silently with its log in the work folder; returns
    (exit code, log text)."""
    log = ctx.work / f"{exe.stem}.log"
    if log.exists():
        log.unlink()
    args = [exe, "/S", f"/LOG={ctx.winpath(log)}"] + list(switches)
    if target is not None:
        args.append(f"/D={ctx.winpath(target)}")
    r = ctx.wine(args, timeout=120)
    return r.returncode, (text_of(log) if log.exists() else "")


def tree(folder):
    """{relative path: bytes} of every file below folder."""
    if not folder.exists():
        return {}
    return {str(p.relative_to(folder)).replace("/", "\\"): p.read_bytes() for p in folder.rglob("*") if p.is_file()}


# The mixed package: every coding, blocks with a stored file between them and
# two adjacent ones, three destinations (two folders and the target folder),
# a subfolder in a name, empty files in and out of blocks (one of them the
# first record of a block). (stored name, coding, folder, new block, content)
def mixed_files():
    return [
        ("readme.txt", "stored", 0, False, b"Read me first.\r\n"),
        ("notes.txt", "zlib", 1, False, payload(1, 20000)),
        ("lib\\core.dll", "lzma", 0, False, payload(2, 70000, 0.4, b"MZ\x90\x00")),
        ("empty-in-block.dat", "lzma", 1, False, b""),
        ("data.bin", "lzma", sw.TARGET, False, payload(3, 30000, 0.2)),
        ("between.bin", "stored", 0, False, payload(4, 5000, 0.0)),
        ("starts-empty.dat", "lzma", 1, False, b""),
        ("after-empty.txt", "lzma", 1, False, payload(5, 12000)),
        ("adjacent.txt", "lzma", 0, True, payload(6, 9000)),
        ("adjacent2.txt", "lzma", sw.TARGET, False, payload(7, 4000)),
        ("zero.txt", "zlib", 0, False, b""),
        ("last.txt", "stored", 1, False, b""),
    ]


def mixed_package(ctx, **options):
    folders = [ctx.work / "one", ctx.work / "two"]
    pkg = sw.Package(folders=[ctx.winpath(f) for f in folders], additions=True, **options)
    for name, coding, folder, new_block, data in mixed_files():
        pkg.add(name, data, coding, folder, new_block)
    return pkg, folders


def expected_trees(ctx, folders, target):
    want = {folders[0]: {}, folders[1]: {}, target: {}}
    for name, _, folder, _, data in mixed_files():
        want[target if folder == sw.TARGET else folders[folder]][name] = data
    return want


PASSWORD = "Sesame-42"
FILE_TIME = (2001, 2, 3, 4, 5, 6)

# How the two installing cases differ: the choices the documents leave to a
# writer, taken both ways.
VARIANTS = {
    # CR LF line ends, the optional group with a stamped file time and a copy
    # of the setup; blocks with LZMA's usual properties (pb 2: byte 0x5D), with
    # lc 0 and lp 2 in a 4 KiB dictionary, and without an end marker; the
    # target folder from /D=.
    "plain": dict(line_end="\r\n", optional_group=True, stamp_file_times=True,
                  file_time=sw.days_since_1899(*FILE_TIME),
                  lzma_options=[{}, {"lc": 0, "lp": 2, "pb": 2, "dict_size": 4096},
                                {"dict_size": 1 << 24, "end_marker": False}],
                  messages={30: "1252", 36: "Second writer: all done."}),
    # A password, LF line ends, the older layout without the group, the
    # builder's properties (0x02) and a fixed target folder.
    "password": dict(line_end="\n", optional_group=False, password=PASSWORD,
                     lzma_options=[{"lc": 2, "pb": 0, "dict_size": 65536}],
                     messages={36: "Second writer: all done."}),
}


def install_case(ctx, variant):
    options = dict(VARIANTS[variant])
    target = ctx.work / "target"
    if variant == "password":
        options["fixed_target"] = ctx.winpath(target)
    copy_key = None
    if options.get("optional_group"):
        copy_key = f"Software\\uxe2e-second-writer-{ctx.work.name[-8:]}\\Setup"
        ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", "HKCU\\" + copy_key.rsplit("\\", 1)[0], "/f"]))
        options["copy_setup"] = (ctx.winpath(ctx.work / "copy" / "setup-copy.exe"), copy_key)
    pkg, folders = mixed_package(ctx, **options)
    exe = setup_from(ctx, pkg.build())
    want = expected_trees(ctx, folders, target)
    if variant == "password":
        for switches in ([], ["/PASSWORD=sesame-42"]):  # none, and one that differs in case
            code, log = run_silent(ctx, exe, *switches)
            assert code == 8 and "Password Code 265" in log, (switches, code, log)
            assert not any(tree(f) for f in want), switches
        code, log = run_silent(ctx, exe, f"/PASSWORD={PASSWORD}")
    else:
        code, log = run_silent(ctx, exe, target=target)
    assert code == 0, (code, log)
    assert "Second writer: all done." in log, log
    for folder, files in want.items():
        got = tree(folder)
        assert sorted(got) == sorted(files), (folder, sorted(got))
        for name, data in files.items():
            assert got[name] == data, (folder, name, len(got[name]), len(data))
    if copy_key:
        assert (ctx.work / "copy" / "setup-copy.exe").read_bytes() == exe.read_bytes()
        assert options["copy_setup"][0] in ctx.reg_query("HKCU\\" + copy_key), ctx.reg_query("HKCU\\" + copy_key)
    if options.get("stamp_file_times"):
        stamp = time.mktime(FILE_TIME + (0, 0, -1))
        for folder in want:
            for p in folder.rglob("*"):
                if p.is_file():
                    assert abs(p.stat().st_mtime - stamp) < 2, (p, p.stat().st_mtime, stamp)
    return exe, want


def test_mixed_package_installs_byte_for_byte(ctx):
    install_case(ctx, "plain")


def test_password_package_installs_byte_for_byte(ctx):
    install_case(ctx, "password")


def vqpack_reads(ctx, exe, want, password=None):
    """list, verify and extract of vqpack read the setup; extract gives the
    installed bytes, folder by folder."""
    pw = ["--password", password] if password else []
    listing = ctx.run([ctx.vqpack, "list", exe]).stdout
    for name, *_ in mixed_files():
        assert name in listing, (name, listing)
    verify = ctx.run([ctx.vqpack, "verify", exe] + pw)
    assert f"sound, {len(mixed_files())} files" in verify.stdout, verify
    # Another writer records no digest of ours: no fault, but said.
    assert "no package digest recorded (VQ_SHA256)" in verify.stdout, verify
    out = ctx.work / "extracted"
    ctx.run([ctx.vqpack, "extract", exe, "-d", out, "--by-folder"] + pw)
    for folder, files in want.items():
        number = "target" if folder.name == "target" else str(["one", "two"].index(folder.name))
        assert tree(out / number) == files, number


def test_vqpack_reads_the_second_writers_setups(ctx):
    # The installed setups themselves; the stub and vqpack must agree.
    for variant, password in (("plain", None), ("password", PASSWORD)):
        options = dict(VARIANTS[variant])
        pkg, folders = mixed_package(ctx, **options)
        exe = setup_from(ctx, pkg.build(), name=variant + ".exe")
        vqpack_reads(ctx, exe, expected_trees(ctx, folders, ctx.work / "target"), password)
        shutil.rmtree(ctx.work / "extracted")
    # A vendor may record the digest too (64 hex digits, either case); one
    # that is no digest, or another package's, is a fault.
    stream = mixed_package(ctx)[0].build()
    good = hashlib.sha256(stream).hexdigest()
    for i, (digest, fault) in enumerate([
            (good.upper(), None),
            (good + "\r\n", "the package digest recorded in the setup (VQ_SHA256) is 66 bytes long"),
            ("0" * 64, "the package was changed after the setup was built")]):
        exe = setup_from(ctx, stream, name=f"digest{i}.exe")
        put_resource(ctx, exe, "VQ_SHA256", digest.encode())
        r = ctx.run([ctx.vqpack, "verify", exe], check=False)
        if fault:
            assert r.returncode == 1 and f"vqpack: fault: {fault}" in r.stderr, (digest, r)
        else:
            assert r.returncode == 0 and "sound" in r.stdout and "no package digest" not in r.stdout, (digest, r)


# ---- damage inside a block ----

def _flip_lzma_data(stream, pkg):
    offset, length, _ = pkg.blocks[0]
    middle = offset + 13 + (length - 13) // 2
    return stream[:middle] + bytes(b ^ 0xFF for b in stream[middle:middle + 3]) + stream[middle + 3:]


def _longer_header(stream, pkg):
    offset = pkg.blocks[0][0] + 5  # the decoded length in the block header
    (decoded,) = struct.unpack_from("<Q", stream, offset)
    return stream[:offset] + struct.pack("<Q", decoded + 1) + stream[offset + 8:]


DAMAGES = {
    # what: (damage to the stream, file with a wrong check, vqpack verify's fault)
    "flipped LZMA bytes": (_flip_lzma_data, None, '"a.txt": LZMA block damaged: invalid data'),
    "block header longer than its records": (_longer_header, None,
                                             '"a.txt": LZMA block damaged: header and records disagree'),
    # The check after the block's last file: its two files before it were
    # whole and in place when the run stopped, and must be taken back.
    "wrong Adler-32 of the last file": (None, "c.txt", '"c.txt": LZMA block damaged: a file\'s check does not match'),
}


def test_damaged_block_ends_with_exit_8_and_leaves_no_file(ctx):
    folders = [ctx.work / "one", ctx.work / "two"]
    for what, (damage, bad_check, fault) in DAMAGES.items():
        pkg = sw.Package(folders=[ctx.winpath(f) for f in folders], additions=True)
        pkg.add("first.txt", b"stored before the block", "stored", 0)
        for i, name in enumerate(["a.txt", "b.txt", "c.txt"]):
            f = pkg.add(name, payload(10 + i, 40000), "lzma", i % 2)
            if name == bad_check:
                f.check = (zlib.adler32(f.data) + 1) & 0xFFFFFFFF
        pkg.add("after.txt", b"stored after the block", "stored", 1)
        stream = pkg.build()
        if damage:
            stream = damage(stream, pkg)
        exe = setup_from(ctx, stream, name="damaged.exe")
        code, log = run_silent(ctx, exe)
        assert code == 8, (what, code, log)
        assert "Setup Extract Files Code 261" in log, (what, log)
        assert not tree(folders[0]) and not tree(folders[1]), (what, tree(folders[0]), tree(folders[1]))
        r = ctx.run([ctx.vqpack, "verify", exe], check=False)
        assert r.returncode == 1 and f"vqpack: fault: {fault}" in r.stderr, (what, r)


def resources(ctx, exe):
    """{"type name"} of every resource, as Windows lists them."""
    return {line.strip() for line in ctx.wine([ctx.tool("resdump"), ctx.winpath(exe), "--list"]).stdout.splitlines()}


def test_vendor_replaces_the_package_of_a_built_setup(ctx):
    # A vendor takes a setup vqpack built and puts its own package in with
    # the resource update API. The setup must keep every other resource of
    # the stub (dialogs, manifest, icons) and install the new package; the
    # digest vqpack recorded no longer matches, and verify says so.
    src = ctx.work / "src"
    src.mkdir()
    (src / "old.txt").write_bytes(b"the package vqpack wrote")
    (src / "p.ini").write_text("[Package]\r\nCompression=zlib\r\n[Messages]\r\nProductName=Original\r\n"
                               f"[Folders]\r\n0={ctx.winpath(ctx.work / 'old')}\r\n[Files]\r\nold.txt=old.txt,0\r\n")
    exe = ctx.work / "setup.exe"
    ctx.run([ctx.vqpack, "build", src / "p.ini", "-o", exe, "--stub", ctx.stubs, "--quiet"])
    before = resources(ctx, exe)
    pkg = sw.Package(additions=True)
    pkg.add("new.txt", payload(20, 3000), "lzma")
    pkg.add("new2.txt", payload(21, 3000), "zlib")
    put_resource(ctx, exe, "VQ_STORAGE", pkg.build())
    after = resources(ctx, exe)
    assert after == before and "10 VQ_STORAGE" in after and "24 1" in after, sorted(after)
    code, log = run_silent(ctx, exe, target=ctx.work / "target")
    assert code == 0, (code, log)
    assert tree(ctx.work / "target") == {f.name: f.data for f in pkg.files} and not tree(ctx.work / "old")
    r = ctx.run([ctx.vqpack, "verify", exe], check=False)
    assert r.returncode == 1 and "the package was changed after the setup was built" in r.stderr, r
    # A second package under another language would let the customer's
    # language choose what is installed: the setup refuses to run, and
    # vqpack refuses to read it.
    source = ctx.work / "second-package.bin"
    source.write_bytes(pkg.build())
    r = ctx.wine([ctx.tool("putres"), ctx.winpath(exe), "10", "VQ_STORAGE", ctx.winpath(source), "1031"])
    assert r.returncode == 0, r
    shutil.rmtree(ctx.work / "target")
    code, log = run_silent(ctx, exe, target=ctx.work / "target")
    assert code == 8 and "the setup holds 2 packages" in log, (code, log)
    assert not (ctx.work / "target").exists()
    r = ctx.run([ctx.vqpack, "verify", exe], check=False)
    assert r.returncode == 1 and "holds 2 packages" in r.stderr, r


def test_file_flags_of_a_second_writer_keep_a_file_and_a_damaged_table_installs_nothing(ctx):
    folder = ctx.drive_c("uxe2e-swflags")
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    folder.mkdir()
    (folder / "settings.ini").write_bytes(b"the customer's")

    def setup(name, table):
        pkg = sw.Package(folders=["C:\\uxe2e-swflags"], additions=True,
                         messages={1: "SW Flags", sw.FILE_FLAGS_LINE: table})
        pkg.add("settings.ini", b"the vendor's", "zlib", folder=0)
        pkg.add("app.txt", b"app", "lzma", folder=0)
        return setup_from(ctx, pkg.build(), name)

    code, log = run_silent(ctx, setup("flags.exe", sw.file_flags({0: "nk"})))
    assert code == 0, log
    assert (folder / "settings.ini").read_bytes() == b"the customer's"
    assert (folder / "app.txt").read_bytes() == b"app"
    assert "Kept: C:\\uxe2e-swflags\\settings.ini (onlyifnew: it exists already)" in log, log

    # A table that names a record twice decides nothing: the package is refused.
    (folder / "app.txt").unlink()
    code, log = run_silent(ctx, setup("damaged.exe", "0:n:: 0:k::"))
    assert code == 8, log
    assert 'the file flags entry "0:k::" names a record named before' in log, log
    assert not (folder / "app.txt").exists()
