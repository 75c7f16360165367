"""Install, then remove through what the setup registered: a real setup
puts the uninstaller into the system folder and registers the product; its
SilentUninstall (or UninstallString) command then removes everything. The
machine is compared before and after; files in use wait for a restart; a
later setup removes an earlier product; a 64-bit Windows finds the
uninstaller where the 32-bit setup put it."""
import hashlib
import os
import pathlib
import re
import shutil
import time

from e2e_context import Unavailable
from e2e_tools import file_version, robot, text_of
from test_setup import build, from_win, reg_value, remove_keys
from test_stub import silent_log, unique

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SESSION = r"HKLM\System\CurrentControlSet\Control\Session Manager"


# ---- helpers ----

def split_command(command):
    """A Windows command line as CreateProcess reads it: quoted or plain words."""
    return [a if a else b for a, b in re.findall(r'"([^"]*)"|(\S+)', command)]


def run_registered(ctx, command, env=None):
    """Runs a registered command line as the shell would: from a batch file,
    so that its quotes and blanks reach the program as they are."""
    bat = ctx.work / "run-registered.bat"
    bat.write_bytes(b"@" + command.encode("latin-1") + b"\r\n@exit %errorlevel%\r\n")
    return ctx.wine(["cmd", "/c", ctx.winpath(bat)], timeout=120, env=env)


def uninstall_entry(ctx, product, value):
    return reg_value(ctx, f"{UNINSTALL}\\{product}", value)


def drive_snapshot(ctx):
    """Every file of drive_c: path -> (size, digest)."""
    out = {}
    root = ctx.drive_c()
    for dirpath, dirnames, filenames in os.walk(root):
        rel = pathlib.Path(dirpath).relative_to(root)
        for d in dirnames:
            p = pathlib.Path(dirpath, d)
            if p.is_symlink():
                out[str(rel / d)] = ("link", os.readlink(p))
        for f in filenames:
            p = pathlib.Path(dirpath, f)
            if p.is_symlink():
                out[str(rel / f)] = ("link", os.readlink(p))
                continue
            try:
                out[str(rel / f)] = (p.stat().st_size, hashlib.sha1(p.read_bytes()).hexdigest())
            except OSError:
                out[str(rel / f)] = ("unreadable", "")
        # Empty folders count too: a folder left behind is a difference.
        if not dirnames and not filenames:
            out[str(rel) + "/"] = ("folder", "")
    return out


def registry_snapshot(ctx, key):
    """A registry tree as {key: {value line}} from `reg export`."""
    dump = ctx.work / "export.reg"
    if dump.exists():
        dump.unlink()
    r = ctx.wine(["reg", "export", key, ctx.winpath(dump), "/y"])
    assert r.returncode == 0, r
    raw = dump.read_bytes()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("latin-1")
    text = text.replace("\\\r\n  ", "")  # continued hex lines
    tree, current = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            current = line
            tree[current] = set()
        elif current and line.strip():
            tree[current].add(line)
    return tree


def differences(before, after, what):
    diff = []
    for k in sorted(set(before) | set(after)):
        if before.get(k) != after.get(k):
            diff.append(f"{what}: {k}: {before.get(k)} -> {after.get(k)}")
    return diff


# Wine's own bookkeeping changes between any two snapshots.
VOLATILE_KEYS = re.compile(r"\\(Wine\\|Microsoft\\Windows\\CurrentVersion\\Explorer|"
                           r"Microsoft\\Windows NT\\CurrentVersion\\(Fonts|Perflib)|Microsoft\\Cryptography)", re.I)


def registry_differences(ctx, before, after, root):
    diff = differences(before, after, root)
    for d in diff:
        print("    " + d)
    return [d for d in diff if not VOLATILE_KEYS.search(d.split(": ")[1])]


# What a removal may leave: the shared uninstaller, its index and the logs.
# The machine journal's folder is made by the first setup with
# administrator rights and stays; a journal of a killed run of another
# case goes when the first setup here takes that run back.
MAY_REMAIN = re.compile(r"^(windows/system32/uxUninst\.(exe|dat)|[^/]+\.log|"
                        r"ProgramData/uxSetup/Runs/(uxrun-[^/]*\.jnl)?)$", re.I)


def com_fixture(ctx):
    hits = list((ctx.windows / "tests" / "tools").rglob("uxcomfix.dll"))
    assert hits, "the COM server fixture is not built"
    return hits[0]


