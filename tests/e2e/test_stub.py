"""The stub installs packages built by vqpack: silently, driven by the robot
as a person would, and hosted by another program's window."""
import hashlib
import os
import re
import shutil
import subprocess
import time
import zlib
from e2e_tools import text_of


# ---- helpers ----

def transcript(out):
    return [re.sub(r"^\[\s*\d+ ms\] ", "", line) for line in out.splitlines() if line.startswith("[")]


def unique(ctx, what):
    """A name for this case's folders and files, removed at the end."""
    name = f"uxe2e-{what}-{ctx.work.name[-6:]}"
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c("Program Files", name), ignore_errors=True))
    return name


def build(ctx, setup_name, package, files, folders=None, messages=None, stub=None):
    """Writes the project and its files, runs vqpack; returns the setup's path.

    files: list of (stored name, content bytes, folder or None, coding or None).
    """
    src = ctx.work / ("src-" + setup_name)
    src.mkdir()
    lines = ["[Package]"] + [f"{k}={v}" for k, v in package.items()]
    lines += ["[Messages]", "ProductName=E2E Product", f"SetupName={setup_name}"]
    lines += [f"{k}={v}" for k, v in (messages or {}).items()]
    lines += ["[Folders]"] + [f"{k}={v}" for k, v in (folders or {}).items()]
    lines += ["[Files]"]
    for i, (name, content, folder, coding) in enumerate(files):
        source = src / f"f{i}.bin"
        source.write_bytes(content)
        entry = f"{name}={source}," + ("target" if folder is None else str(folder))
        if coding is not None:
            entry += "," + coding
        lines.append(entry)
    project = src / "project.ini"
    project.write_text("\r\n".join(lines) + "\r\n")
    out = ctx.work / f"{setup_name}.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", stub or ctx.stubs, "--quiet"])
    return out


def silent_log(ctx, setup_name):
    log = ctx.drive_c(setup_name + ".log")
    if log.exists():
        log.unlink()
    ctx.on_cleanup(lambda: log.unlink() if log.exists() else None)
    return log


def robot(ctx, steps, program_args, deadline=60):
    return ctx.wine([ctx.tool("robot"), f"/deadline:{deadline}"] + steps + ["--"] + program_args,
                    timeout=deadline + 30)


def host(ctx, script, program_args, deadline=60):
    r = ctx.wine([ctx.tool("host"), f"/deadline:{deadline}"] + script + ["--"] + program_args,
                 timeout=deadline + 30)
    notes = [(int(m.group(1)), int(m.group(2)), m.group(3), m.group(4))
             for m in re.finditer(r"code=(\d+) lparam=(-?\d+) (sent|posted) reply=(\S+)", r.stdout)]
    return r, notes


def temp_dir(ctx):
    """The Windows temporary folder of the prefix, as a Linux path."""
    for cand in sorted(ctx.prefix.glob("drive_c/users/*/AppData/Local/Temp")) + \
            sorted(ctx.prefix.glob("drive_c/users/*/Temp")) + [ctx.drive_c("windows", "temp")]:
        if cand.is_dir() and "Public" not in str(cand):
            return cand
    raise AssertionError("no temporary folder in the prefix")


def payload(n, seed):
    """n bytes that compress somewhat, different per seed."""
    out = bytearray()
    x = seed * 2654435761 % 2**32 or 1
    while len(out) < n:
        x = (x * 1103515245 + 12345) % 2**31
        out += f"line {x % 1000:03d} of file {seed}\n".encode()
    return bytes(out[:n])


# ---- silent runs ----

