"""A product in the folder the customer chooses: the folder page, the
product's own folder name and <TargetDir>, the removal of such a product;
Cancel asks and then takes the run back (an earlier version comes back);
a failure half-way leaves nothing; the exit code tells how a run ended; and
the write path: old files held by others, package names that look like the
setup's own, and a setup killed half-way."""
import os
import random
import re
import shutil
import subprocess
import time

from e2e_tools import robot, text_of
from test_setup import build, client_dll, client_env, from_win, read_link, reg_value, remove_keys, robot_env
from test_stub import payload, silent_log, temp_dir, unique
from test_uninstall import (MAY_REMAIN, differences, drive_snapshot, registry_differences, registry_snapshot,
                            run_registered, uninstaller_log)

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def run_files(folder):
    """The setup's own files (new content, backups) left in a folder tree."""
    return sorted(str(p) for p in folder.rglob("~ux*")) if folder.exists() else []


def wait_for_backups(folder, count, seconds=120):
    """Waits until a running setup has replaced `count` files of the folder
    (their backups wait beside them); returns whether it did."""
    deadline = time.time() + seconds
    while time.time() < deadline and len(list(folder.glob("~ux*.bak"))) < count:
        time.sleep(0.05)
    return len(list(folder.glob("~ux*.bak"))) >= count


def noise(n, seed):
    """n bytes that do not compress (every file costs its full size), the
    same for the same seed."""
    return random.Random(seed).randbytes(n)


# ---- the chosen folder ----