def product_setup(ctx, name, silent=True, extra_files=(), inf_extra="", package_extra=None):
    """A product with files in two folders and subfolders, an INF file with
    -(uk) keys, an -(uv) value on a key that exists before, desktop and
    programs links (one in a subfolder), a COM server it installs, and the
    values of its entry in the list of programs."""
    pre = f"HKCU\\Software\\{name}-pre"
    silent_log(ctx, name)
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"HKLM\\Software\\{name}", pre, f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + " Data"), ignore_errors=True))
    inf = (
        "[HKEY_CURRENT_USER]\r\n"
        f"-(uk)Software\\{name}\\Settings\\Deep:Path=<ProgramFilesDir>\\{name}\r\n"
        f"-(uv)Software\\{name}-pre:Added=1\r\n"
        "[HKEY_LOCAL_MACHINE]\r\n"
        f"-(uk)Software\\{name}:Version=1.0\r\n"
        "[ShellLinks.Desktop]\r\n"
        f"{name}=<ProgramFilesDir>\\{name}\\app.exe\r\n"
        "[ShellLinks.Programs]\r\n"
        f"{name}\\Tools\\Readme=<WindowsDir>\\notepad.exe <<<ProgramFilesDir>\\{name}\\readme.txt>>\r\n"
        "[Register ActiveX]\r\n"
        f"<ProgramFilesDir>\\{name}\\bin\\ctl.dll=1\r\n" + inf_extra).encode()
    files = [("app.exe", b"MZ not really a program", 0), ("readme.txt", b"read me\r\n", 0),
             ("bin\\ctl.dll", com_fixture(ctx).read_bytes(), 0), ("bin\\data\\table.dat", b"t" * 5000, 0),
             ("shared.dat", b"shared", 1), ("sub\\deeper\\notes.txt", b"notes", 1),
             ("setup.inf", inf, 2)] + list(extra_files)
    package = {"RegisterUninstall": "yes", "UninstallFolders": "0,1", "SetupInf": "setup.inf", "TempFolder": "2"}
    if silent:
        package["Silent"] = "yes"
    package.update(package_extra or {})
    sections = {"Uninstall": ["DisplayVersion=1.0.3", "Publisher=uxsetup tests", "NoModify=yes", "NoRepair=yes",
                              f"InstallLocation=<ProgramFilesDir>\\{name}"]}
    return build(ctx, name, package, files,
                 # The INF file goes to the temporary folder itself, which
                 # exists already and is not the product's to remove.
                 {0: f"<ProgramFilesDir>\\{name}", 1: f"C:\\{name} Data", 2: "<TempDir>"},
                 sections=sections)


def check_installed(ctx, name):
    assert ctx.drive_c("Program Files", name, "bin", "data", "table.dat").exists()
    assert ctx.drive_c(name + " Data", "sub", "deeper", "notes.txt").exists()
    assert ctx.drive_c("windows", "system32", "uxUninst.exe").exists()
    assert reg_value(ctx, r"HKCU\Software\uxTests\ComFixture", "State") == "registered"
    data = text_of(ctx.drive_c("Program Files", name, f"{name}.del"))
    headers = re.findall(r"^\[(\w+)\]", data, re.M)
    assert headers == ["Files", "Folders", "General", "Registry", "UninstallKey", "ActiveX"], data
    assert f"[ActiveX]\r\nC:\\Program Files\\{name}\\bin\\ctl.dll\r\n" in data, data
    assert uninstall_entry(ctx, name, "DisplayVersion") == "1.0.3"
    assert uninstall_entry(ctx, name, "Publisher") == "uxsetup tests"
    assert uninstall_entry(ctx, name, "NoModify") == "0x1"
    assert uninstall_entry(ctx, name, "EstimatedSize") is not None
    assert uninstall_entry(ctx, name, "InstallLocation") == f"C:\\Program Files\\{name}"


def uninstaller_log(ctx):
    log = ctx.drive_c("uxUninst.log")
    if log.exists():
        log.unlink()
    ctx.on_cleanup(lambda: log.unlink() if log.exists() else None)
    return log


# ---- cases ----

