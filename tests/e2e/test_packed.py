"""Packed setups (Stub=packed): the loader hands the engine the command line
as given and the setup file's path, returns its exit code whole, and leaves
no run folder behind, also after a loader that was killed; an engine file
changed before the loader's check is not run, and one held after it cannot
be written. A package without zlib data gets the engine without zlib's
inflater, which refuses zlib data it is given anyway."""
import hashlib
import lzma
import os
import pathlib
import re
import shutil
import struct
import subprocess
import time

from e2e_context import Unavailable
from test_deployment import run_code
from test_stub import payload, silent_log, temp_dir, unique
import test_stub

ICON = pathlib.Path(__file__).resolve().parents[2] / "src" / "resources" / "item.ico"


def packed_build(ctx, name, files, package=None, stub=None):
    package = dict({"Stub": "packed"}, **(package or {}))
    return test_stub.build(ctx, name, package, files, stub=stub)


def standin(ctx):
    """The stand-in engine beside the loader, as vqpack --stub takes them."""
    folder = ctx.work / "standin"
    if not folder.is_dir():
        folder.mkdir()
        shutil.copyfile(ctx.stubs / "uxSetupLoader.exe", folder / "uxSetupLoader.exe")
        shutil.copyfile(ctx.tool("enginestandin"), folder / "enginestandin.exe")
    return folder / "enginestandin.exe"


def run_folders(ctx):
    """The loader's and engine's private folders in the temporary folder."""
    return {p.name for p in temp_dir(ctx).glob("ux*") if p.is_dir() and re.fullmatch(r"ux[0-9a-f]{16}", p.name)}


def journals(ctx):
    return {p.name for p in temp_dir(ctx).glob("uxrun-*.jnl")}


def test_command_line_exit_code_and_source_pass_through(ctx):
    # A stand-in engine records what it got; the cases a deployment tool
    # relies on: /D= with blanks at the end (never quoted, nothing may
    # follow it), the host window switch, and exit codes past the low byte.
    name = unique(ctx, "packed-standin")
    setup = packed_build(ctx, name, [("a.txt", b"a", None, None)], package={"FixedTargetFolder": "C:\\unused"}, stub=standin(ctx))
    out = ctx.work / "standin.txt"
    win = ctx.winpath(setup)
    before = run_folders(ctx)
    cases = [
        (f'"{win}" /S /D=C:\\Program Files\\Two  Words', 3010),
        (f'"{win}" /wnd:123 /LOG="C:\\my logs\\x.log" /D=C:\\a b', 0),
        (f'{win} /S', 1618),
    ]
    for line, code in cases:
        if out.exists():
            out.unlink()
        env = dict(os.environ, UX_STANDIN_OUT=ctx.winpath(out), UX_STANDIN_EXIT=str(code))
        got, report = run_code(ctx, line, env=env)
        assert got == code, (line, report)
        seen = out.read_text(encoding="utf-8").split("\n")
        assert seen[0] == line, (seen[0], line)
        assert seen[1] == win, seen
        engine_folder = seen[2].rsplit("\\", 1)[0].rsplit("\\", 1)[1]
        assert re.fullmatch(r"ux[0-9a-f]{16}", engine_folder), seen[2]
        assert engine_folder not in run_folders(ctx), "the run folder stayed"
    assert run_folders(ctx) == before
    assert not any(j for j in journals(ctx)), journals(ctx)


def test_packed_silent_install_into_blanks_logs_under_the_setups_name(ctx):
    name = unique(ctx, "packed-silent")
    log = silent_log(ctx, name)
    setup = packed_build(ctx, name, [("readme.txt", b"hello\r\n", None, None),
                                     ("data\\big.bin", payload(300000, 3), None, None)],
                         package={"Silent": "yes", "FixedTargetFolder": "<ProgramFilesDir>\\unused"})
    target = f"C:\\{name}\\Two Words"
    before = run_folders(ctx)
    code, report = run_code(ctx, f'"{ctx.winpath(setup)}" /D={target}')
    assert code == 0, report
    folder = ctx.drive_c(name, "Two Words")
    assert (folder / "readme.txt").read_bytes() == b"hello\r\n"
    assert (folder / "data" / "big.bin").read_bytes() == payload(300000, 3)
    # The log takes the setup's name, not the engine's copy in the run folder.
    assert log.exists(), "no C:\\" + name + ".log"
    assert run_folders(ctx) == before
    assert not journals(ctx)


