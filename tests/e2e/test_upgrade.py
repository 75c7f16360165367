"""Upgrades over an installed product: a silent setup without /D= installs
where the product is (its uninstall entry records the folder), and the
package's file flags keep the customer's settings (onlyifnew, keep) and a
newer library (ifnewer)."""
import os
import shutil

from test_setup import UNINSTALL, build, from_win, remove_keys
from test_stub import silent_log, unique
from test_uninstall import split_command

UTF8 = dict(os.environ, LC_ALL="C.UTF-8")


def entry_value(ctx, product, value):
    """A string value of the product's uninstall entry, read from `reg
    export` (UTF-16), which holds any name; None when it is not there."""
    dump = ctx.work / "entry.reg"
    if dump.exists():
        dump.unlink()
    ctx.wine(["reg", "export", f"{UNINSTALL}\\{product}", ctx.winpath(dump), "/y"])
    if not dump.exists():
        return None
    raw = dump.read_bytes()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8")
    prefix = f'"{value}"="'
    for line in text.splitlines():
        if line.startswith(prefix) and line.endswith('"'):
            return line[len(prefix):-1].replace('\\"', '"').replace("\\\\", "\\")
    return None


def log_text(log):
    return log.read_bytes().decode("utf-8-sig", "replace").replace("\r\n", "\n")


def test_silent_upgrade_stays_in_the_chosen_folder_and_keeps_the_settings(ctx):
    name = unique(ctx, "upgrade")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    target = f"C:\\Program Files\\Zwei Wörter {name}"
    ctx.on_cleanup(lambda: shutil.rmtree(from_win(ctx, target), ignore_errors=True))

    def setup(version, app):
        files = [("app.exe", app, "target"),
                 ("config\\settings.ini", b"[ui]\r\ncolour=blue\r\n", "target,onlyifnew,keep")]
        package = {"RegisterUninstall": "yes", "AskTargetFolder": "yes", "UninstallFolder": "<TargetDir>",
                   "FixedTargetFolder": f"<ProgramFilesDir>\\{name}"}
        return build(ctx, f"{name}-{version}", package, files, {}, product=name,
                     sections={"Uninstall": [f"DisplayVersion={version}"]})

    first, second = setup("1.0", b"MZ one"), setup("1.1", b"MZ one point one")
    silent_log(ctx, first.stem)
    r = ctx.wine([first, "/S", "/D=" + target], env=UTF8)
    assert r.returncode == 0, r
    root = from_win(ctx, target)
    settings = root / "config" / "settings.ini"
    assert settings.read_bytes() == b"[ui]\r\ncolour=blue\r\n"
    assert entry_value(ctx, name, "SetupTargetFolder") == target
    assert entry_value(ctx, name, "InstallLocation") == target  # the setup writes it: the project has none
    settings.write_bytes(b"[ui]\r\ncolour=green\r\n")  # the customer's own

    # 1.1, silently and without /D=, as a deployment tool runs it.
    log = silent_log(ctx, second.stem)
    r = ctx.wine([second, "/S"], env=UTF8)
    assert r.returncode == 0, (r, log_text(log) if log.exists() else "no log")
    text = log_text(log)
    assert (root / "app.exe").read_bytes() == b"MZ one point one", text
    assert not ctx.drive_c("Program Files", name).exists(), "the package's folder was used"
    assert settings.read_bytes() == b"[ui]\r\ncolour=green\r\n"
    assert f"Target folder: {target} (where the product is installed, from its uninstall entry)" in text, text
    assert f"Kept: {target}\\config\\settings.ini (onlyifnew: it exists already)" in text, text
    for value in ("SetupTargetFolder", "InstallLocation"):
        assert entry_value(ctx, name, value) == target, value
    assert entry_value(ctx, name, "DisplayVersion") == "1.1"
    data = (root / f"{name}.del").read_bytes().decode("utf-8-sig")
    assert "app.exe" in data and "settings.ini" not in data, data

    # The uninstall removes the product and leaves the settings.
    command = entry_value(ctx, name, "QuietUninstallString")
    r = ctx.wine(split_command(command), env=UTF8)
    assert r.returncode in (0, 2), r  # 2: the folder that holds the settings stays
    assert not (root / "app.exe").exists()
    assert settings.read_bytes() == b"[ui]\r\ncolour=green\r\n"


def test_silent_run_without_an_entry_uses_the_package_folder_and_a_refused_entry_is_not_used(ctx):
    name = unique(ctx, "upgradewin")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    setup = build(ctx, name, {"RegisterUninstall": "yes", "AskTargetFolder": "yes", "UninstallFolder": "<TargetDir>",
                              "FixedTargetFolder": f"<ProgramFilesDir>\\{name}"},
                  [("app.exe", b"MZ app", "target")], {})
    # An entry whose folder is the Windows folder (damaged, or not ours)
    # is refused as /D= would refuse it: the package's folder is used.
    ctx.wine(["reg", "add", f"{UNINSTALL}\\{name}", "/v", "SetupTargetFolder", "/d", "C:\\windows", "/f"],
             check=True)
    log = silent_log(ctx, name)
    r = ctx.wine([setup, "/S"])
    assert r.returncode == 0, r
    text = log_text(log)
    assert ctx.drive_c("Program Files", name, "app.exe").read_bytes() == b"MZ app", text
    assert not ctx.drive_c("windows", "app.exe").exists()
    assert "The folder of the installed product, C:\\windows, is not used" in text, text
    assert f"Target folder: C:\\Program Files\\{name} (the package's folder)" in text, text
    assert entry_value(ctx, name, "SetupTargetFolder") == f"C:\\Program Files\\{name}"


def test_ifnewer_keeps_a_newer_library_and_replaces_an_older_file(ctx):
    name = unique(ctx, "ifnewer")
    folder = ctx.drive_c(name)
    folder.mkdir()
    newer = ctx.tool("versioned_3_1_0_0").read_bytes()
    (folder / "lib.dll").write_bytes(newer)
    (folder / "data.bin").write_bytes(b"old data")
    os.utime(folder / "data.bin", (978307200, 978307200))  # 2001
    setup = build(ctx, name, {"Silent": "yes"},
                  [("lib.dll", ctx.tool("versioned_3_0_0_2").read_bytes(), "0,ifnewer"),
                   ("data.bin", b"new data", "0,ifnewer"), ("plain.txt", b"plain", "0")],
                  {0: f"C:\\{name}"})
    log = silent_log(ctx, name)
    r = ctx.wine([setup])
    assert r.returncode == 0, r
    text = log_text(log)
    assert (folder / "lib.dll").read_bytes() == newer, text
    assert (f"Kept: C:\\{name}\\lib.dll (ifnewer: its version 3.1.0.0 is newer than the package's 3.0.0.2)"
            in text), text
    # No version: by the time the package stores, which the file then has.
    assert (folder / "data.bin").read_bytes() == b"new data", text
    source = ctx.work / f"src-{name}" / "f1.bin"
    assert int((folder / "data.bin").stat().st_mtime) == int(source.stat().st_mtime)
    assert (folder / "plain.txt").read_bytes() == b"plain"

    listing = ctx.run([ctx.vqpack, "list", setup]).stdout
    assert "File flags:" in listing, listing
    assert "ifnewer" in listing and "lib.dll (version 3.0.0.2, time " in listing, listing
    out = ctx.work / "extracted"
    extracted = ctx.run([ctx.vqpack, "extract", setup, "-d", out]).stdout
    assert "data.bin: ifnewer (time " in extracted, extracted
