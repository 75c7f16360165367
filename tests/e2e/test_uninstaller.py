"""uxUninst.exe under Wine: a product laid out by hand with its data file is
removed silently and interactively; a hostile data file touches nothing of
the system, links included; an edited sealed data file removes nothing; bad
command lines remove nothing; a file in use is scheduled with its folders."""
import hashlib
import shutil

from e2e_tools import robot, text_of

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SESSION = r"HKLM\System\CurrentControlSet\Control\Session Manager"
UNINSTALL_FULL = UNINSTALL.replace("HKLM", "HKEY_LOCAL_MACHINE")
DIGEST_VALUE = "UninstallDataSHA256"
GENERAL = "[General]\r\nProgramName={}\r\nAfterUninstall=\r\nAfterUninstallParamString=\r\n"


def reg_text(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')


def register(ctx, name, data_file, sealed=True):
    """The product's entry as a setup writes it: the two commands naming the
    data file and, from this version on, the file's digest."""
    uninst = "C:\\windows\\system32\\uxUninst.exe"
    lines = [f"[{UNINSTALL_FULL}\\{name}]", f'"DisplayName"="{reg_text(name)}"',
             f'"UninstallString"="{reg_text(uninst)}  \\"{reg_text(data_file[0])}\\" "',
             f'"SilentUninstall"="{reg_text(uninst)} /silent \\"{reg_text(data_file[0])}\\" "']
    if sealed:
        lines.append(f'"{DIGEST_VALUE}"="{hashlib.sha256(data_file[1].read_bytes()).hexdigest()}"')
    reg_import(ctx, lines)


def uninstaller(ctx):
    return ctx.windows / "src" / "uxUninst.exe"


def wine_log(ctx):
    log = ctx.drive_c("uxUninst.log")
    if log.exists():
        log.unlink()
    ctx.on_cleanup(lambda: log.unlink() if log.exists() else None)
    return log


def reg_import(ctx, lines):
    """Writes registry entries with one regedit run (faster than reg add per value)."""
    reg = ctx.work / "entries.reg"
    reg.write_text("REGEDIT4\r\n\r\n" + "\r\n".join(lines) + "\r\n", encoding="latin-1")
    r = ctx.wine(["regedit", "/S", ctx.winpath(reg)])
    assert r.returncode == 0, r


def key_exists(ctx, key):
    return ctx.wine(["reg", "query", key]).returncode == 0


class Product:
    """A product as a setup leaves it: files in two folders with subfolders,
    a read-only file, registry keys and values, its uninstall entry and its
    line in the shared index, and the data file that lists all of it."""

    def __init__(self, ctx, tag):
        self.ctx = ctx
        self.name = f"uxe2e-uninst-{tag}-{ctx.work.name[-6:]}"
        self.win = f"C:\\Program Files\\{self.name}"
        self.root = ctx.drive_c("Program Files", self.name)
        self.shared = ctx.drive_c(self.name + " Shared")
        self.key = f"HKEY_CURRENT_USER\\Software\\{self.name}"
        self.index = ctx.drive_c("windows", "system32", "uxUninst.dat")
        ctx.on_cleanup(lambda: shutil.rmtree(self.root, ignore_errors=True))
        ctx.on_cleanup(lambda: shutil.rmtree(self.shared, ignore_errors=True))
        ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", self.key, "/f"]))
        ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", f"{UNINSTALL}\\{self.name}", "/f"]))
        ctx.on_cleanup(self._drop_index_line)

        files = ["app.exe", "readme.txt", "bin\\tool.dll", "bin\\data\\table.dat", "ro.txt"]
        for f in files:
            p = self.root.joinpath(*f.split("\\"))
            p.parent.mkdir(parents=True, exist_ok=True)
            p.write_bytes(b"x")
        (self.shared / "sub").mkdir(parents=True)
        (self.shared / "sub" / "lib.dll").write_bytes(b"x")
        self.data_file = self.root / f"{self.name}.del"
        self.win_data_file = f"{self.win}\\{self.name}.del"
        self.files = [f"{self.win}\\{f}" for f in files] + [f"C:\\{self.name} Shared\\sub\\lib.dll"]
        self.folders = [self.win, f"{self.win}\\bin", f"{self.win}\\bin\\data",
                        f"C:\\{self.name} Shared", f"C:\\{self.name} Shared\\sub"]
        reg_import(ctx, [f"[{self.key}\\Settings\\Deeper]", '"v"="1"',
                         f"[{self.key}]", '"InstallDir"="x"', '"KeepMe"="y"'])
        # One line in the shared section, in the file's own encoding (an
        # older setup's file is in the code page).
        lines = self._index_lines()
        line = f"{self.name}=C:\\x.ico"
        if "[Uninstall Icons]" in lines:
            lines.insert(lines.index("[Uninstall Icons]") + 1, line)
        else:
            lines += ["[Uninstall Icons]", line]
        self._write_index(lines)
        self.write_data()
        # Read-only after writing; the uninstaller clears it.
        ctx.wine(["attrib", "+r", f"{self.win}\\ro.txt"])

    def write_data(self, extra="", sealed=True):
        text = ("[Files]\r\n" + "".join(f + "\r\n" for f in self.files) +
                "[Folders]\r\n" + "".join(f + "\r\n" for f in self.folders) + GENERAL.format(self.name) +
                f"[Registry]\r\n{self.key}\\Settings=*\r\n{self.key}=InstallDir\r\n"
                f"[UninstallKey]\r\n{UNINSTALL_FULL}\\{self.name}=*\r\n" + extra)
        self.data_file.write_bytes(text.encode("latin-1"))
        register(self.ctx, self.name, (self.win_data_file, self.data_file), sealed)

    def _index_lines(self):
        if not self.index.exists():
            return []
        data = self.index.read_bytes()
        text = data[2:].decode("utf-16-le") if data.startswith(b"\xff\xfe") else data.decode("latin-1")
        return [l for l in text.split("\r\n") if l]

    def _write_index(self, lines):
        data = self.index.read_bytes() if self.index.exists() else b""
        text = "\r\n".join(lines) + "\r\n"
        self.index.write_bytes(b"\xff\xfe" + text.encode("utf-16-le") if data.startswith(b"\xff\xfe")
                               else text.encode("latin-1"))

    def _drop_index_line(self):
        if self.index.exists():
            self._write_index([l for l in self._index_lines() if not l.startswith(self.name + "=")])

    def index_has_line(self):
        return any(l.startswith(self.name + "=") for l in self._index_lines())

    def assert_untouched(self):
        assert self.data_file.exists()
        assert all(self.ctx.drive_c(*f[3:].split("\\")).exists() for f in self.files)
        assert key_exists(self.ctx, f"{self.key}\\Settings\\Deeper")
        assert key_exists(self.ctx, f"{UNINSTALL}\\{self.name}")
        assert self.index_has_line()

    def assert_removed(self):
        assert not self.root.exists(), list(self.root.rglob("*"))
        assert not self.shared.exists(), list(self.shared.rglob("*"))
        assert not key_exists(self.ctx, f"{self.key}\\Settings")
        values = self.ctx.reg_query(self.key)
        assert "KeepMe" in values and "InstallDir" not in values, values
        assert not key_exists(self.ctx, f"{UNINSTALL}\\{self.name}")
        assert not self.index_has_line()


def test_silent_removes_everything_listed(ctx):
    p = Product(ctx, "silent")
    log = wine_log(ctx)
    # The registered form: the switch, then the data file; blanks in the path.
    r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 0, (r, log.read_text("latin-1") if log.exists() else None)
    p.assert_removed()
    text = text_of(log)
    assert "Hidden Message (Uninstall Code 800)" in text, text
    assert f"{p.name} was successfully removed from your computer." in text, text


def test_hostile_data_file_leaves_the_system_alone(ctx):
    """Every way a data file written to do harm was found to reach the
    system: each target stays, each line is refused with its reason."""
    name = f"uxe2e-uninst-hostile-{ctx.work.name[-6:]}"
    other = f"uxe2e-uninst-victim-{ctx.work.name[-6:]}"
    folder = ctx.drive_c(name)
    theirs = ctx.drive_c(name + " theirs")
    profile = ctx.drive_c(name + " other user")
    root_file = ctx.drive_c(name + ".ini")
    sid = "S-1-5-21-17-17-17-1017"
    profiles = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList"
    for d in (folder, theirs, profile):
        ctx.on_cleanup(lambda d=d: shutil.rmtree(d, ignore_errors=True))
    ctx.on_cleanup(lambda: root_file.unlink() if root_file.exists() else None)
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", f"{profiles}\\{sid}", "/f"]))
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", f"{UNINSTALL}\\{other}", "/f"]))
    folder.mkdir()
    theirs.mkdir()
    (theirs / "keep.txt").write_bytes(b"theirs")
    (profile / "Favorites").mkdir(parents=True)
    (profile / "Favorites" / "bank.url").write_bytes(b"[InternetShortcut]")
    root_file.write_bytes(b"[boot]")
    ctx.wine(["attrib", "+r", f"C:\\{name}.ini"])
    # Links: a folder link to the Windows folder on the way, a file link to
    # win.ini and a folder link to the user's Favorites, each listed as the
    # product's own. Wine shows a Unix link as a plain file or folder.
    (folder / "link").symlink_to("../windows")
    (folder / "evil.txt").symlink_to("../windows/win.ini")
    favorites = next(ctx.drive_c("users").glob("*/Favorites"))
    (favorites / "keep.url").write_bytes(b"[InternetShortcut]")
    ctx.on_cleanup(lambda: (favorites / "keep.url").unlink())
    (folder / "favs").symlink_to(favorites)
    reg_import(ctx, [f"[{profiles.replace('HKLM', 'HKEY_LOCAL_MACHINE')}\\{sid}]",
                     '"ProfileImagePath"="' + reg_text("C:\\" + name + " other user") + '"',
                     f"[{UNINSTALL_FULL}\\{other}]", f'"DisplayName"="{other}"'])
    kernel = ctx.drive_c("windows", "system32", "kernel32.dll")
    notepad = ctx.drive_c("windows", "notepad.exe")
    win_ini = ctx.drive_c("windows", "win.ini").read_bytes()
    data = folder / "hostile.del"
    data.write_bytes((
        "[Files]\r\nC:\\windows\\system32\\kernel32.dll\r\nc:/WINDOWS/./notepad.exe\r\n"
        f"C:\\{name}\\..\\windows\\win.ini\r\nC:\\\r\nkernel32.dll\r\nC:\\{name}\\link\\win.ini\r\n"
        f"C:\\{name}\\evil.txt\r\nC:\\{name}.ini\r\n\\\\localhost\\C$\\windows\\win.ini\r\n"
        f"C:\\{name} other user\\Favorites\\bank.url\r\nC:\\{name}\\NUL\r\n"
        "[Folders]\r\nC:\\\r\nC:\\windows\r\nC:\\windows\\system32\r\n"
        f"C:\\{name} theirs\r\nC:\\users\r\nC:\\Program Files\r\nC:\\{name}\\favs\r\n" + GENERAL.format("Hostile") +
        "[Registry]\r\nHKEY_CURRENT_USER\\Software=*\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n"
        "HKEY_CURRENT_USER\\Software\\Microsoft=*\r\nHKEY_LOCAL_MACHINE=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Classes\\txtfile=*\r\n"
        "HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command=\r\n"
        "HKEY_CLASSES_ROOT\\exefile\\shell=*\r\n"
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts=*\r\n"
        f"{UNINSTALL_FULL}\\{other}=*\r\n"
        f"[UninstallKey]\r\n{UNINSTALL_FULL}=*\r\n{UNINSTALL_FULL}\\{other}=*\r\n"
    ).encode())
    log = wine_log(ctx)
    r = ctx.wine([uninstaller(ctx), "/silent", f"C:\\{name}\\hostile.del"])
    assert r.returncode == 2, r
    for kept in (kernel, notepad, theirs / "keep.txt", ctx.drive_c("Program Files"), root_file,
                 profile / "Favorites" / "bank.url", favorites / "keep.url"):
        assert kept.exists(), kept
    assert ctx.drive_c("windows", "win.ini").read_bytes() == win_ini
    assert (folder / "evil.txt").is_symlink() and (folder / "favs").is_symlink()
    for key in (r"HKCU\Software\Microsoft", r"HKCU\Software\Wine", r"HKLM\Software\Microsoft\Windows\CurrentVersion",
                UNINSTALL, f"{UNINSTALL}\\{other}", r"HKCR\txtfile\shell\open\command", r"HKCR\exefile\shell",
                r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts"):
        assert key_exists(ctx, key), key
    assert ctx.reg_query(r"HKCR\txtfile\shell\open\command").count("REG_") >= 1
    text = text_of(log)
    assert "Error (Uninstall Code 800)" in text
    assert "Refused, never removed by the uninstaller:" in text and "Folders not empty, kept:" in text, text
    for line in ("C:\\windows\\system32\\kernel32.dll (in the Windows folder)", "C:\\ (a drive root)",
                 "HKEY_CURRENT_USER\\Software (a registry key directly below a root)",
                 f"C:\\{name}\\link\\win.ini (a link to C:\\windows\\win.ini)",
                 f"C:\\{name}\\evil.txt (a link to C:\\windows\\win.ini)",
                 f"C:\\{name}\\favs (a link to ", f"C:\\{name}.ini (a file in a drive root)",
                 "\\\\localhost\\C$\\windows\\win.ini (a network path)", f"C:\\{name}\\NUL (a device name)",
                 f"C:\\{name} other user\\Favorites\\bank.url (in another user's profile)",
                 "Wow6432Node\\Classes\\txtfile (a class of the system)",
                 "txtfile\\shell\\open\\command, default value (a value of a class",
                 "HKEY_CLASSES_ROOT\\exefile\\shell (a class of the system)",
                 f"{other} (another product's entry in the list of installed programs)",
                 f"C:\\{name} theirs (keep.txt)\r\n", "carries no seal"):
        assert line in text, (line, text)
    # Its own data file was the product's and is gone; its folder holds the links.
    assert not data.exists()


def test_edited_sealed_data_file_removes_nothing(ctx):
    p = Product(ctx, "edited")
    log = wine_log(ctx)
    # One line more after the setup sealed it: the digest no longer matches.
    p.data_file.write_bytes(p.data_file.read_bytes() + b"[Registry]\r\nHKEY_CURRENT_USER\\Software\\Wine=*\r\n")
    r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 8, r
    text = text_of(log)
    assert "The uninstall data file was changed after the setup wrote it" in text, text
    p.assert_untouched()
    # Interactive: said in an error box, and nothing is asked or removed.
    r = robot(ctx, ["msgbox:was changed after the setup wrote it|OK"], [uninstaller(ctx), p.win_data_file])
    assert r.code == 8 and r.msgboxes()[0][0] == "Error", r.stdout
    p.assert_untouched()


def test_bad_command_lines_remove_nothing(ctx):
    p = Product(ctx, "badargs")
    log = wine_log(ctx)
    # A settings file with a [General] section is no data file.
    settings = p.root / "settings.ini"
    settings.write_bytes(b"[General]\r\nProgramName=Editor\r\nWindowSize=800\r\n[Files]\r\nC:\\x.txt\r\n")
    cases = [
        ([], False, "No uninstall data file is given."),
        (["/quiet", p.win_data_file], False, 'Unknown switch "/quiet".'),
        ([p.win_data_file, p.win_data_file], False, "Too many arguments"),
        ([p.win_data_file + ".missing"], False, "cannot read the uninstall data file"),
        (["NUL"], False, "names a device"),
        (["/silent"], True, "No uninstall data file is given."),
        (["/silent", "C:\\"], True, "cannot read the uninstall data file"),
        (["/silent", p.win_data_file, "extra"], True, "Too many arguments"),
        (["/silent", "C:\\windows\\win.ini"], True, "is not an uninstall data file"),
        (["/silent", p.win + "\\settings.ini"], True, "is not an uninstall data file"),
        (["/silent", "com1"], True, "names a device"),
    ]
    for args, silent, message in cases:
        if silent:
            code = ctx.wine([uninstaller(ctx)] + args).returncode
            text = text_of(log)
            assert "Error (Uninstall Start Code 801)" in text and message in text, (args, text)
            log.unlink()
        else:
            r = robot(ctx, [f"msgbox:{message}|OK"], [uninstaller(ctx)] + args)
            assert r.msgboxes() and r.msgboxes()[0][0] == "Error", (args, r.stdout)
            code = r.code
        assert code == 8, (args, code)
        p.assert_untouched()
    assert settings.exists()


def test_interactive_no_keeps_and_yes_removes(ctx):
    p = Product(ctx, "person")
    question = f"Do you want to completely remove {p.name} and all of its components?"
    r = robot(ctx, [f"wait:Uninstall {p.name}", "read", "click:No"], [uninstaller(ctx), p.win_data_file])
    assert r.code == 1, r.stdout
    assert any(question in line for line in r.reads()[0].values()), r.stdout
    p.assert_untouched()

    # Enough files for the progress display to be seen.
    for i in range(300):
        (p.root / f"many{i}.txt").write_bytes(b"x")
    p.files += [f"{p.win}\\many{i}.txt" for i in range(300)]
    p.write_data()
    r = robot(ctx, ["watch:Removing " + p.name, f"wait:Uninstall {p.name}", "click:Yes",
                    f"wait:{p.name} Uninstall", "read", "click:OK"], [uninstaller(ctx), p.win_data_file])
    assert r.code == 0, r.stdout
    assert any(f"{p.name} was successfully removed from your computer." in line
               for line in r.reads()[0].values()), r.stdout
    assert r.visible_ms("Removing " + p.name) is not None, r.stdout
    p.assert_removed()


def test_file_in_use_is_reported_and_scheduled(ctx):
    p = Product(ctx, "inuse")
    log = wine_log(ctx)
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"]))
    busy = f"{p.win}\\bin\\tool.dll"
    with ctx.file_in_use(busy, p.root / "bin" / "tool.dll"):
        r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 3010 & 0xFF, r  # wine passes the low 8 bits of 3010
    text = text_of(log)
    # The file, then the folders that hold it, deepest first.
    assert ("In use, removed when the computer restarts:\r\n    " + busy + f"\r\n    {p.win}\\bin\r\n    {p.win}"
            in text), text
    pending = ctx.reg_query(SESSION, "PendingFileRenameOperations")
    assert f"{p.name}\\bin\\tool.dll" in pending, pending
    # The rest is gone; it counts as removed, so the entry goes too.
    assert not (p.root / "app.exe").exists() and not p.data_file.exists()
    assert not key_exists(ctx, f"{UNINSTALL}\\{p.name}")


def test_failure_keeps_the_entry_for_a_second_run(ctx):
    """A file held open that cannot even be scheduled (the system's list of
    pending renames is in a form it cannot extend) stays, and so do the data
    file and the entry; once it is free, a second run removes the rest."""
    p = Product(ctx, "retry")
    log = wine_log(ctx)
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"]))
    ctx.wine(["reg", "add", SESSION, "/v", "PendingFileRenameOperations", "/t", "REG_SZ", "/d", "x", "/f"],
             check=True)
    busy = f"{p.win}\\bin\\tool.dll"
    with ctx.file_in_use(busy, p.root / "bin" / "tool.dll"):
        r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 2, r
    text = text_of(log)
    assert "Could not be removed:\r\n    " + busy in text, text
    assert "stays in the list of installed programs" in text, text
    assert (p.root / "bin" / "tool.dll").exists() and not (p.root / "app.exe").exists()
    assert p.data_file.exists() and key_exists(ctx, f"{UNINSTALL}\\{p.name}")
    ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"])
    (p.root / "bin" / "tool.dll.release").unlink()  # the holder's own marker
    r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 0, (r, log.read_text("latin-1"))
    p.assert_removed()


def test_product_whose_folder_is_gone_loses_its_entry(ctx):
    p = Product(ctx, "gone")
    log = wine_log(ctx)
    shutil.rmtree(p.root)
    r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 0, (r, log.read_text("latin-1"))
    assert "is gone" in text_of(log)
    assert not key_exists(ctx, f"{UNINSTALL}\\{p.name}")
    assert not p.index_has_line()