def test_a_killed_loaders_run_folder_goes_with_the_next_run(ctx):
    name = unique(ctx, "packed-killed")
    waiting = packed_build(ctx, name + "-wait", [("a.txt", b"a", None, None)], package={"FixedTargetFolder": "C:\\unused"}, stub=standin(ctx))
    before = run_folders(ctx)
    env = dict(os.environ, UX_STANDIN_OUT=ctx.winpath(ctx.work / "w.txt"), UX_STANDIN_SLEEP="60000")
    proc = ctx.wine_popen([waiting], env=env)
    deadline = time.time() + 60
    while time.time() < deadline and not (ctx.work / "w.txt").exists():
        time.sleep(0.5)
    assert (ctx.work / "w.txt").exists(), "the engine never started"
    left = run_folders(ctx) - before
    assert len(left) == 1, left
    ctx.kill(proc)
    assert run_folders(ctx) - before == left, "the killed run's folder should still be there"
    # The engine ended with its loader, so any later setup can clean up
    # after them (its engine reads the journals).
    log = silent_log(ctx, name)
    setup = packed_build(ctx, name, [("a.txt", b"a", None, None)],
                         package={"Silent": "yes", "FixedTargetFolder": f"C:\\{name}"})
    r = ctx.wine([setup])
    assert r.returncode == 0, (r, log.read_text(errors="replace") if log.exists() else "")
    assert run_folders(ctx) == before, run_folders(ctx) - before
    assert not journals(ctx)


def test_engine_refuses_a_source_that_is_no_package(ctx):
    # Started without its loader, with the variable pointing elsewhere.
    silent_log(ctx, "uxSetupEngineLite")
    not_package = ctx.work / "plain.exe"
    shutil.copyfile(ctx.tool("sleeper"), not_package)
    for source in (ctx.winpath(not_package), "relative\\setup.exe", ctx.winpath(ctx.work / "missing.exe")):
        env = dict(os.environ, UXSETUP_SOURCE=source)
        code, report = run_code(ctx, f'"{ctx.winpath(ctx.stubs / "uxSetupEngineLite.exe")}" /S', env=env)
        assert code == 8, (source, report)


def tamper_setup(ctx, name):
    """A packed setup whose loader stops for the tamperer."""
    stubs = ctx.work / "stubs"
    stubs.mkdir(exist_ok=True)
    for program in ("uxSetupEngine.exe", "uxSetupEngineLite.exe", "uxUninst.exe"):
        shutil.copyfile(ctx.stubs / program, stubs / program)
    shutil.copyfile(ctx.stubs / "uxSetupLoaderHooks.exe", stubs / "uxSetupLoader.exe")
    return packed_build(ctx, name, [("a.txt", b"tampered?", None, None)],
                        package={"Silent": "yes", "FixedTargetFolder": f"C:\\{name}"}, stub=stubs)


def test_tampering_before_the_check_runs_nothing_and_after_it_is_refused(ctx):
    name = unique(ctx, "packed-tamper")
    silent_log(ctx, name)
    setup = tamper_setup(ctx, name)
    before = run_folders(ctx)
    r = ctx.wine([ctx.tool("tamperer"), "before", setup], timeout=120)
    assert "wrote" in r.stdout and "exit 8" in r.stdout, r
    assert not ctx.drive_c(name, "a.txt").exists(), "the changed engine ran"
    assert run_folders(ctx) == before
    r = ctx.wine([ctx.tool("tamperer"), "after", setup], timeout=120)
    # ERROR_SHARING_VIOLATION (32): the loader holds the file.
    assert "refused 32" in r.stdout and "exit 0" in r.stdout, r
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"tampered?"
    assert run_folders(ctx) == before