def test_round_trip_leaves_the_machine_as_it_was(ctx):
    name = unique(ctx, "roundtrip")
    pre = f"HKCU\\Software\\{name}-pre"
    ctx.wine(["reg", "add", pre, "/v", "Keep", "/d", "yes", "/f"], check=True)
    # The fixture marks its state in the registry; start from its end state.
    ctx.wine(["reg", "add", r"HKCU\Software\uxTests\ComFixture", "/v", "State", "/d", "unregistered", "/f"],
             check=True)
    setup = product_setup(ctx, name)
    log = silent_log(ctx, name)
    uninstaller_log(ctx)

    files0 = drive_snapshot(ctx)
    hklm0, hkcu0 = registry_snapshot(ctx, r"HKLM\Software"), registry_snapshot(ctx, r"HKCU\Software")

    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, (r, log.read_text("latin-1") if log.exists() else None)
    check_installed(ctx, name)
    command = uninstall_entry(ctx, name, "SilentUninstall")
    assert command and "/silent" in command, command

    r = run_registered(ctx, command)
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))

    files1 = drive_snapshot(ctx)
    hklm1, hkcu1 = registry_snapshot(ctx, r"HKLM\Software"), registry_snapshot(ctx, r"HKCU\Software")
    on_drive = differences(files0, files1, "drive_c")
    for d in on_drive:
        print("    " + d)  # every difference is listed; only the shared files may be among them
    left = [d for d in on_drive if not MAY_REMAIN.match(d.split(": ")[1])]
    left += registry_differences(ctx, hklm0, hklm1, "HKLM")
    left += registry_differences(ctx, hkcu0, hkcu1, "HKCU")
    assert not left, "\n".join(left)
    # The key that was there before keeps its value and loses only ours.
    assert reg_value(ctx, pre, "Keep") == "yes" and reg_value(ctx, pre, "Added") is None


def test_interactive_removal_through_the_registered_command(ctx):
    name = unique(ctx, "uninteractive")
    ctx.wine(["reg", "add", f"HKCU\\Software\\{name}-pre", "/v", "Keep", "/d", "yes", "/f"], check=True)
    r = ctx.wine([product_setup(ctx, name)], timeout=120)
    assert r.returncode == 0, r
    command = split_command(uninstall_entry(ctx, name, "UninstallString"))
    assert len(command) == 2 and command[0].lower() == r"c:\windows\system32\uxuninst.exe", command
    # No: nothing is removed.
    r = robot(ctx, [f"wait:Uninstall {name}", "click:No"], command)
    assert r.code == 1, r.stdout
    check_installed(ctx, name)
    r = robot(ctx, [f"wait:Uninstall {name}", "read", "click:Yes", f"wait:{name} Uninstall", "read", "click:OK"],
              command)
    assert r.code == 0, r.stdout
    texts = " ".join(" ".join(read.values()) for read in r.reads())
    assert f"Do you want to completely remove {name} and all of its components?" in texts, r.stdout
    assert f"{name} was successfully removed from your computer." in texts, r.stdout
    assert not ctx.drive_c("Program Files", name).exists()
    assert not ctx.drive_c(name + " Data").exists()
    assert uninstall_entry(ctx, name, "DisplayName") is None


def test_the_customers_own_files_stay_and_the_removal_succeeds(ctx):
    """A file the customer put into the product folder keeps the folder;
    everything the setup recorded goes, so the uninstall reports success
    (deployment tools read 2 as a failed removal) and names what it kept."""
    name = unique(ctx, "unmine")
    r = ctx.wine([product_setup(ctx, name)], timeout=120)
    assert r.returncode == 0, r
    mine = ctx.drive_c("Program Files", name, "bin", "my notes.txt")
    mine.write_bytes(b"the customer's own\r\n")
    log = uninstaller_log(ctx)
    r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
    assert r.returncode == 0, (r, text_of(log))
    text = text_of(log)
    assert "Hidden Message (Uninstall Code 800)" in text and f"{name} was successfully removed" in text, text
    assert (f"Folders not empty, kept:\r\n    C:\\Program Files\\{name}\\bin (my notes.txt)\r\n"
            f"    C:\\Program Files\\{name} (bin)") in text, text
    assert mine.read_bytes() == b"the customer's own\r\n"
    assert sorted(p.name for p in mine.parent.parent.rglob("*")) == ["bin", "my notes.txt"]
    assert uninstall_entry(ctx, name, "DisplayName") is None


def test_file_in_use_is_gone_after_a_restart(ctx):
    name = unique(ctx, "uninuse")
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"]))
    r = ctx.wine([product_setup(ctx, name)], timeout=120)
    assert r.returncode == 0, r
    log = uninstaller_log(ctx)
    busy = f"C:\\Program Files\\{name}\\readme.txt"
    with ctx.file_in_use(busy, from_win(ctx, busy)):
        r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
    assert r.returncode == 3010 & 0xFF, r  # restart pending; wine passes the low 8 bits
    text = text_of(log)
    assert "In use, removed when the computer restarts:\r\n    " + busy in text, text
    assert f"{name}\\readme.txt" in ctx.reg_query(SESSION, "PendingFileRenameOperations")
    assert from_win(ctx, busy).exists() and not ctx.drive_c(name + " Data").exists()
    assert uninstall_entry(ctx, name, "DisplayName") is None
    r = ctx.wine(["wineboot", "-r"], timeout=120)
    assert r.returncode == 0, r
    assert not from_win(ctx, busy).exists()
    # The folder went with it (the holder's marker aside).
    marker = pathlib.Path(str(from_win(ctx, busy)) + ".release")
    assert [p.name for p in from_win(ctx, busy).parent.glob("*")] in ([], [marker.name])