def test_silent_install_follows_the_folder_list_and_logs(ctx):
    name = unique(ctx, "silent")
    log = silent_log(ctx, name)
    files = [("readme.txt", b"hello\r\n", 0, None), ("data\\big.bin", payload(200000, 1), 1, None),
             ("plain.txt", b"stored plain", 0, "none"), ("at-target.txt", b"target", None, None)]
    setup = build(ctx, name, {"Silent": "yes", "FixedTargetFolder": f"<ProgramFilesDir>\\{name}\\fixed"},
                  files, folders={0: f"<ProgramFilesDir>\\{name}", 1: f"<TempDir>\\{name}"})
    tmp = temp_dir(ctx) / name
    ctx.on_cleanup(lambda: shutil.rmtree(tmp, ignore_errors=True))
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    pf = ctx.drive_c("Program Files", name)
    assert (pf / "readme.txt").read_bytes() == b"hello\r\n"
    assert (tmp / "data" / "big.bin").read_bytes() == payload(200000, 1)
    assert (pf / "plain.txt").read_bytes() == b"stored plain"
    assert (pf / "fixed" / "at-target.txt").read_bytes() == b"target"
    text = text_of(log)
    assert text.startswith("Created on "), text
    assert "Hidden Message (Welcome Message Code 262)" in text, text
    assert "Hidden Message (Setup Message Code 261): \r\n\r\nSetup completed." in text, text
    assert "Error" not in text, text