def engine_of(ctx, setup):
    """The engine a packed setup carries, decoded, and its recorded digest
    checked."""
    dumped = ctx.work / "engine.res"
    r = ctx.wine([ctx.tool("resdump"), ctx.winpath(setup), "VQ_ENGINE", ctx.winpath(dumped)])
    assert r.returncode == 0, r
    raw = dumped.read_bytes()
    assert raw[:4] == b"UXE2", raw[:8]
    size, digest, props = struct.unpack_from("<I", raw, 4)[0], raw[8:40], raw[40:45]
    d = props[0]
    lzma1 = {"id": lzma.FILTER_LZMA1, "dict_size": struct.unpack_from("<I", props, 1)[0],
             "lc": d % 9, "lp": d // 9 % 5, "pb": d // 45}
    converted = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[lzma1]).decompress(raw[45:], max_length=size)
    # The program went through the x86 branch converter first, which is
    # xz's x86 filter from offset 0. That filter gives out its last bytes
    # only at a stream's end mark, which the engine's stream has not: coded
    # again with one, and decoded through the filter.
    program = lzma.decompress(lzma.compress(converted, format=lzma.FORMAT_RAW, filters=[dict(lzma1, preset=0)]),
                              format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_X86}, lzma1])
    assert len(program) == size and hashlib.sha256(program).digest() == digest
    return program


# One of zlib's inflater's own messages: in an engine only with the inflater.
INFLATER = b"incorrect header check"


def test_only_a_package_without_zlib_data_gets_the_engine_without_zlib(ctx):
    cases = [  # (case, package keys, coding of the second file, zlib expected)
        ("lzma", {}, None, False),
        ("zlib", {"Compression": "zlib"}, None, True),
        ("one-zlib-file", {}, "zlib", True),
        ("stored", {"Compression": "none"}, None, False),
    ]
    for case, keys, coding, zlib in cases:
        name = unique(ctx, "packed-" + case)
        log = silent_log(ctx, name)
        setup = packed_build(ctx, name, [("a.txt", b"first " * 50, None, None), ("b.txt", b"second " * 50, None, coding)],
                             package=dict({"Silent": "yes", "FixedTargetFolder": f"C:\\{name}"}, **keys))
        assert (INFLATER in engine_of(ctx, setup)) == zlib, case
        r = ctx.wine([setup])
        assert r.returncode == 0, (case, log.read_text(errors="replace") if log.exists() else r)
        assert ctx.drive_c(name, "b.txt").read_bytes() == b"second " * 50, case


def test_the_engine_without_zlib_refuses_zlib_data_before_writing_anything(ctx):
    # A build forced onto the wrong engine (--stub names it).
    name = unique(ctx, "packed-nozlib")
    log = silent_log(ctx, name)
    setup = packed_build(ctx, name, [("a.txt", b"zlib coded " * 40, None, None)],
                         package={"Silent": "yes", "FixedTargetFolder": f"C:\\{name}", "Compression": "zlib"},
                         stub=ctx.stubs / "uxSetupEngineLiteLzma.exe")
    assert INFLATER not in engine_of(ctx, setup)
    r = ctx.wine([setup])
    assert r.returncode == 8, r
    text = log.read_text(errors="replace")
    assert "built for LZMA-coded packages only" in text, text
    assert not ctx.drive_c(name).exists()


def test_signed_packed_setup_carries_a_signed_engine_with_the_packages_icon(ctx):
    from test_signing import make_ca, osslsigncode_verify
    ca, signing = make_ca(ctx)
    name = unique(ctx, "packed-signed")
    log = silent_log(ctx, name)
    setup = _signed_build(ctx, name, signing)
    r = ctx.run([ctx.vqpack, "verify", setup, "--ca", ca / "ca.pem"])
    assert 'signed by "/CN=E2E Software"' in r.stdout, r.stdout
    engine = ctx.work / "engine.exe"
    engine.write_bytes(engine_of(ctx, setup))
    assert osslsigncode_verify(ctx, engine, ca / "ca.pem").returncode == 0
    # The package's icon on both: Explorer shows the loader's, the dialogs
    # the engine's (the first image the .ico's directory names).
    ico = ICON.read_bytes()
    size, offset = struct.unpack_from("<II", ico, 6 + 8)
    image = ico[offset:offset + size]
    assert image in setup.read_bytes() and image in engine.read_bytes()
    # Its manifest asks for no elevation of its own: the loader's does.
    assert b'level="asInvoker"' in engine.read_bytes()
    assert b'level="requireAdministrator"' in setup.read_bytes()
    r = ctx.wine([setup])
    assert r.returncode == 0, log.read_text(errors="replace") if log.exists() else r
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"signed"