def snapshot(ctx):
    return (drive_snapshot(ctx), registry_snapshot(ctx, r"HKLM\Software"), registry_snapshot(ctx, r"HKCU\Software"),
            registry_snapshot(ctx, r"HKCR"))


def assert_same_machine(ctx, before, after):
    on_drive = differences(before[0], after[0], "drive_c")
    for d in on_drive:
        print("    " + d)
    left = [d for d in on_drive if not MAY_REMAIN.match(d.split(": ")[1])]
    left += registry_differences(ctx, before[1], after[1], "HKLM")
    left += registry_differences(ctx, before[2], after[2], "HKCU")
    left += registry_differences(ctx, before[3], after[3], "HKCR")
    assert not left, "\n".join(left)


def test_upgrade_then_uninstall_leaves_the_machine_as_it_was(ctx):
    """Version 1, then version 2 of the same product with other files and
    keys, then one uninstall: everything of both versions is gone."""
    name = unique(ctx, "upgrade")
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"{UNINSTALL}\\{name}")
    silent_log(ctx, name + "-v1")
    silent_log(ctx, name + "-v2")
    uninstaller_log(ctx)

    def version(v, files, key):
        inf = (f"[HKEY_CURRENT_USER]\r\n-(uk)Software\\{name}\\{key}:Version={v}\r\n").encode()
        return build(ctx, f"{name}-v{v}", {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
                                          "SetupInf": "setup.inf", "TempFolder": "1"},
                     [(f, f.encode() * v, 0) for f in files] + [("setup.inf", inf, 1)],
                     {0: f"<ProgramFilesDir>\\{name}", 1: "<TempDir>"}, product=name)

    v1 = version(1, ["app.exe", "old.dll", "sub\\v1only.txt"], "One")
    v2 = version(2, ["app.exe", "new.dll", "other\\v2only.txt"], "Two")
    before = snapshot(ctx)
    for setup in (v1, v2):
        r = ctx.wine([setup], timeout=120)
        assert r.returncode == 0, (setup, r)
    folder = ctx.drive_c("Program Files", name)
    assert (folder / "old.dll").exists() and (folder / "new.dll").exists()
    r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert_same_machine(ctx, before, snapshot(ctx))