def test_chosen_folder_installs_links_runs_and_uninstalls_cleanly(ctx):
    name = unique(ctx, "chosen")
    typed = f"C:\\{name} Tools\\My Apps"
    folder = f"{typed}\\{name}"
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(f"{name} Tools"), ignore_errors=True))
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"{UNINSTALL}\\{name}")
    ran, linked = f"C:\\{name}-command.txt", f"C:\\{name}-link.txt"
    for mark in (ran, linked):
        ctx.on_cleanup(lambda m=mark: from_win(ctx, m).unlink() if from_win(ctx, m).exists() else None)
    inf = (f"[HKEY_CURRENT_USER]\r\n-(uk)Software\\{name}:Path=<TargetDir>\r\n"
           f"[ShellLinks.Desktop]\r\n{name}=<TargetDir>\\app.exe <<0 0 {linked}>>\r\n").encode()
    sleeper = ctx.tool("sleeper").read_bytes()
    setup = build(ctx, name, {"AskTargetFolder": "yes", "AppendFolderName": name, "RegisterUninstall": "yes",
                              "UninstallFolder": "<TargetDir>", "SetupInf": f"{name}.inf", "TempFolder": "0",
                              "FixedTargetFolder": f"<ProgramFilesDir>\\{name}", "Command": "<TargetDir>\\app.exe",
                              "CommandParameters": f"0 0 {ran}", "WaitForCommand": "yes"},
                  [("app.exe", sleeper, "target"), ("docs\\guide.txt", b"guide", "target"),
                   (f"{name}.inf", inf, 0)],
                  # The INF file goes to the temporary folder itself, which
                  # exists already and is not the product's to remove.
                  {0: "<TempDir>"}, sections={"Uninstall": ["InstallLocation=<TargetDir>"]})
    uninstaller_log(ctx)
    files0 = drive_snapshot(ctx)
    hklm0, hkcu0 = registry_snapshot(ctx, r"HKLM\Software"), registry_snapshot(ctx, r"HKCU\Software")

    r = robot(ctx, ["wait:Select Folder", "read", f"type:11|{typed}", "click:OK",
                    "wait:Information", "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.code == 0, r.stdout
    page = r.reads()[0]
    assert f'text="C:\\\\Program Files\\\\{name}"' in page[11] and "focus" in page[11], page  # the proposed folder
    assert 'text="&Browse..."' in page[12] and 'text="OK"' in page[1] and "default" in page[1], page
    # The typed folder ends in the product's own folder.
    assert from_win(ctx, f"{folder}\\docs\\guide.txt").read_bytes() == b"guide"
    assert not ctx.drive_c("Program Files", name).exists()  # the proposed folder was not used, so not made
    assert reg_value(ctx, f"HKCU\\Software\\{name}", "Path") == folder
    assert from_win(ctx, ran).exists()  # the package command, <TargetDir>\app.exe
    link = next(ctx.prefix.glob(f"drive_c/users/*/Desktop/{name}.lnk"))
    got = read_link(ctx, ctx.winpath(link))
    assert got["target"] == f"{folder}\\app.exe", got
    # The link starts the program it names.
    ctx.wine(["start", "/wait", "/unix", str(link)], timeout=60)
    for _ in range(50):
        if from_win(ctx, linked).exists():
            break
        time.sleep(0.2)
    assert from_win(ctx, linked).exists()
    data = text_of(from_win(ctx, f"{folder}\\{name}.del"))
    assert f"{folder}\\app.exe" in data and f"{folder}\\docs\\guide.txt" in data, data
    # Run again, the page proposes where the product is.
    r = robot(ctx, ["wait:Select Folder", "read", "click:Cancel", "msgbox:No folder was chosen.|Yes",
                    "wait:Information", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.code == 1, r.stdout
    assert f'text="{folder}"'.replace("\\", "\\\\") in r.reads()[0][11], r.reads()[0]

    command = reg_value(ctx, f"{UNINSTALL}\\{name}", "SilentUninstall")
    r = run_registered(ctx, command)
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")), record)
    for mark in (ran, linked):
        from_win(ctx, mark).unlink()
    on_drive = differences(files0, drive_snapshot(ctx), "drive_c")
    # A run killed in an earlier case leaves a journal; the first setup here
    # cleans up after it.
    left = [d for d in on_drive if not MAY_REMAIN.match(d.split(": ")[1]) and
            not (re.search(r"/Temp/uxrun-[^/]*\.jnl: ", d) and d.endswith("-> None"))]
    left += registry_differences(ctx, hklm0, registry_snapshot(ctx, r"HKLM\Software"), "HKLM")
    left += registry_differences(ctx, hkcu0, registry_snapshot(ctx, r"HKCU\Software"), "HKCU")
    assert not left, "\n".join(left)


def test_folder_page_refuses_what_cannot_be_the_target(ctx):
    name = unique(ctx, "page")
    setup = build(ctx, name, {"AskTargetFolder": "yes", "FixedTargetFolder": f"C:\\{name}\\fixed"},
                  [("a.txt", b"a", "target")], {})
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-file"), ignore_errors=True))
    ctx.drive_c(name + "-file").write_bytes(b"a file where a folder would go")
    r = robot(ctx, ["wait:Select Folder",
                    "type:11|relative\\path", "click:OK", "msgbox:full path|OK",
                    "type:11|C:\\", "click:OK", "msgbox:drive root|OK",
                    "type:11|C:\\windows", "click:OK", "msgbox:Windows folder|OK",
                    f"type:11|C:\\{name}-file\\sub", "click:OK", "msgbox:cannot be created|OK",
                    "click:Cancel", "msgbox:No folder was chosen.|Yes",
                    "wait:Information", "expect:Setup aborted.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.code == 1, r.stdout  # the folder question was cancelled: stopped by the person
    assert len(r.msgboxes()) == 5, r.stdout
    # The fixed folder is made only when it is the one used.
    assert not ctx.drive_c(name).exists()


def test_folder_browser_opens_on_the_proposed_folder(ctx):
    name = unique(ctx, "browsesel")
    ctx.drive_c(name, "Existing").mkdir(parents=True)
    setup = build(ctx, name, {"AskTargetFolder": "yes", "FolderPage": "no",
                              "FixedTargetFolder": f"C:\\{name}\\Existing"}, [("a.txt", b"a", "target")], {},
                  messages={"WelcomeText": "", "OkButton": "Go", "CancelButton": "Stop"})
    # Go at once: what the browser opened on is the choice. Wine's browser
    # now and then drops a selection made while its tree fills (about one
    # run in three here), and the file then lands on the desktop; a run that
    # lands in the proposed folder shows that the browser opened on it.
    # Where it lands then is the desktop, or a drive root (Z:\, the Linux
    # root), which the setup refuses as the folder page does: the refusal
    # box stays, the robot ends the run, and the case tries again.
    desktop_copy = [d for d in ctx.prefix.glob("drive_c/users/*/Desktop") if "Public" not in str(d)][0] / "a.txt"
    ctx.on_cleanup(lambda: desktop_copy.unlink() if desktop_copy.exists() else None)
    for attempt in range(5):
        r = robot(ctx, ["wait:Select Folder", "sleep:500", "read", "click:Go", "wait:Information|timeout=15",
                        "click:Go", "end"], [ctx.winpath(setup)])
        window = "\n".join(r.lines)
        assert 'text="Go"' in window and 'text="Stop"' in window, window
        if r.code != 0:
            assert "drive root" in r.stdout, r.stdout
            continue
        if ctx.drive_c(name, "Existing", "a.txt").exists():
            break
        assert desktop_copy.exists(), r.stdout
        desktop_copy.unlink()
    assert ctx.drive_c(name, "Existing", "a.txt").read_bytes() == b"a"


def test_folder_browser_refuses_a_drive_root_as_the_page_does(ctx):
    # Without the folder page the browser's choice is checked by the same
    # rules: a drive root is said, and the browser comes back.
    name = unique(ctx, "browseroot")
    setup = build(ctx, name, {"AskTargetFolder": "yes", "FolderPage": "no", "FixedTargetFolder": "C:\\"},
                  [(f"{name}.txt", b"a", "target")], {}, messages={"WelcomeText": ""})
    r = robot(ctx, ["wait:Select Folder", "sleep:500", "click:OK", "msgbox:drive root|OK", "wait:Select Folder",
                    "click:Cancel", "msgbox:No folder was chosen.|Yes", "wait:Information", "expect:Setup aborted.",
                    "click:OK", "end"], [ctx.winpath(setup)])
    assert r.code == 1, r.stdout
    assert not ctx.drive_c(f"{name}.txt").exists()


# ---- Cancel and failures take the run back ----

def _versions(ctx, name, count, size):
    """Version 1 and version 2 of one product: the same names, other bytes."""
    def setup(tag, seed, package):
        files = [(f"lib{i:02d}.bin", noise(size, seed * 1000 + i), 0) for i in range(count)]
        files.append((f"only-{tag}.txt", tag.encode(), 0))
        # zlib: bytes that do not compress would keep LZMA busy for a minute.
        return build(ctx, f"{name}-{tag}", dict({"RegisterUninstall": "yes", "UninstallFolders": "0",
                                                 "Compression": "zlib"}, **package),
                     files, {0: f"C:\\{name}"}, product=name)
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    return setup("v1", 1, {"Silent": "yes"}), setup("v2", 2, {})


def test_cancel_at_half_over_an_earlier_version_puts_it_back(ctx):
    name = unique(ctx, "upgrade")
    v1, v2 = _versions(ctx, name, 19, 4 << 20)  # 76 MB that do not compress; 20 files, 5 % each
    log = silent_log(ctx, f"{name}-v1")
    r = ctx.wine([v1], timeout=300)
    assert r.returncode == 0, log.read_text("latin-1") if log.exists() else r
    before = drive_snapshot(ctx)
    hklm0 = registry_snapshot(ctx, r"HKLM\Software")

    # Cancel at about half; the question is asked; Yes takes it all back.
    question = "Do you want to stop the setup? The files copied so far will be removed."
    r = robot(ctx, [f"wait:{name}-v2 Setup", "state:104|pos>=45|timeout=120", "click:Cancel",
                    f"wait:{name}-v2 Setup|with={question}", "read", "click:Yes",
                    "wait:Information", "expect:Nothing was installed.", "click:OK", "end"],
              [ctx.winpath(v2)], deadline=300)
    assert r.code == 1, r.stdout
    # An Enter meant for the progress page must not throw the work away.
    no = [line for line in r.stdout.splitlines() if 'text="&No"' in line]
    assert no and "focus" in no[0] and "default" in no[0] and "defid=7" in r.stdout, r.stdout
    after = drive_snapshot(ctx)
    assert not differences(before, after, "drive_c"), differences(before, after, "drive_c")
    assert not registry_differences(ctx, hklm0, registry_snapshot(ctx, r"HKLM\Software"), "HKLM")
    assert not run_files(ctx.drive_c(name))

    # No goes on: version 2 is installed whole.
    r = robot(ctx, [f"wait:{name}-v2 Setup", "state:104|pos>=45|timeout=120", "click:Cancel",
                    f"wait:{name}-v2 Setup|with={question}", "click:No",
                    "wait:Information", "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(v2)], deadline=300)
    assert r.code == 0, r.stdout
    assert ctx.drive_c(name, "lib18.bin").read_bytes() == noise(4 << 20, 2 * 1000 + 18)
    assert ctx.drive_c(name, "only-v2.txt").exists() and ctx.drive_c(name, "only-v1.txt").exists()
    assert not run_files(ctx.drive_c(name))


def test_failure_half_way_leaves_nothing(ctx):
    # A file that cannot be written (its folder is read-only) after the
    # INF file's keys of an earlier product... and a client library that
    # stops the run after the INF file wrote its keys.
    name = unique(ctx, "halfway")
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"{UNINSTALL}\\{name}")
    inf = f"[HKEY_CURRENT_USER]\r\n-(uk)Software\\{name}\\Deep:Path=<TargetDir>\r\nSoftware\\{name}:Plain=1\r\n"
    locked = ctx.drive_c(name + "-ro")
    locked.mkdir()

    def writable(yes):
        # Root ignores the mode bits; the immutable attribute holds for it too.
        if subprocess.run(["chattr", "-i" if yes else "+i", str(locked)], capture_output=True).returncode:
            os.chmod(locked, 0o755 if yes else 0o555)
    ctx.on_cleanup(lambda: (writable(True), shutil.rmtree(locked, ignore_errors=True)))

    # 1. A read-only folder: the second file cannot be written.
    writable(False)
    log = silent_log(ctx, name + "-ro")
    setup = build(ctx, name + "-ro", {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                  [("a.txt", b"a", 0), ("b.txt", b"b", 1)], {0: f"C:\\{name}", 1: f"C:\\{name}-ro"},
                  product=name)
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert f"Cannot write to file:\r\n\"C:\\{name}-ro\\b.txt\"" in text, text
    assert not ctx.drive_c(name).exists()
    writable(True)

    # 2. The client library stops the run after the INF file wrote its keys.
    env, calls = client_env(ctx, fail="BeforeDeleteTempFiles")
    setup = build(ctx, name + "-hook", {"Silent": "yes", "ClientLibrary": client_dll(ctx), "SetupInf": "setup.inf",
                                        "TempFolder": "0", "AskTargetFolder": "yes",
                                        "FixedTargetFolder": f"C:\\{name}", "RegisterUninstall": "yes"},
                  [("a.txt", b"a", "target"), ("setup.inf", inf.encode(), 0)], {0: f"C:\\{name}-tmp"}, product=name)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-tmp"), ignore_errors=True))
    r = ctx.wine([setup], timeout=60, env=env)
    assert r.returncode == 2, r  # stopped by the client library
    assert "BeforeDeleteTempFiles" in calls.read_text()
    assert ctx.wine(["reg", "query", f"HKCU\\Software\\{name}"]).returncode != 0  # the keys are gone
    assert not ctx.drive_c(name).exists() and not ctx.drive_c(name + "-tmp").exists()
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") is None

    # 3. The uninstaller cannot be put into the system folder (a folder is in
    # its way): the log names the cause before "Setup aborted.".
    uninstaller = ctx.drive_c("windows", "system32", "uxUninst.exe")
    saved = ctx.work / "uxUninst.exe.saved"
    if uninstaller.exists():
        shutil.move(uninstaller, saved)
    uninstaller.mkdir()

    def restore():
        shutil.rmtree(uninstaller, ignore_errors=True)
        if saved.exists():
            shutil.move(saved, uninstaller)
    ctx.on_cleanup(restore)
    log = silent_log(ctx, name + "-uninst")
    setup = build(ctx, name + "-uninst", {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("a.txt", b"a", 0)], {0: f"C:\\{name}"}, product=name)
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert "The uninstaller cannot be written to" in text and "uxUninst.exe" in text, text
    assert text.index("The uninstaller cannot be written") < text.index("Setup aborted. Nothing was installed."), text
    assert not ctx.drive_c(name).exists()
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") is None
    restore()


def test_a_full_disk_fails_an_upgrade_and_keeps_the_earlier_version(ctx):
    # The disk fills while the new version is written: the run ends with
    # the write error and exit 8, and the drive holds the earlier version
    # exactly as before (files, uninstall data), with nothing of the setup's
    # own left; its uninstall entry stays the earlier one's.
    drive = ctx.small_drive("q", 1 << 20)
    name = unique(ctx, "diskfull")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"}
    v1 = build(ctx, name + "-v1", package, [("app.exe", noise(200000, 1), 0), ("readme.txt", b"version 1", 0)],
               {0: f"Q:\\{name}"}, product=name)
    v2 = build(ctx, name + "-v2", package, [("app.exe", noise(200000, 2), 0), ("readme.txt", b"version 2", 0),
                                            ("data.bin", noise(1 << 20, 3), 0)],
               {0: f"Q:\\{name}"}, product=name)
    r = ctx.wine([v1], timeout=60)
    assert r.returncode == 0, r

    def snapshot():
        return {str(p.relative_to(drive)): p.read_bytes() for p in sorted(drive.rglob("*")) if p.is_file()}
    before, entry = snapshot(), reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString")
    assert f"{name}/readme.txt" in before and entry

    log = silent_log(ctx, name + "-v2")
    r = ctx.wine([v2], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert f"Cannot write to file:\r\n\"Q:\\{name}\\data.bin\"" in text, text
    # After the possible reasons, the one it was, in the system's words.
    assert "Stream write error: " in text, text
    assert snapshot() == before, sorted(snapshot())
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString") == entry


def fill(path):
    """Writes `path` until its file system is full."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    try:
        while os.write(fd, b"\0" * 512):
            pass
    except OSError:
        pass
    finally:
        os.close(fd)


def test_a_full_disk_during_the_save_keeps_the_earlier_version_removable(ctx):
    # The data file's drive fills just before the upgrade saves its record:
    # the run is taken back whole, entry, seal and counts included, and the
    # earlier version stays exactly removable.
    drive = ctx.small_drive("r", 1 << 20)
    name = unique(ctx, "savefull")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    shared_dir, shared = ctx.shared_library(f"{name} Shared")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1",
               "UninstallFolder": f"R:\\{name}"}
    (drive / name).mkdir()
    folders = {0: f"C:\\{name}", 1: f"<CommonFilesDir>\\{name} Shared"}
    v1 = build(ctx, name + "-v1", package, [("app.exe", b"version 1", 0), ("lib.dll", b"shared", 1)], folders,
               product=name)
    many = [(f"docs\\page{i:03d}-with-a-long-name.txt", b"x", 0) for i in range(300)]
    v2 = build(ctx, name + "-v2", package, [("app.exe", b"version 2", 0), ("lib.dll", b"shared", 1)] + many,
               folders, product=name)
    log = silent_log(ctx, name + "-v1")
    r = ctx.wine([v1], timeout=60)
    assert r.returncode == 0, (r, text_of(log))
    entry = f"{UNINSTALL}\\{name}"
    record = {p.name: p.read_bytes() for p in drive.rglob("*") if p.is_file()}
    seal = reg_value(ctx, entry, "UninstallDataSHA256")
    assert seal and reg_value(ctx, ctx.SHARED_DLLS, shared) == "0x1"
    # Leave the drive a few hundred bytes: less than the new record needs.
    filler = drive / "filler"
    fill(filler)
    log = silent_log(ctx, name + "-v2")
    r = ctx.wine([v2], timeout=120)
    assert r.returncode == 8, (r, text_of(log))
    assert "uninstall information cannot be saved" in text_of(log), text_of(log)
    filler.unlink()
    assert {p.name: p.read_bytes() for p in drive.rglob("*") if p.is_file()} == record
    assert reg_value(ctx, entry, "UninstallDataSHA256") == seal
    assert reg_value(ctx, entry, "UninstallDataSHA256Next") is None
    assert reg_value(ctx, ctx.SHARED_DLLS, shared) == "0x1", "a count raised by the failed save"
    assert ctx.drive_c(name, "app.exe").read_bytes() == b"version 1" and not ctx.drive_c(name, "docs").exists()
    r = run_registered(ctx, reg_value(ctx, entry, "QuietUninstallString"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")), record)
    assert not ctx.drive_c(name).exists() and not shared_dir.exists()
    assert reg_value(ctx, ctx.SHARED_DLLS, shared) is None and reg_value(ctx, entry, "DisplayName") is None


def test_a_failed_first_save_leaves_no_entry_count_or_uninstaller(ctx):
    drive = ctx.small_drive("s", 64 << 10)
    name = unique(ctx, "firstsave")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    shared_dir, shared = ctx.shared_library(f"{name} Shared")
    uninstaller = ctx.drive_c("windows", "system32", "uxUninst.exe")
    saved = ctx.work / "uxUninst.exe.kept"
    if uninstaller.exists():
        shutil.move(uninstaller, saved)
    ctx.on_cleanup(lambda: saved.exists() and shutil.move(saved, uninstaller))
    fill(drive / "filler")
    many = [(f"page{i:03d}-with-a-long-name.txt", b"x", 0) for i in range(100)]
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1",
                              "UninstallFolder": "S:\\", "UninstallIcon": f"C:\\{name}\\lib.dll,0"},
                  [("lib.dll", b"shared", 1)] + many, {0: f"C:\\{name}", 1: f"<CommonFilesDir>\\{name} Shared"},
                  product=name)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    log = silent_log(ctx, name)
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 8, r
    assert "(error 112)" in text_of(log), text_of(log)  # the disk was full, not the folder missing
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") is None
    assert ctx.wine(["reg", "query", f"{UNINSTALL}\\{name}"]).returncode != 0, "a ghost entry"
    assert reg_value(ctx, ctx.SHARED_DLLS, shared) is None, "a count of a product that is not there"
    assert not uninstaller.exists(), "the uninstaller of a product that is not there"
    assert not ctx.drive_c(name).exists() and not shared_dir.exists()
    index = ctx.drive_c("windows", "system32", "uxUninst.dat")
    data = index.read_bytes() if index.exists() else b""
    assert name.encode() not in data and name.encode("utf-16-le") not in data, "an icon line of no product"


def test_a_reinstall_does_not_seal_what_an_unsealed_record_added(ctx):
    # An unsealed data file (one that anybody who could write it may have
    # added to) names a class key of the user's; the upgrade's merge must not
    # carry that line into its sealed file, and the uninstall leaves the key.
    name = unique(ctx, "launder")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    victim = f"HKCU\\Software\\Classes\\uxVictim{name[-6:]}\\shell\\open"
    assert ctx.wine(["reg", "add", victim, "/v", "mine", "/d", "yes", "/f"]).returncode == 0
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", victim.rsplit("\\", 2)[0], "/f"]))
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
               "UninstallFolder": f"C:\\{name}"}
    v1 = build(ctx, name + "-v1", package, [("app.exe", b"1", 0)], {0: f"C:\\{name}"}, product=name)
    v2 = build(ctx, name + "-v2", package, [("app.exe", b"2", 0)], {0: f"C:\\{name}"}, product=name)
    assert ctx.wine([v1], timeout=60).returncode == 0
    data = ctx.drive_c(name, f"{name}.del")
    line = victim.replace("HKCU", "HKEY_CURRENT_USER").rsplit("\\", 2)[0]
    data.write_bytes(data.read_bytes() + f"[Registry]\r\n{line}=*\r\n".encode())
    assert ctx.wine(["reg", "delete", f"{UNINSTALL}\\{name}", "/v", "UninstallDataSHA256", "/f"]).returncode == 0
    log = silent_log(ctx, name + "-v2")
    assert ctx.wine([v2], timeout=60).returncode == 0
    assert "is not carried over" in text_of(log), text_of(log)
    assert line.encode() not in data.read_bytes()
    r = run_registered(ctx, reg_value(ctx, f"{UNINSTALL}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert ctx.wine(["reg", "query", victim]).returncode == 0, "the user's class key was removed"
    assert not ctx.drive_c(name).exists()


def test_the_uninstaller_waits_for_an_upgrade_of_its_product(ctx):
    # The uninstaller started while an upgrade of its product runs (here
    # waiting at its welcome question) refuses before it removes anything
    # (exit 1618, its reason logged); the upgrade then completes with every
    # file in place, and the uninstaller, run again, removes the product.
    name = unique(ctx, "uninstbusy")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    folder = ctx.drive_c(name)
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    package = {"RegisterUninstall": "yes", "UninstallFolders": "0", "UninstallFolder": f"C:\\{name}"}
    v1 = build(ctx, name + "-v1", dict(package, Silent="yes"), [("app.exe", b"1", 0)], {0: f"C:\\{name}"},
               product=name)
    v2 = build(ctx, name + "-v2", package, [("app.exe", b"2", 0), ("new.txt", b"new", 0)], {0: f"C:\\{name}"},
               messages={"WelcomeText": "Upgrade <ProductName>?"}, product=name)
    assert ctx.wine([v1], timeout=60).returncode == 0
    ctx.use_built_uninstaller()
    quiet = reg_value(ctx, f"{UNINSTALL}\\{name}", "QuietUninstallString")
    upgrade = ctx.wine_popen([v2])
    try:
        shown = robot(ctx, [f"wait:{name}-v2 Setup", "expect:Upgrade " + name], deadline=30)
        assert shown.code == 0, shown.stdout
        uninstaller_log(ctx)
        r = run_registered(ctx, quiet)
        assert r.returncode == 1618 % 256, r  # wine passes on the low byte
        text = text_of(ctx.drive_c("uxUninst.log"))
        assert "Uninstall Start Code 804" in text and f"The setup of {name} is already running." in text, text
        assert (folder / "app.exe").read_bytes() == b"1"
        done = robot(ctx, [f"wait:{name}-v2 Setup", "click:Yes", "wait:Information", "click:OK"], deadline=60)
        assert done.code == 0, done.stdout
        assert upgrade.wait(timeout=60) == 0
    finally:
        ctx.kill(upgrade)
    assert (folder / "app.exe").read_bytes() == b"2" and (folder / "new.txt").read_bytes() == b"new"
    r = run_registered(ctx, quiet)
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert not folder.exists()


def test_a_link_inside_the_product_folder_is_not_written_through(ctx):
    # A folder of the product replaced by a link to the user's own folder
    # (anyone who could write into the product's folder could plant it):
    # the reinstall refuses to write through it, naming it, and the user's
    # file behind it is untouched.
    name = unique(ctx, "linkin")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    folder, victim = ctx.drive_c(name), ctx.drive_c(name + "-mine")
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    ctx.on_cleanup(lambda: shutil.rmtree(victim, ignore_errors=True))
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"}
    files = [("app.exe", b"app", 0), ("lib\\lib.txt", b"product", 0)]
    setup = build(ctx, name, package, files, {0: f"C:\\{name}"})
    assert ctx.wine([setup], timeout=60).returncode == 0
    victim.mkdir()
    (victim / "lib.txt").write_bytes(b"the user's own")
    shutil.rmtree(folder / "lib")
    (folder / "lib").symlink_to(victim, target_is_directory=True)
    log = silent_log(ctx, name)
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, (r, text_of(log))
    assert f"C:\\{name}\\lib\" is a link" in text_of(log), text_of(log)
    assert (victim / "lib.txt").read_bytes() == b"the user's own"
    assert sorted(p.name for p in victim.iterdir()) == ["lib.txt"]


# ---- exit codes ----

def test_exit_codes_tell_how_the_run_ended(ctx):
    name = unique(ctx, "codes")
    env_stop, _ = client_env(ctx, fail="BeforeExtractFiles")
    cases = [
        # what, package, messages, robot steps (None: silent), environment, exit code
        ("installed", {}, {}, ["wait:Information", "click:OK", "end"], None, 0),
        ("installed silently", {"Silent": "yes"}, {}, None, None, 0),
        ("welcome No", {}, {"WelcomeText": "Go?"}, ["wait:{setup} Setup", "click:No", "end"], None, 1),
        ("licence declined", {}, {"LicenseText": "Terms"}, ["wait:License Agreement", "click:No",
                                                            "wait:Information", "click:OK", "end"], None, 1),
        ("password cancelled", {"Password": "pw"}, {}, ["wait:Password", "click:Cancel", "wait:Information",
                                                        "click:OK", "end"], None, 1),
        ("client library", {"ClientLibrary": client_dll(ctx)}, {}, ["end"], env_stop, 2),
        ("client library, silent", {"ClientLibrary": client_dll(ctx), "Silent": "yes"}, {}, None, env_stop, 2),
        ("failed", {"SetupInf": "setup.inf"}, {}, ["wait:Information", "expect:Nothing was installed.",
                                                    "click:OK", "end"], None, 8),
        ("failed silently", {"SetupInf": "setup.inf", "Silent": "yes"}, {}, None, None, 8),
    ]
    for i, (what, package, messages, steps, env, code) in enumerate(cases):
        files = [("a.txt", b"a", 0)]
        if "SetupInf" in package:
            # A number that is none: the INF step fails.
            files.append(("setup.inf", f"[HKEY_CURRENT_USER]\r\nSoftware\\{name}:N=DWORD:abc\r\n".encode(), 0))
        setup = build(ctx, f"{name}{i}", package, files, {0: f"C:\\{name}\\{i}"},
                      messages=dict({"WelcomeText": ""}, **messages), product=f"{name}{i}")
        silent_log(ctx, f"{name}{i}")
        if steps is None:
            r = ctx.wine([setup], timeout=60, env=env)
            got, out = r.returncode, r
        else:
            steps = [step.replace("{setup}", f"{name}{i}") for step in steps]
            r = robot_env(ctx, steps, [ctx.winpath(setup)], env or dict(os.environ))
            got, out = r.returncode, r.stdout
        assert got == code, (what, out)


# ---- the write path ----

def test_old_file_held_with_delete_sharing_survives_a_failed_replacement(ctx):
    name = unique(ctx, "heldrwd")
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "b.bin").write_bytes(b"old content")
    good = build(ctx, name + "-ok", {"Silent": "yes"}, [("b.bin", b"new content", 0)], {0: f"C:\\{name}"})
    # zlib: the damaged bytes are found by compressing the file the same way.
    bad = build(ctx, name + "-bad", {"Silent": "yes", "Compression": "zlib"},
                [("b.bin", b"new content", 0), ("c.bin", payload(50000, 7), 0)], {0: f"C:\\{name}"})
    image = bytearray(bad.read_bytes())
    import zlib
    stored = zlib.compress(payload(50000, 7))
    at = image.find(stored[:64])
    assert at > 0
    for k in range(len(stored) // 2, len(stored) // 2 + 32):
        image[at + k] ^= 0x5A
    bad.write_bytes(bytes(image))
    for setup in (bad, good):
        silent_log(ctx, setup.stem)
    with ctx.file_in_use(f"C:\\{name}\\b.bin", folder / "b.bin", share="rwd"):
        # A later file is damaged: the replaced one comes back.
        r = ctx.wine([bad], timeout=60)
        assert r.returncode == 8, r
        assert (folder / "b.bin").read_bytes() == b"old content"
        assert not run_files(folder)
        # Whole, the run replaces it although the holder keeps its handle.
        r = ctx.wine([good], timeout=60)
        assert r.returncode == 0, r
        assert (folder / "b.bin").read_bytes() == b"new content"
    assert not run_files(folder)


def test_a_running_program_is_upgraded_and_its_old_file_goes_at_the_restart(ctx):
    # The product's program runs while the upgrade replaces it: the system
    # lets the running file step aside but not be deleted. The new file is
    # in place, the old one is scheduled to go at the next start (logged,
    # exit 3010), there is no locked-files notice, and the command runs.
    name = unique(ctx, "running")
    session = r"HKLM\System\CurrentControlSet\Control\Session Manager"
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", session, "/v", "PendingFileRenameOperations", "/f"]))
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    record = f"C:\\{name}\\ran.txt"
    program = ctx.tool("sleeper").read_bytes()
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"}
    v1 = build(ctx, name + "-v1", package, [("app.exe", program, 0), ("readme.txt", b"version 1", 0)],
               {0: f"C:\\{name}"}, product=name)
    v2 = build(ctx, name + "-v2", dict(package, Command=ctx.winpath(ctx.tool("sleeper")),
                                       CommandParameters=f"0 0 {record}", WaitForCommand="yes"),
               [("app.exe", program + b"version 2", 0), ("readme.txt", b"version 2", 0)],
               {0: f"C:\\{name}"}, product=name)
    assert ctx.wine([v1], timeout=60).returncode == 0
    folder = ctx.drive_c(name)
    running = ctx.wine_popen([f"C:\\{name}\\app.exe", "60000", "0"])
    try:
        time.sleep(3)
        assert running.poll() is None
        log = silent_log(ctx, name + "-v2")
        r = ctx.wine([v2], timeout=60)
        assert r.returncode == 3010 & 0xFF, (r, text_of(log))  # wine passes on the low byte
        text = text_of(log)
        backups = list(folder.glob("~ux*.bak"))
        assert len(backups) == 1, (backups, text)
        assert f"In use, deleted at the next start: C:\\{name}\\{backups[0].name}" in text, text
        assert "Locked Files Code 260" not in text, text
        assert (folder / "app.exe").read_bytes().endswith(b"version 2")
        assert (folder / "readme.txt").read_bytes() == b"version 2"
        assert (folder / "ran.txt").exists(), text  # the package command ran
        assert backups[0].name in ctx.reg_query(session, "PendingFileRenameOperations")
    finally:
        ctx.kill(running)
    r = ctx.wine(["wineboot", "-r"], timeout=120)
    assert r.returncode == 0, r
    assert not list(folder.glob("~ux*")), list(folder.iterdir())
    assert (folder / "app.exe").read_bytes().endswith(b"version 2")


def test_package_files_named_like_the_setups_own_install(ctx):
    name = unique(ctx, "names")
    names = ["tmp~00000.part", "tmp~00000.tmp", "~ux00000.tmp", "~ux00000.bak", "app.exe"]
    files = [(n, f"content of {n}".encode(), 0) for n in names]
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "app.exe").write_bytes(b"old app")
    setup = build(ctx, name, {"Silent": "yes"}, files, {0: f"C:\\{name}"})
    silent_log(ctx, name)
    for _ in range(2):  # a fresh install, then one over it
        r = ctx.wine([setup], timeout=60)
        assert r.returncode == 0, r
        assert sorted(p.name for p in folder.iterdir()) == sorted(names)
        for n in names:
            assert (folder / n).read_bytes() == f"content of {n}".encode(), n


def test_a_killed_setup_is_cleaned_up_by_the_next_run(ctx):
    name = unique(ctx, "killed")
    folder = ctx.drive_c(name)
    folder.mkdir()
    files = [(f"f{i:02d}.bin", noise(4 << 20, 500 + i), 0) for i in range(30)]
    for stored, _, _ in files:
        (folder / stored).write_bytes(b"earlier version")
    big = build(ctx, name, {"Silent": "yes", "ClientLibrary": client_dll(ctx), "Compression": "zlib"}, files,
                {0: f"C:\\{name}"})
    small = build(ctx, name + "-next", {"Silent": "yes"}, [("x.txt", b"x", 0)], {0: f"C:\\{name}-next"})
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-next"), ignore_errors=True))
    temp = temp_dir(ctx)
    private0 = set(temp.glob("ux????????????????"))
    journals0 = set(temp.glob("uxrun-*.jnl"))
    env, _ = client_env(ctx)
    proc = ctx.wine_popen([big], env=env)
    try:
        # Half-way: some files replaced (their backups wait), one being written.
        wait_for_backups(folder, 5)
    finally:
        ctx.kill(proc)
    left = run_files(folder)
    assert left, "the setup was not killed half-way"
    assert set(temp.glob("ux????????????????")) - private0, "no private folder was left"

    r = ctx.wine([small], timeout=60)
    assert r.returncode == 0, r
    assert not run_files(folder), run_files(folder)
    assert not set(temp.glob("ux????????????????")) - private0
    assert not set(temp.glob("uxrun-*.jnl")) - journals0
    # Every file is whole: the new version, or the earlier one put back.
    for stored, content, _ in files:
        assert (folder / stored).read_bytes() in (content, b"earlier version"), stored


def test_a_killed_upgrade_then_uninstalled_leaves_no_backups_to_come_back(ctx):
    # An upgrade killed half-way leaves backups of the files it replaced.
    # The uninstaller cleans up after the dead run before it removes
    # anything: the backups go (or, where the kill hit between the two
    # moves, the old file goes back to be removed with the rest), and no
    # later setup renames a backup into the removed product's folder.
    name = unique(ctx, "killup")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    folder = ctx.drive_c(name)
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    package = {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
               "UninstallFolder": f"C:\\{name}", "Compression": "zlib"}
    v1 = build(ctx, name + "-v1", package, [(f"f{i:02d}.bin", b"version 1", 0) for i in range(30)],
               {0: f"C:\\{name}"}, product=name)
    v2 = build(ctx, name + "-v2", dict(package, ClientLibrary=client_dll(ctx)),
               [(f"f{i:02d}.bin", noise(4 << 20, 700 + i), 0) for i in range(30)], {0: f"C:\\{name}"},
               product=name)
    small = build(ctx, name + "-next", {"Silent": "yes"}, [("x.txt", b"x", 0)], {0: f"C:\\{name}-next"})
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-next"), ignore_errors=True))
    assert ctx.wine([v1], timeout=120).returncode == 0
    ctx.use_built_uninstaller()
    env, _ = client_env(ctx)
    proc = ctx.wine_popen([v2], env=env)
    try:
        wait_for_backups(folder, 5)
    finally:
        ctx.kill(proc)
    assert run_files(folder), "the upgrade was not killed half-way"
    uninstaller_log(ctx)
    r = run_registered(ctx, reg_value(ctx, f"{UNINSTALL}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert not folder.exists(), sorted(p.name for p in folder.iterdir())
    assert ctx.wine([small], timeout=60).returncode == 0
    assert not folder.exists(), "a later setup put a backup back into the removed product's folder"


def test_one_setup_of_a_product_runs_at_a_time(ctx):
    # A second setup of the product, started while the first waits at its
    # welcome question, stops before it asks or writes anything: silent with
    # exit 1618 and the reason in its log, interactive with a notice. Another
    # product's setup runs meanwhile; once the first is gone, killed or
    # ended, the product is free again.
    name = unique(ctx, "single")
    folder = ctx.drive_c(name)
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    setup = build(ctx, name, {}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"},
                  messages={"WelcomeText": "Install <ProductName>?"})
    other = build(ctx, name + "-other", {"Silent": "yes"}, [("b.txt", b"b", 0)], {0: f"C:\\{name}-other"})
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-other"), ignore_errors=True))
    log = ctx.work / "second.log"

    def silent_second():
        if log.exists():
            log.unlink()
        return ctx.wine([setup, "/S", f"/LOG={ctx.winpath(log)}"], timeout=60)

    for ending in ("kill", "answer"):
        first = ctx.wine_popen([setup])
        try:
            shown = robot(ctx, [f"wait:{name} Setup", "expect:Install " + name], deadline=30)
            assert shown.code == 0, shown.stdout
            r = silent_second()
            assert r.returncode == 1618 % 256, r  # wine passes on the low byte
            text = text_of(log)
            assert "Setup Message Code 267" in text and f"The setup of {name} is already running." in text, text
            assert not folder.exists()
            if ending == "answer":
                second = robot(ctx, ["wait:Information", "read", "click:OK", "end"], [ctx.winpath(setup)])
                assert second.code == 1618 % 256, second.stdout
                assert f'text="The setup of {name} is already running."' in second.stdout, second.stdout
                assert ctx.wine([other], timeout=60).returncode == 0
                # The first goes on as if alone: Yes, then its final notice.
                done = robot(ctx, [f"wait:{name} Setup", "click:Yes", "wait:Information", "click:OK"], deadline=60)
                assert done.code == 0, done.stdout
                assert first.wait(timeout=60) == 0
                assert (folder / "a.txt").read_bytes() == b"a"
        finally:
            ctx.kill(first)
        r = silent_second()
        assert r.returncode == 0, (ending, r, log.read_bytes())
        shutil.rmtree(folder)

    # A second part of the product, a setup in the run folder, runs once the
    # first part's files are settled.
    part2 = build(ctx, name + "-part2", {"Silent": "yes"}, [("b.txt", b"b", 0)], {0: f"C:\\{name}\\two"},
                  product=name)
    chained = build(ctx, name + "-chain", {"Silent": "yes", "RunFolder": "1"},
                    [("a.txt", b"a", 0), ("part2.exe", part2.read_bytes(), 1)],
                    {0: f"C:\\{name}", 1: f"C:\\{name}\\run"}, product=name)
    r = ctx.wine([chained], timeout=120)
    assert r.returncode == 0, r
    assert (folder / "two" / "b.txt").read_bytes() == b"b" and (folder / "a.txt").read_bytes() == b"a"


def test_a_setup_whose_file_is_cut_short_while_it_runs_fails_and_keeps_the_earlier_version(ctx):
    # As when the medium the setup runs from goes away half-way (a USB stick
    # pulled, a share dropped): its package can no longer be read. The run
    # fails like one with a damaged package (exit 8) and is taken back; it
    # does not crash on a page of its file that cannot be read.
    name = unique(ctx, "cutshort")
    folder = ctx.drive_c(name)
    folder.mkdir()
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    files = [(f"f{i:02d}.bin", noise(4 << 20, 700 + i), 0) for i in range(30)]
    for stored, _, _ in files:
        (folder / stored).write_bytes(b"earlier version")
    setup = build(ctx, name, {"Silent": "yes", "ClientLibrary": client_dll(ctx), "Compression": "zlib"}, files,
                  {0: f"C:\\{name}"})
    env, _ = client_env(ctx)
    proc = ctx.wine_popen([setup], env=env)
    try:
        assert wait_for_backups(folder, 5), "the setup did not start replacing files"
        os.truncate(setup, 1 << 20)
        assert proc.wait(timeout=120) == 8
    finally:
        ctx.kill(proc)
    assert not run_files(folder), run_files(folder)
    for stored, _, _ in files:
        assert (folder / stored).read_bytes() == b"earlier version", stored