def _signed_build(ctx, name, signing):
    from test_setup import build
    return build(ctx, name, {"Stub": "packed", "Silent": "yes", "FixedTargetFolder": f"C:\\{name}", "Icon": ICON},
                 [("a.txt", b"signed", 0)], {0: f"C:\\{name}"}, sections={"Signing": signing})


def test_temp_on_a_full_disk_fails_cleanly_and_names_beyond_the_code_page_run(ctx):
    name = unique(ctx, "packed-places")
    setup = packed_build(ctx, name, [("a.txt", b"placed", None, None)],
                         package={"Silent": "yes", "FixedTargetFolder": f"C:\\{name}"})
    # The engine (some 370 KB) does not fit the temporary folder: exit 8,
    # nothing run, nothing left there.
    drive = ctx.small_drive("t", 128 << 10)
    r = ctx.wine(["cmd", "/c", f"set TMP=T:\\&& set TEMP=T:\\&& {ctx.winpath(setup)}"])
    assert r.returncode == 8, r
    assert not ctx.drive_c(name, "a.txt").exists()
    assert not list(drive.iterdir()), list(drive.iterdir())
    # Not silent: a message names the cause and the place.
    shown = packed_build(ctx, name + "-shown", [("a.txt", b"placed", None, None)],
                         package={"FixedTargetFolder": f"C:\\{name}"})
    script = ctx.work / "full-temp.cmd"
    script.write_text(f"set TMP=T:\\\r\nset TEMP=T:\\\r\n\"{ctx.winpath(ctx.tool('robot'))}\" /deadline:60 "
                      f"\"msgbox:temporary folder|OK\" end -- \"{ctx.winpath(shown)}\"\r\n")
    r = ctx.wine(["cmd", "/c", ctx.winpath(script)], timeout=90)
    assert "cannot write its program into the temporary folder" in r.stdout, r
    assert "Disk full" in r.stdout and "target exited code=8" in r.stdout, r
    assert not list(drive.iterdir()), list(drive.iterdir())
    # A setup in a folder whose name no code page holds whole.
    folder = ctx.work / "Ωμέγα 日本 ☃"
    folder.mkdir()
    moved = folder / setup.name
    shutil.copyfile(setup, moved)
    before = run_folders(ctx)
    r = ctx.wine([moved])
    assert r.returncode == 0, r
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"placed"
    assert run_folders(ctx) == before
    # A temporary folder whose name no code page holds (an account named
    # so): the run folder, its journal line and their clean-up.
    odd = f"{name} Ωμέγα 日本"
    temp = ctx.drive_c(odd)
    temp.mkdir()
    ctx.on_cleanup(lambda: shutil.rmtree(temp, ignore_errors=True))
    shutil.rmtree(ctx.drive_c(name))
    r = ctx.wine(["cmd", "/c", f"set TMP=C:\\{odd}&& set TEMP=C:\\{odd}&& {ctx.winpath(setup)}"])
    assert r.returncode == 0, r
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"placed"
    assert not list(temp.iterdir()), list(temp.iterdir())