def test_silent_damaged_file_ends_with_code_261_and_exit_8(ctx):
    name = unique(ctx, "damaged")
    log = silent_log(ctx, name)
    second = payload(150000, 2)
    files = [("first.txt", payload(3000, 3), 0, None), ("second.txt", second, 0, None),
             ("third.txt", payload(3000, 4), 0, None)]
    # One zlib record per file, so that the damage hits one file's bytes.
    setup = build(ctx, name, {"Silent": "yes", "Compression": "zlib"}, files, folders={0: f"C:\\{name}"})
    image = bytearray(setup.read_bytes())
    stored = zlib.compress(second)
    at = image.find(stored[:64])
    assert at > 0, "the stored bytes of second.txt were not found in the setup"
    for k in range(len(stored) // 2, len(stored) // 2 + 64):
        image[at + k] ^= 0x5A
    setup.write_bytes(bytes(image))
    r = ctx.wine([setup], timeout=120)  # a message box would hang it until the time-out
    assert r.returncode == 8, r
    text = text_of(log)
    assert f"Error (Setup Extract Files Code 261): \r\n\r\nCannot write to file:\r\n\"C:\\{name}\\second.txt\"" in text, text
    # The run is taken back: the first file and the folder it made go too.
    assert not ctx.drive_c(name).exists()
    assert "Setup completed" not in text


def _empty_messages_setup(ctx, name, silent):
    setup = build(ctx, name, {"Silent": "yes" if silent else "no"}, [("a.txt", b"a", 0, None)],
                  folders={0: f"C:\\{name}"})
    image = bytearray(setup.read_bytes())
    first = f"{name}\r\n".encode()
    at = image.find(first)
    assert at > 2, "message text not found"
    length = int.from_bytes(image[at - 2:at], "little")
    assert image[at + length - 2:at + length] == b"\r\n" and length >= 22 * 2, length
    image[at - 2:at] = b"\0\0"  # the message text is now empty
    setup.write_bytes(bytes(image))
    return setup


def test_empty_message_text_is_an_invalid_package(ctx):
    name = unique(ctx, "nomsg")
    log = silent_log(ctx, name)
    r = ctx.wine([_empty_messages_setup(ctx, name, True)], timeout=60)
    assert r.returncode == 8, r
    assert "Error (Initialization Code 258)" in text_of(log)
    assert not ctx.drive_c(name, "a.txt").exists()

    name = unique(ctx, "nomsgi")
    setup = _empty_messages_setup(ctx, name, False)
    r = robot(ctx, ["msgbox:Invalid file format.|OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 8, r.stdout  # a failure, with or without a window
    assert 'msgbox title="Error" text="Invalid file format."' in r.stdout, r.stdout
    assert not ctx.drive_c(name + ".log").exists()


def _older_setup(ctx, name, files):
    """A setup whose package has the layout of older builders: no fields
    15..23 between the manifest lines and the message text."""
    setup = build(ctx, name, {"Silent": "yes"}, files, folders={0: f"C:\\{name}"})
    image = bytearray(setup.read_bytes())
    dumped = ctx.work / f"{name}.pkg"
    ctx.run(["wrestool", "-x", "--raw", "--type=10", "--name=VQ_STORAGE", "-o", dumped, setup])
    raw = dumped.read_bytes()
    start = image.find(raw)
    assert start > 0 and image.find(raw, start + 1) < 0
    messages = raw.find(f"{name}\r\n".encode()) - 2
    # The group vqpack writes without CopySetup: 1 + 8 + 1 + 1 + 1 + 4 + 1.
    group = 17
    assert raw[messages - group + 9] == 0 and raw[messages - 5:messages - 1] == b"\xff\xff\xff\xff"
    older = raw[:messages - group] + raw[messages:]
    # Same place, shorter resource: the freed bytes stay as padding.
    image[start:start + len(raw)] = older + bytes(group)
    entry = [i for i in range(0, len(image) - 12, 4)
             if image[i + 4:i + 16] == len(raw).to_bytes(4, "little") + bytes(8)]
    assert len(entry) == 1, entry
    image[entry[0] + 4:entry[0] + 8] = len(older).to_bytes(4, "little")
    # The digest the builder records beside the package follows it.
    for case in (str.lower, str.upper):
        old_digest = case(hashlib.sha256(raw).hexdigest()).encode()
        at = image.find(old_digest)
        if at >= 0:
            image[at:at + 64] = case(hashlib.sha256(older).hexdigest()).encode()
    setup.write_bytes(bytes(image))
    return setup


def test_older_packages_without_the_late_fields_install(ctx):
    # The data area ends the package: that, not the first bytes of the
    # message text, tells where the setup fields end.
    for size in (0, 300 * 1024, 3 * 1024 * 1024):
        name = unique(ctx, f"old{size}")
        log = silent_log(ctx, name)
        setup = _older_setup(ctx, name, [("a.txt", b"", 0, "none"), ("data.bin", payload(size, 5), 0, "none")])
        listing = ctx.run([ctx.vqpack, "list", setup]).stdout
        assert "the package ends before the fields below" in listing, listing
        ctx.run([ctx.vqpack, "verify", setup])
        r = ctx.wine([setup], timeout=120)
        assert r.returncode == 0, (size, r, log.read_bytes() if log.exists() else b"")
        assert ctx.drive_c(name, "data.bin").read_bytes() == payload(size, 5), size
        assert ctx.drive_c(name, "a.txt").read_bytes() == b""


# ---- interactive runs driven by the robot ----

def test_welcome_password_progress_and_final_message(ctx):
    name = unique(ctx, "pwd")
    files = [(f"f{i}.txt", payload(50000, 10 + i), 0, None) for i in range(3)]
    setup = build(ctx, name, {"Password": "open sesame", "FixedTargetFolder": f"C:\\{name}"}, files,
                  folders={0: f"C:\\{name}"},
                  messages={"WelcomeText": "Install <ProductName>?", "ProgressText": "Copying the files..."})
    r = robot(ctx, [
        "wait:" + name, "expect:Install E2E Product?", "click:Yes",
        "wait:Password", "read",
        "type:11|wrong", "click:OK", "expect:The password is not correct", "read",
        "type:|x", "read",                       # typing clears the error line
        "type:11|open sesame", "key:Enter",
        "watch:" + name, "wait:" + name, "read", "gone|timeout=30",
        "wait:Information", "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    lines = transcript(r.stdout)
    windows = [i for i, l in enumerate(lines) if l.startswith("window ")]
    pw1, pw2, pw3, prog = (lines[i:i + 8] for i in windows[:4])
    assert 'title="Password"' in pw1[0] and 'defid=1' in pw1[0], pw1
    assert any('id=10 text="Enter the password to install E2E Product:"' in l for l in pw1), pw1
    assert any("id=11" in l and "password" in l and "focus" in l for l in pw1), pw1
    assert any('id=12 text=""' in l for l in pw1), pw1
    assert any('id=1 text="OK"' in l and "default" in l for l in pw1), pw1
    assert any('id=12 text="The password is not correct. Please try again."' in l for l in pw2), pw2
    assert any('id=12 text=""' in l for l in pw3), pw3
    assert f'title="{name}"' in prog[0], prog
    assert any('id=10 text="Copying the files..."' in l for l in prog), prog
    assert any("msctls_progress32" in l and "id=104" in l for l in prog), prog
    assert any('id=2 text="Cancel"' in l and "enabled" in l for l in prog), prog
    visible = int(re.search(r"gone .* visible=(\d+) ms", r.stdout).group(1))
    assert visible >= 1200, visible
    for i in range(3):
        assert ctx.drive_c(name, f"f{i}.txt").read_bytes() == payload(50000, 10 + i)


def test_cancel_during_the_third_file_asks_and_takes_the_run_back(ctx):
    name = unique(ctx, "cancel")
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "sub").write_bytes(b"")  # a file where the third file's folder must go
    files = [("1.txt", b"one", 0, None), ("2.txt", b"two", 0, None), ("sub\\3.txt", payload(30000, 5), 0, None),
             ("4.txt", b"four", 0, None), ("5.txt", b"five", 0, None)]
    setup = build(ctx, name, {}, files, folders={0: f"C:\\{name}"}, messages={"WelcomeText": ""})
    # The third file stops at an error box; Cancel is pressed in the progress
    # dialog meanwhile, the obstacle goes, and Retry writes the third file.
    # Then the setup asks; Yes takes back the three files and the folder.
    steps = ["wait:Error", "wait:" + name, "read", "click:Cancel", "sleep:1500",
             "msgbox:Cannot write to file|Retry", "wait:" + name + "|with=Do you want to stop the setup?", "read",
             "click:Yes", "wait:Information", "expect:Setup aborted. Nothing was installed.", "click:OK", "end"]
    robot_run = subprocess.Popen(["wine", str(ctx.tool("robot")), "/deadline:60"] + steps + ["--", ctx.winpath(setup)],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = []
    try:
        for line in robot_run.stdout:
            out.append(line)
            if 'title="Error"' in line and (folder / "sub").is_file():
                (folder / "sub").unlink()
        robot_run.wait(timeout=90)
    finally:
        if robot_run.poll() is None:
            robot_run.kill()
    out = "".join(out)
    assert robot_run.returncode == 1, out   # stopped by the person
    assert "Abort" in out and "Retry" in out and "Ignore" in out, out   # nothing was read yet
    assert 'id=6 text="&Yes"' in out and 'id=7 text="&No"' in out, out
    assert sorted(p.name for p in folder.iterdir()) == [], list(folder.iterdir())  # the folder was there before


def test_escape_asks_and_no_goes_on(ctx):
    # The work runs inside the progress dialog's own message handling:
    # Escape must reach the dialog manager there as well.
    name = unique(ctx, "escape")
    # Enough files that writing them outlasts the wait before the key, on
    # an idle machine too (one solid block decodes them quickly).
    files = [(f"{i:04d}.bin", payload(20000, 40 + i), 0, None) for i in range(1000)]
    setup = build(ctx, name, {}, files, folders={0: f"C:\\{name}"}, messages={"WelcomeText": ""})
    r = robot(ctx, ["wait:" + name, "sleep:300", "key:Escape", "wait:" + name + "|with=Do you want to stop",
                    "click:No", "wait:Information", "expect:Setup completed.", "click:OK", "end"],
              [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert len(list(ctx.drive_c(name).glob("*.bin"))) == 1000
    assert not list(ctx.drive_c(name).glob("~ux*"))


def test_folder_browser_cancel_question_and_numbered_subfolder(ctx):
    name = unique(ctx, "browse")
    base = ctx.drive_c(name)
    (base / "Setup1").mkdir(parents=True)
    setup = build(ctx, name, {"AskTargetFolder": "yes", "FolderPage": "no", "NumberedSubfolder": "yes"},
                  [("x.txt", b"x", None, None)], messages={"WelcomeText": "", "SubfolderFormat": "Setup%d"})
    r = robot(ctx, [f"folder:C:\\{name}|cancel", "msgbox:No folder was chosen.|No",
                    f"folder:C:\\{name}|ok", "wait:Information", "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert (base / "Setup2" / "x.txt").read_bytes() == b"x"
    assert not (base / "Setup1" / "x.txt").exists()
    # Yes to the question ends the setup.
    r = robot(ctx, [f"folder:C:\\{name}|cancel", "msgbox:No folder was chosen.|Yes",
                    "wait:Information", "expect:Setup aborted.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 1, r.stdout  # stopped by the person
    assert not (base / "Setup3").exists()


def test_wnd_with_letters_uses_the_package_path_and_shows_dialogs(ctx):
    name = unique(ctx, "wndtext")
    setup = build(ctx, name, {}, [("y.txt", b"y", 0, None)], folders={0: f"C:\\{name}"},
                  messages={"WelcomeText": "Go?"})
    # The bare stub installs the package held by another module.
    r = robot(ctx, ["wait:" + name, "expect:Go?", "click:Yes", "wait:Information", "expect:Setup completed.", "click:OK", "end"],
              [ctx.winpath(ctx.stub), "/wnd:abc", ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert ctx.drive_c(name, "y.txt").read_bytes() == b"y"
    # A module without a package, and the bare stub itself, end quietly.
    for args in ([ctx.winpath(ctx.tool("sleeper"))], []):
        t0 = time.time()
        r = ctx.wine([ctx.stub] + args, timeout=60)
        assert r.returncode == 0 and time.time() - t0 < 30, r


# ---- hosted runs ----

def test_host_receives_the_notifications_in_order(ctx):
    # Per file (zlib records) the bar starts at half a file's share; by bytes
    # (an LZMA block, here of four equal files) it starts at 0.
    for coding, first in (("zlib", 12), ("lzma", 0)):
        name = unique(ctx, "host" + coding)
        files = [(f"{i}.txt", payload(1000, 20 + i), 0, None) for i in range(4)]
        setup = build(ctx, name, {"ShowFinalMessage": "no", "Compression": coding}, files,
                      folders={0: f"C:\\{name}"})

        def check(notes, way, reply):
            progress = [n for n in notes if n[0] == 0]
            others = [n for n in notes if n[0] != 0]
            assert notes[:2] == [(1, 0, "sent", reply), (4, 0, "posted", "-")], notes
            assert all(n[2:] == (way, "0" if way == "sent" else "-") for n in progress), notes
            percents = [n[1] for n in progress]
            # 95 comes only when the files took less than the dialog's minimum time.
            assert percents in ([first, 25, 50, 75, 100, 95, 100], [first, 25, 50, 75, 100, 100]), notes
            assert notes[2:2 + len(progress)] == progress, notes  # between the start and the end notices
            assert others[2:] == [(5, 0, "posted", "-"), (8, 0, "sent", "0"), (10, 0, "posted", "-")], notes

        r, notes = host(ctx, ["reply:1=1"], [ctx.winpath(setup)])
        assert r.returncode == 0, r.stdout
        check(notes, "sent", "1")
        # A host that does not take over cancelling gets the progress posted.
        shutil.rmtree(ctx.drive_c(name))
        r, notes = host(ctx, [], [ctx.winpath(setup)])
        assert r.returncode == 0, r.stdout
        check(notes, "posted", "0")
    assert ctx.drive_c(name, "3.txt").read_bytes() == payload(1000, 23)


def test_host_progress_of_the_component_files_stays_within_100(ctx):
    # 25 files: the last one's share plus the 5 ahead would be 101.
    name = unique(ctx, "hostrun")
    files = [(f"r{i:02d}.bat", b"@rem\r\n", 1, None) for i in range(25)]
    setup = build(ctx, name, {"ShowFinalMessage": "no", "RunFolder": "1"}, files,
                  folders={0: f"C:\\{name}", 1: f"C:\\{name}\\run"})
    r, notes = host(ctx, [], [ctx.winpath(setup)], deadline=120)
    assert r.returncode == 0, r.stdout
    codes = [n[0] for n in notes]
    assert 6 in codes and 7 in codes, notes
    run = [n[1] for n in notes[codes.index(6):codes.index(7)] if n[0] == 0]
    assert run and max(run) == 100 and all(0 <= p <= 100 for p in run), run


def test_host_cancel_stops_the_extraction_and_the_setup_goes_on(ctx):
    name = unique(ctx, "hostcancel")
    record = f"C:\\{name}\\ran.txt"
    files = [(f"{i}.txt", b"%d" % i, 0, None) for i in range(4)]
    setup = build(ctx, name, {"ShowFinalMessage": "no", "Command": ctx.winpath(ctx.tool("sleeper")),
                              "CommandParameters": f"0 0 {record}", "WaitForCommand": "yes"},
                  files, folders={0: f"C:\\{name}"})
    r, notes = host(ctx, ["reply:1=1", "cancel-at:50"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert (0, 50, "sent", "1") in notes and (0, 75, "sent", "0") not in notes, notes
    assert notes[-3:] == [(5, 0, "posted", "-"), (8, 0, "sent", "0"), (10, 0, "posted", "-")], notes
    assert ctx.drive_c(name, "1.txt").exists() and not ctx.drive_c(name, "2.txt").exists()
    # The extraction step still counted as done: the package command ran.
    assert ctx.drive_c(name, "ran.txt").exists()


# ---- files in use ----

def test_file_in_use_is_replaced_at_the_next_start(ctx):
    name = unique(ctx, "inuse")
    log = silent_log(ctx, name)
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "app.dll").write_bytes(b"old")
    setup = build(ctx, name, {"Silent": "yes"}, [("app.dll", b"new content", 0, None), ("other.txt", b"o", 0, None)],
                  folders={0: f"C:\\{name}"})
    key = r"HKLM\System\CurrentControlSet\Control\Session Manager"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", key, "/v", "PendingFileRenameOperations", "/f"]))
    with ctx.file_in_use(f"C:\\{name}\\app.dll", folder / "app.dll"):
        r = ctx.wine([setup], timeout=120)
    # Done, restart pending: 3010, of which wine passes on the low byte.
    assert r.returncode == 3010 % 256, r
    temps = sorted(p.name for p in folder.glob("~ux*"))
    assert len(temps) == 1 and re.fullmatch(r"~ux[0-9a-f]{5}\.tmp", temps[0]), temps
    assert (folder / temps[0]).read_bytes() == b"new content"
    assert (folder / "app.dll").read_bytes() == b"old"
    assert (folder / "other.txt").read_bytes() == b"o"
    text = text_of(log)
    assert "Locked Files Code 260" in text and "Some files are locked by system" in text, text
    pending = ctx.reg_query(key, "PendingFileRenameOperations")
    assert temps[0] in pending and f"{name}\\app.dll" in pending, pending


# ---- the setup steps after the extraction ----

def test_temp_files_component_files_file_times_and_setup_copy(ctx):
    name = unique(ctx, "steps")
    log = silent_log(ctx, name)
    key = f"HKCU\\Software\\{name}"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", key, "/f"]))
    ran = f"C:\\{name}\\ran.txt"
    files = [("keep.txt", b"kept", 0, None), ("scratch.txt", b"temporary", 1, None),
             ("install.bat", f"@echo ran> {ran}\r\n".encode(), 2, None)]
    setup = build(ctx, name, {"Silent": "yes", "TempFolder": "1", "RunFolder": "2", "DeleteAfterRun": "yes",
                              "FileTime": "2020-02-03 04:05:06",
                              "CopySetupTo": f"C:\\{name}\\copy\\<ProductName>.exe",
                              "CopySetupRegKey": f"Software\\{name}\\<ProductName>"},
                  files, folders={0: f"C:\\{name}", 1: f"C:\\{name}\\tmp", 2: f"C:\\{name}\\run"})
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    base = ctx.drive_c(name)
    assert (base / "keep.txt").read_bytes() == b"kept"
    # The file has the package's time (local time; the prefix runs in the
    # machine's time zone, so compare as local time).
    stamp = time.localtime((base / "keep.txt").stat().st_mtime)
    assert time.strftime("%Y-%m-%d %H:%M:%S", stamp) == "2020-02-03 04:05:06", stamp
    assert not (base / "tmp" / "scratch.txt").exists()          # deleted as a temporary file
    assert (base / "ran.txt").exists()                           # the component file ran...
    assert not (base / "run" / "install.bat").exists()           # ...and was deleted after it
    copy = base / "copy" / "E2E Product.exe"
    assert copy.read_bytes() == setup.read_bytes()
    assert f"C:\\{name}\\copy\\E2E Product.exe" in ctx.reg_query(key + "\\E2E Product")
    assert "Setup completed." in text_of(log)