def test_shared_file_goes_with_the_last_product(ctx):
    first, second = unique(ctx, "sharedA"), unique(ctx, "sharedB")
    shared = f"<CommonFilesDir>\\{first} Shared"
    shared_dir = ctx.drive_c("Program Files", "Common Files", f"{first} Shared")
    ctx.on_cleanup(lambda: shutil.rmtree(shared_dir, ignore_errors=True))
    dlls = r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", dlls, "/v", f"C:\\Program Files\\Common Files\\{first} Shared\\lib.dll", "/f"]))
    uninstaller_log(ctx)
    for product in (first, second):
        remove_keys(ctx, f"{UNINSTALL}\\{product}")
        silent_log(ctx, product)
        setup = build(ctx, product, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                      [("app.exe", product.encode(), 0), ("lib.dll", b"shared library", 1)],
                      {0: f"<ProgramFilesDir>\\{product}", 1: shared})
        r = ctx.wine([setup], timeout=120)
        assert r.returncode == 0, r
    lib = shared_dir / "lib.dll"
    counts = ctx.reg_query(dlls)
    r = run_registered(ctx, uninstall_entry(ctx, first, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"), counts)
    assert lib.exists() and not ctx.drive_c("Program Files", first).exists()
    r = run_registered(ctx, uninstall_entry(ctx, second, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert not lib.exists() and not shared_dir.exists()
    assert "lib.dll" not in ctx.reg_query(dlls)


def test_a_shared_file_named_by_its_short_spelling_is_counted_as_one(ctx):
    # Product A names the shared folder in its 8.3 spelling, B in its long
    # one: one file, one count of 2, and A's removal leaves it to B.
    first, second = unique(ctx, "shortA"), unique(ctx, "shortB")
    shared_dir, lib_path = ctx.shared_library(f"{first} Shared Folder")
    shared_dir.mkdir(parents=True)
    common = "C:\\Program Files\\Common Files"
    listing = ctx.wine(["cmd", "/c", "dir", "/x", common]).stdout
    leaf = next((m.group(1) for m in re.finditer(r"<DIR>[ \t]+(\S+)[ \t]+(.+)$", listing, re.M)
                 if m.group(2).strip() == shared_dir.name), "")
    assert "~" in leaf, listing
    short = f"{common}\\{leaf}"
    uninstaller_log(ctx)
    for product, folder in ((first, short), (second, "<CommonFilesDir>\\" + shared_dir.name)):
        remove_keys(ctx, f"{UNINSTALL}\\{product}")
        setup = build(ctx, product, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                      [("app.exe", product.encode(), 0), ("lib.dll", b"shared library", 1)],
                      {0: f"<ProgramFilesDir>\\{product}", 1: folder})
        assert ctx.wine([setup], timeout=120).returncode == 0
    assert reg_value(ctx, ctx.SHARED_DLLS, lib_path) == "0x2", ctx.reg_query(ctx.SHARED_DLLS)
    assert "~" not in text_of(ctx.drive_c("Program Files", first, f"{first}.del")).split("[Folders]")[0]
    r = run_registered(ctx, uninstall_entry(ctx, first, "SilentUninstall"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert (shared_dir / "lib.dll").exists() and reg_value(ctx, ctx.SHARED_DLLS, lib_path) == "0x1"
    r = run_registered(ctx, uninstall_entry(ctx, second, "SilentUninstall"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert not (shared_dir / "lib.dll").exists() and reg_value(ctx, ctx.SHARED_DLLS, lib_path) is None


def test_an_uninstall_stopped_after_lowering_the_counts_lowers_none_again(ctx):
    # Product A's uninstall was killed after it lowered the shared count (its
    # mark in the entry says so) and before its data file went: run again, it
    # ends the removal without lowering the count a second time, so B's copy
    # of the shared file stays until B goes.
    first, second = unique(ctx, "relA"), unique(ctx, "relB")
    shared = f"<CommonFilesDir>\\{first} Shared"
    shared_dir, lib_path = ctx.shared_library(f"{first} Shared")
    dlls = ctx.SHARED_DLLS
    uninstaller_log(ctx)
    for product in (first, second):
        remove_keys(ctx, f"{UNINSTALL}\\{product}")
        setup = build(ctx, product, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                      [("app.exe", product.encode(), 0), ("lib.dll", b"shared library", 1)],
                      {0: f"<ProgramFilesDir>\\{product}", 1: shared})
        assert ctx.wine([setup], timeout=120).returncode == 0
    assert reg_value(ctx, dlls, lib_path) == "0x2"
    ctx.use_built_uninstaller()
    # The state the killed run left: A's count taken off, the mark set.
    assert ctx.wine(["reg", "add", dlls, "/v", lib_path, "/t", "REG_DWORD", "/d", "1", "/f"]).returncode == 0
    assert ctx.wine(["reg", "add", f"{UNINSTALL}\\{first}", "/v", "UninstallCountsReleased", "/t", "REG_DWORD",
                     "/d", "1", "/f"]).returncode == 0
    r = run_registered(ctx, uninstall_entry(ctx, first, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert (shared_dir / "lib.dll").exists() and reg_value(ctx, dlls, lib_path) == "0x1"
    assert not ctx.drive_c("Program Files", first).exists()
    r = run_registered(ctx, uninstall_entry(ctx, second, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert not shared_dir.exists() and reg_value(ctx, dlls, lib_path) is None


def test_an_uninstaller_killed_anywhere_ends_as_one_complete_removal(ctx):
    # The uninstaller of A is killed at points swept over its run, then its
    # registered command runs again while the entry is there: every time
    # the end is the one of a complete removal, with B's count of the
    # shared library left at 1.
    first, second = unique(ctx, "ukillA"), unique(ctx, "ukillB")
    shared_dir, lib_path = ctx.shared_library(f"{first} Shared")
    shared = f"<CommonFilesDir>\\{first} Shared"
    setups = {}
    for product, files in ((first, [(f"d{i % 8}\\f{i:03d}.txt", b"a" * 100, 0) for i in range(400)]),
                           (second, [("app.exe", b"b", 0)])):
        remove_keys(ctx, f"{UNINSTALL}\\{product}")
        ctx.on_cleanup(lambda p=product: shutil.rmtree(ctx.drive_c("Program Files", p), ignore_errors=True))
        setups[product] = build(ctx, product, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                                files + [("lib.dll", b"shared library", 1)],
                                {0: f"<ProgramFilesDir>\\{product}", 1: shared})
    assert ctx.wine([setups[second]], timeout=120).returncode == 0
    ctx.use_built_uninstaller()
    uninstaller_log(ctx)
    hit = set()
    for delay in (0.4, 0.8, 1.2, 1.6, 2.0, 2.6):
        assert ctx.wine([setups[first]], timeout=120).returncode == 0
        assert reg_value(ctx, ctx.SHARED_DLLS, lib_path) == "0x2"
        command = uninstall_entry(ctx, first, "SilentUninstall")
        proc = ctx.wine_popen(split_command(command))
        time.sleep(delay)
        ctx.kill(proc)
        left = sum(1 for _ in ctx.drive_c("Program Files", first).rglob("*.txt"))
        hit.add("before" if left == 400 else "after" if left == 0 else "during")
        if reg_value(ctx, f"{UNINSTALL}\\{first}", "DisplayName") is not None:
            r = run_registered(ctx, command)
            assert r.returncode == 0, (delay, r, text_of(ctx.drive_c("uxUninst.log")))
        assert not ctx.drive_c("Program Files", first).exists(), delay
        assert reg_value(ctx, f"{UNINSTALL}\\{first}", "DisplayName") is None, delay
        assert (shared_dir / "lib.dll").exists() and reg_value(ctx, ctx.SHARED_DLLS, lib_path) == "0x1", \
            (delay, ctx.reg_query(ctx.SHARED_DLLS))
    assert "during" in hit or len(hit) > 1, hit  # the sweep met the run, not only its ends
    r = run_registered(ctx, uninstall_entry(ctx, second, "SilentUninstall"))
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert not shared_dir.exists() and reg_value(ctx, ctx.SHARED_DLLS, lib_path) is None


def test_a_counted_file_in_the_system_folder_goes_with_its_last_product(ctx):
    # The system folder is the Windows folder's and refused to the rules; a
    # library that two products brought there (new, so counted from 1) stays
    # while one of them counts it and goes with the last.
    first, second = unique(ctx, "sysA"), unique(ctx, "sysB")
    dll = f"ux{first[-6:]}.dll"
    system = ctx.drive_c("windows", "system32")
    lib_path = f"C:\\windows\\system32\\{dll}"
    dlls = ctx.SHARED_DLLS
    ctx.on_cleanup(lambda: (system / dll).unlink() if (system / dll).exists() else None)
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", dlls, "/v", lib_path, "/f"]))
    uninstaller_log(ctx)
    for product in (first, second):
        remove_keys(ctx, f"{UNINSTALL}\\{product}")
        setup = build(ctx, product, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0,1"},
                      [("app.exe", product.encode(), 0), (dll, b"system library", 1)],
                      {0: f"<ProgramFilesDir>\\{product}", 1: "<SystemDir>"})
        assert ctx.wine([setup], timeout=120).returncode == 0
    assert reg_value(ctx, dlls, lib_path) == "0x2"
    ctx.use_built_uninstaller()
    r = run_registered(ctx, uninstall_entry(ctx, first, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert (system / dll).exists() and reg_value(ctx, dlls, lib_path) == "0x1"
    r = run_registered(ctx, uninstall_entry(ctx, second, "SilentUninstall"))
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_text("latin-1"))
    assert not (system / dll).exists() and reg_value(ctx, dlls, lib_path) is None
    assert (system / "kernel32.dll").exists()


def test_file_type_registered_by_the_setup_is_removed(ctx):
    name = unique(ctx, "filetype")
    ext, progid = f".ux{ctx.work.name[-6:].lower().replace('_', 'x')}", f"uxTests.{name}"
    remove_keys(ctx, f"HKCR\\{ext}", f"HKCR\\{progid}", f"{UNINSTALL}\\{name}")
    silent_log(ctx, name)
    log = uninstaller_log(ctx)
    inf = ("[HKEY_CLASSES_ROOT]\r\n"
           f"-(uk){ext}:={progid}\r\n"
           f"-(uk){progid}:=Davo Document\r\n"
           f"-(uk){progid}\\shell\\open\\command:=<ProgramFilesDir>\\{name}\\app.exe \"%1\"\r\n").encode()
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
                              "SetupInf": "setup.inf", "TempFolder": "1"},
                  [("app.exe", b"app", 0), ("setup.inf", inf, 1)], {0: f"<ProgramFilesDir>\\{name}", 1: "<TempDir>"})
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    assert reg_value(ctx, f"HKCR\\{ext}", "") == progid
    r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
    assert r.returncode == 0, (r, log.read_text("latin-1"))
    for key in (f"HKCR\\{ext}", f"HKCR\\{progid}"):
        assert ctx.wine(["reg", "query", key]).returncode != 0, key


def test_next_setup_removes_the_earlier_product(ctx):
    name = unique(ctx, "earlier")
    r = ctx.wine([product_setup(ctx, name)], timeout=120)
    assert r.returncode == 0, r
    later = unique(ctx, "later")
    remove_keys(ctx, f"{UNINSTALL}\\{later}")
    question = f"Do you want setup to remove existing {name} from your system before continue? (recommended)"

    # Silent: the question ends the setup (exit 8) and nothing is removed.
    log = silent_log(ctx, later)
    setup = build(ctx, later, {"Silent": "yes"}, [("b.txt", b"b", 0)], {0: f"C:\\{later}"},
                  sections={"RemoveProducts": [name]})
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, r
    assert question in text_of(log)
    check_installed(ctx, name)

    # Interactive: Yes runs the earlier product's SilentUninstall, waits for
    # it, and the setup goes on.
    setup = build(ctx, later + "i", {}, [("b.txt", b"b", 0)], {0: f"C:\\{later}"},
                  sections={"RemoveProducts": [name]}, product=later)
    r = robot(ctx, [f"wait:{later}i Setup", "read", "click:Yes", "wait:Information", "expect:Setup completed.",
                    "click:OK"], [setup], deadline=120)
    assert r.code == 0, r.stdout
    assert any(question in line for read in r.reads() for line in read.values()), r.stdout
    assert not ctx.drive_c("Program Files", name).exists()
    assert uninstall_entry(ctx, name, "DisplayName") is None
    assert ctx.drive_c(later, "b.txt").exists()


def test_setup_keeps_a_newer_uninstaller_and_replaces_an_older_one(ctx):
    """Versioned stand-ins for the uninstaller: none (oldest), 2.0.0.49,
    3.0.0.2 and 3.1.0.0; the machine's copy is put back afterwards."""
    system = ctx.drive_c("windows", "system32")
    target = system / "uxUninst.exe"
    saved = target.read_bytes() if target.exists() else None
    ctx.on_cleanup(lambda: target.write_bytes(saved) if saved is not None else target.unlink())
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"]))
    name = unique(ctx, "uninstversion")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    src = ctx.work / "a.txt"
    src.write_bytes(b"a")
    project = ctx.work / "p.ini"
    project.write_text(f"[Package]\nSilent=yes\nRegisterUninstall=yes\nUninstallFolders=0\n"
                       f"[Messages]\nProductName={name}\n[Folders]\n0=C:\\{name}\n[Files]\na.txt={src}\n")

    def version(v):
        return ctx.tool("versioned_" + v.replace(".", "_") if v else "unversioned")

    release = pathlib.Path(str(target) + ".release")  # left by the file holder
    ctx.on_cleanup(lambda: release.unlink() if release.exists() else None)

    def setup_with(v):
        out = ctx.work / f"s-{v}.exe"
        silent_log(ctx, out.stem)
        ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", ctx.stubs, "--uninstaller", version(v), "--quiet"])
        return out

    def temp_files():
        return sorted(p.name for p in system.glob("*.tmp"))

    before = temp_files()
    target.write_bytes(version(None).read_bytes())
    # (A packed setup's uninstaller is its loader with the carried
    # program's version block: compared by version.)
    for carried, expected in (("3.0.0.2", "3.0.0.2"), ("2.0.0.49", "3.0.0.2"), ("3.0.0.2", "3.0.0.2")):
        r = ctx.wine([setup_with(carried)], timeout=60)
        assert r.returncode == 0, (carried, r)
        assert file_version(target) == expected, (carried, expected, file_version(target))
        assert temp_files() == before, temp_files()
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "SilentUninstall")

    # In use: replaced at the next start; the old one serves until then.
    newer = setup_with("3.1.0.0")
    with ctx.file_in_use(r"C:\windows\system32\uxUninst.exe", target):
        r = ctx.wine([newer], timeout=60)
    assert r.returncode == 0, r
    assert file_version(target) == "3.0.0.2"
    assert "uxUninst.exe" in ctx.reg_query(SESSION, "PendingFileRenameOperations")
    assert ctx.wine(["wineboot", "-r"], timeout=120).returncode == 0
    assert file_version(target) == "3.1.0.0"
    assert temp_files() == before, temp_files()


def test_no_product_entry_without_an_uninstaller(ctx):
    """When the uninstaller cannot be put in place (here a folder stands
    where it belongs), the product is not registered and the setup fails."""
    system = ctx.drive_c("windows", "system32")
    target = system / "uxUninst.exe"
    saved = target.read_bytes() if target.exists() else None
    if target.exists():
        target.unlink()
    target.mkdir()

    def restore():
        shutil.rmtree(target, ignore_errors=True)
        if saved is not None:
            target.write_bytes(saved)
    ctx.on_cleanup(restore)
    name = unique(ctx, "nouninst")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    log = silent_log(ctx, name)
    before = sorted(p.name for p in system.glob("*.tmp"))
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("a.txt", b"a", 0)], {0: f"C:\\{name}"})
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, r
    assert "Setup aborted." in text_of(log)
    assert uninstall_entry(ctx, name, "DisplayName") is None
    assert sorted(p.name for p in system.glob("*.tmp")) == before


def test_only_setups_that_register_uninstall_carry_the_uninstaller(ctx):
    # The stub itself only learns to write the uninstaller out: the
    # uninstaller travels, compressed, in the setups that need it (a plain
    # setup's is a program of its own, a packed one's the loader to put
    # around its engine), and costs them its compressed size and no more. It
    # takes the package's coding: LZMA by default, zlib in a setup that
    # keeps the classic format (which also gets an engine with zlib).
    name = unique(ctx, "carry")
    src = ctx.work / "a.txt"
    src.write_bytes(b"a")
    sizes, carried = {}, {}
    for register, coding in (("yes", "lzma"), ("yes", "zlib"), ("no", "lzma"), ("no", "zlib")):
        project = ctx.work / f"p-{register}-{coding}.ini"
        project.write_text(f"[Package]\nRegisterUninstall={register}\nUninstallFolder=C:\\{name}\nCompression={coding}\n"
                           f"[Messages]\nProductName={name}\n[Folders]\n0=C:\\{name}\n[Files]\na.txt={src}\n")
        out = ctx.work / f"s-{register}-{coding}.exe"
        ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", ctx.stubs, "--quiet"])
        listing = ctx.run([ctx.vqpack, "list", out]).stdout
        m = re.search(r"UNINSTALLER\s+([\d,]+) bytes \((\w+)\), version (\S+)", listing)
        assert bool(m) == (register == "yes"), listing
        if m:
            assert m.group(2) == coding and m.group(3) != "none", listing
            carried[coding] = int(m.group(1).replace(",", ""))
            ctx.run([ctx.vqpack, "verify", out])  # the carried program decodes whole
        sizes[register, coding] = out.stat().st_size
    assert carried["lzma"] < carried["zlib"], carried
    for coding in ("lzma", "zlib"):
        grown = sizes["yes", coding] - sizes["no", coding]
        # Resource data is aligned to 512 bytes; the package differs a little.
        assert abs(grown - carried[coding]) <= 1024, (sizes, carried)
    lite = ctx.stubs / "uxSetupStubLite.exe"
    print(f"    a setup grows by {sizes['yes', 'lzma'] - sizes['no', 'lzma']} bytes with the uninstaller "
          f"({carried['zlib']} bytes as zlib); the stub is {ctx.stub.stat().st_size} bytes, "
          f"the smaller stub {lite.stat().st_size if lite.exists() else 'missing'}")


def test_64bit_windows_registers_the_uninstaller_where_it_is(ctx):
    """The whole round trip in a 64-bit prefix of its own."""
    env, prefix = ctx.other_prefix("wineprefix64", arch="win64")
    if not (prefix / "drive_c" / "windows" / "syswow64").is_dir():
        raise Unavailable("the 64-bit Wine prefix has no 32-bit side here")

    def wine64(args, timeout=120):
        return ctx.wine_in(env, args, timeout=timeout)

    name = f"uxe2e-wow64-{ctx.work.name[-6:]}"
    drive = prefix / "drive_c"
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("app.txt", b"app", 0), ("sub\\b.txt", b"b", 0)], {0: f"<ProgramFilesDir>\\{name}"})
    r = wine64([setup])
    assert r.returncode == 0, r
    installed = drive / "Program Files (x86)" / name
    assert (installed / "sub" / "b.txt").exists()
    assert (drive / "windows" / "syswow64" / "uxUninst.exe").exists()
    # The list of programs is read by 64-bit programs: the 32-bit view's key.
    key = f"HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{name}"
    out = wine64(["reg", "query", key, "/v", "SilentUninstall"]).stdout
    m = re.search(r"SilentUninstall\s+REG_SZ\s+(.*?)\s*$", out, re.M)
    assert m, out
    command = m.group(1)
    assert split_command(command)[0].lower() == r"c:\windows\syswow64\uxuninst.exe", command
    # Run as a 64-bit program would: system32 would not hold it.
    bat = ctx.work / "run64.bat"
    bat.write_bytes(b"@" + command.encode("latin-1") + b"\r\n@exit %errorlevel%\r\n")
    r = wine64(["cmd", "/c", ctx.winpath(bat)])
    assert r.returncode == 0, r
    assert not installed.exists()
    assert wine64(["reg", "query", key]).returncode != 0