def test_a_setup_on_a_read_only_medium_installs_its_product_and_uninstaller(ctx):
    # A disc or a share mounted read-only: the loader writes only into the
    # temporary folder, and the uninstaller is joined from the setup there.
    # (A read-only mount: the tests run as root, who writes into any folder.)
    from test_setup import build, reg_value
    from test_uninstall import UNINSTALL, run_registered, split_command
    name = unique(ctx, "packed-ro")
    setup = build(ctx, name, {"Stub": "packed", "Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("a.txt", b"from the disc", 0)], {0: f"C:\\{name}"})
    # The setup's own uninstaller, not an equal copy an earlier setup left.
    shared = ctx.drive_c("windows", "system32", "uxUninst.exe")
    saved = shared.read_bytes() if shared.exists() else None
    ctx.on_cleanup(lambda: shared.write_bytes(saved) if saved is not None else None)
    if shared.exists():
        shared.unlink()
    drive = ctx.small_drive("r", 4 << 20)
    shutil.copyfile(setup, drive / "setup.exe")
    r = subprocess.run(["mount", "-o", "remount,ro", str(drive)], capture_output=True, text=True)
    if r.returncode:
        raise Unavailable(f"the file system cannot be made read-only here: {r.stderr.strip()}")
    try:
        (drive / "probe").write_bytes(b"x")
        raise AssertionError("the medium is writable")
    except OSError:
        pass
    before, jnl = run_folders(ctx), journals(ctx)
    r = ctx.wine(["R:\\setup.exe"])
    assert r.returncode == 0, r
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"from the disc"
    assert (run_folders(ctx), journals(ctx)) == (before, jnl)
    assert sorted(p.name for p in drive.iterdir()) == ["setup.exe"]
    assert "VQ_UNINSTALL".encode("utf-16-le") in shared.read_bytes()  # the loader around the engine
    quiet = reg_value(ctx, f"{UNINSTALL}\\{name}", "QuietUninstallString")
    # A silent removal whose loader cannot write its engine (the temporary
    # folder on a full disk) ends at once with no window, removing nothing.
    ctx.small_drive("t", 128 << 10)
    r = ctx.wine(["cmd", "/c", f"set TMP=T:\\&& set TEMP=T:\\&& {quiet}"], timeout=60)
    assert r.returncode == 8, r
    assert ctx.drive_c(name, "a.txt").exists()
    # Not silent: the box names the uninstaller, not a setup to download again.
    program, _, data = split_command(quiet)
    script = ctx.work / "full-temp-uninstall.cmd"
    script.write_text(f"set TMP=T:\\\r\nset TEMP=T:\\\r\n\"{ctx.winpath(ctx.tool('robot'))}\" /deadline:60 "
                      f"\"msgbox:The uninstaller cannot write its program into the temporary folder|OK\" end -- "
                      f"\"{program}\" \"{data}\"\r\n")
    r = ctx.wine(["cmd", "/c", ctx.winpath(script)], timeout=90)
    assert 'title="Uninstall"' in r.stdout and "target exited code=8" in r.stdout, r
    assert "download" not in r.stdout, r
    assert ctx.drive_c(name, "a.txt").exists()
    r = run_registered(ctx, quiet)
    assert r.returncode == 0, r
    assert not ctx.drive_c(name).exists()
    assert (run_folders(ctx), journals(ctx)) == (before, jnl)


def test_a_damaged_uninstaller_is_never_written(ctx):
    # The uninstaller a packed setup carries is joined with its engine and
    # written only whole. Damaged, it is not written: with none on the
    # machine the product is not registered and the setup fails; with one
    # there already, that one serves and the log says why.
    from e2e_tools import text_of
    from test_setup import build, remove_keys
    from test_uninstall import UNINSTALL, uninstall_entry
    name = unique(ctx, "packed-baduninst")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    setup = build(ctx, name, {"Stub": "packed", "Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("a.txt", b"a", 0)], {0: f"C:\\{name}"})
    data = bytearray(setup.read_bytes())
    coded = [m.start() for m in re.finditer(b"LZMA", data)]
    assert len(coded) == 1, coded  # the uninstaller is the one library this setup carries
    data[coded[0] + 300] ^= 0x55
    setup.write_bytes(bytes(data))
    shared = ctx.drive_c("windows", "system32", "uxUninst.exe")
    saved = shared.read_bytes() if shared.exists() else None
    ctx.on_cleanup(lambda: shared.write_bytes(saved) if saved is not None else None)
    log = silent_log(ctx, name)
    for present in (False, True):
        if present:
            shared.write_bytes(saved or ctx.stubs.joinpath("uxUninst.exe").read_bytes())
        elif shared.exists():
            shared.unlink()
        before = shared.read_bytes() if present else None
        r = ctx.wine([setup], timeout=60)
        assert r.returncode == (0 if present else 8), (present, r, text_of(log))
        assert "The uninstaller cannot be written" in text_of(log), text_of(log)
        assert (uninstall_entry(ctx, name, "DisplayName") is not None) == present
        assert (shared.read_bytes() if shared.exists() else None) == before
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
