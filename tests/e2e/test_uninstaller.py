"""uxUninst.exe under Wine: a product laid out by hand with its data file is
removed silently and interactively; a hostile data file touches nothing of
the system; bad command lines remove nothing; a file in use is scheduled."""
import shutil

from e2e_tools import robot

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
SESSION = r"HKLM\System\CurrentControlSet\Control\Session Manager"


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
                         f"[{self.key}]", '"InstallDir"="x"', '"KeepMe"="y"',
                         f"[{UNINSTALL.replace('HKLM', 'HKEY_LOCAL_MACHINE')}\\{self.name}]",
                         f'"DisplayName"="{self.name}"'])
        # As a setup writes it: one line in the shared section.
        lines = self.index.read_bytes().split(b"\r\n") if self.index.exists() else []
        line = f"{self.name}=C:\\x.ico".encode()
        if b"[Uninstall Icons]" in lines:
            lines.insert(lines.index(b"[Uninstall Icons]") + 1, line)
        else:
            lines += [b"[Uninstall Icons]", line]
        self.index.write_bytes(b"\r\n".join(lines) + b"\r\n")
        self.write_data()
        # Read-only after writing; the uninstaller clears it.
        ctx.wine(["attrib", "+r", f"{self.win}\\ro.txt"])

    def write_data(self, extra=""):
        text = ("[Files]\r\n" + "".join(f + "\r\n" for f in self.files) +
                "[Folders]\r\n" + "".join(f + "\r\n" for f in self.folders) +
                f"[General]\r\nProgramName={self.name}\r\nAfterUninstall=\r\nAfterUninstallParamString=\r\n"
                f"[Registry]\r\n{self.key}\\Settings=*\r\n{self.key}=InstallDir\r\n"
                f"[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                f"{self.name}=*\r\n" + extra)
        self.data_file.write_bytes(text.encode("latin-1"))

    def _drop_index_line(self):
        if self.index.exists():
            lines = self.index.read_bytes().split(b"\r\n")
            self.index.write_bytes(b"\r\n".join(l for l in lines if not l.startswith(self.name.encode() + b"=")))

    def index_has_line(self):
        return self.index.exists() and (self.name.encode() + b"=") in self.index.read_bytes()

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
    text = log.read_bytes().decode("latin-1")
    assert "Hidden Message (Uninstall Code 800)" in text, text
    assert f"{p.name} was successfully removed from your computer." in text, text


def test_hostile_data_file_leaves_the_system_alone(ctx):
    name = f"uxe2e-uninst-hostile-{ctx.work.name[-6:]}"
    folder = ctx.drive_c(name)
    theirs = ctx.drive_c(name + " theirs")
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    ctx.on_cleanup(lambda: shutil.rmtree(theirs, ignore_errors=True))
    folder.mkdir()
    theirs.mkdir()
    (theirs / "keep.txt").write_bytes(b"theirs")
    # A folder link to the Windows folder: the path does not show where it leads.
    (folder / "link").symlink_to("../windows")
    kernel = ctx.drive_c("windows", "system32", "kernel32.dll")
    notepad = ctx.drive_c("windows", "notepad.exe")
    data = folder / "hostile.del"
    data.write_bytes((
        "[Files]\r\nC:\\windows\\system32\\kernel32.dll\r\nc:/WINDOWS/./notepad.exe\r\n"
        f"C:\\{name}\\..\\windows\\win.ini\r\nC:\\\r\nkernel32.dll\r\nC:\\{name}\\link\\win.ini\r\n"
        "[Folders]\r\nC:\\\r\nC:\\windows\r\nC:\\windows\\system32\r\n"
        f"C:\\{name} theirs\r\nC:\\users\r\nC:\\Program Files\r\n"
        "[General]\r\nProgramName=Hostile\r\n"
        "[Registry]\r\nHKEY_CURRENT_USER\\Software=*\r\nHKEY_LOCAL_MACHINE\\Software=*\r\n"
        "HKEY_CURRENT_USER\\Software\\Microsoft=*\r\nHKEY_LOCAL_MACHINE=*\r\n"
        "[UninstallKey]\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall=*\r\n"
    ).encode())
    log = wine_log(ctx)
    r = ctx.wine([uninstaller(ctx), "/silent", f"C:\\{name}\\hostile.del"])
    assert r.returncode == 2, r
    for kept in (kernel, notepad, ctx.drive_c("windows", "win.ini"), theirs / "keep.txt",
                 ctx.drive_c("Program Files")):
        assert kept.exists(), kept
    for key in (r"HKCU\Software\Microsoft", r"HKCU\Software\Wine", r"HKLM\Software\Microsoft\Windows\CurrentVersion",
                UNINSTALL):
        assert key_exists(ctx, key), key
    text = log.read_bytes().decode("latin-1")
    assert "Error (Uninstall Code 800)" in text
    assert "Refused, never removed by the uninstaller:" in text and "Folders not empty, kept:" in text, text
    for line in ("C:\\windows\\system32\\kernel32.dll (in the Windows folder)", "C:\\ (a drive root)",
                 "HKEY_CURRENT_USER\\Software (a registry key directly below a root)",
                 f"C:\\{name}\\link\\win.ini (in the Windows folder)", f"C:\\{name} theirs\r\n"):
        assert line in text, (line, text)
    # Its own data file was the product's and is gone; its folder holds the link.
    assert not data.exists() and (folder / "link").is_symlink()


def test_bad_command_lines_remove_nothing(ctx):
    p = Product(ctx, "badargs")
    log = wine_log(ctx)
    cases = [
        ([], False, "No uninstall data file is given."),
        (["/quiet", p.win_data_file], False, 'Unknown switch "/quiet".'),
        ([p.win_data_file, p.win_data_file], False, "Too many arguments"),
        ([p.win_data_file + ".missing"], False, "cannot read the uninstall data file"),
        (["/silent"], True, "No uninstall data file is given."),
        (["/silent", "C:\\"], True, "cannot read the uninstall data file"),
        (["/silent", p.win_data_file, "extra"], True, "Too many arguments"),
        (["/silent", "C:\\windows\\win.ini"], True, "is not an uninstall data file"),
    ]
    for args, silent, message in cases:
        if silent:
            code = ctx.wine([uninstaller(ctx)] + args).returncode
            text = log.read_bytes().decode("latin-1")
            assert "Error (Uninstall Start Code 801)" in text and message in text, (args, text)
            log.unlink()
        else:
            r = robot(ctx, [f"msgbox:{message}|OK"], [uninstaller(ctx)] + args)
            assert r.msgboxes() and r.msgboxes()[0][0] == "Error", (args, r.stdout)
            code = r.code
        assert code == 8, (args, code)
        p.assert_untouched()


def test_interactive_no_keeps_and_yes_removes(ctx):
    p = Product(ctx, "person")
    question = f"Do you want to completely remove {p.name} and all of its components?"
    r = robot(ctx, ["wait:Confirmation", "read", "click:No"], [uninstaller(ctx), p.win_data_file])
    assert r.code == 1, r.stdout
    assert any(question in line for line in r.reads()[0].values()), r.stdout
    p.assert_untouched()

    # Enough files for the progress display to be seen.
    for i in range(300):
        (p.root / f"many{i}.txt").write_bytes(b"x")
    p.files += [f"{p.win}\\many{i}.txt" for i in range(300)]
    p.write_data()
    r = robot(ctx, ["watch:" + p.name + " Uninstall", "wait:Confirmation", "click:Yes",
                    "wait:Information", "read", "click:OK"], [uninstaller(ctx), p.win_data_file])
    assert r.code == 0, r.stdout
    assert any(f"{p.name} was successfully removed from your computer." in line
               for line in r.reads()[0].values()), r.stdout
    assert r.visible_ms(p.name + " Uninstall") is not None, r.stdout
    p.assert_removed()


def test_file_in_use_is_reported_and_scheduled(ctx):
    p = Product(ctx, "inuse")
    log = wine_log(ctx)
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", SESSION, "/v", "PendingFileRenameOperations", "/f"]))
    busy = f"{p.win}\\bin\\tool.dll"
    with ctx.file_in_use(busy, p.root / "bin" / "tool.dll"):
        r = ctx.wine([uninstaller(ctx), "/silent", p.win_data_file])
    assert r.returncode == 2, r
    text = log.read_bytes().decode("latin-1")
    assert "In use, removed when the computer restarts:\r\n    " + busy in text, text
    assert "Folders not empty, kept:" in text, text
    assert f"{p.name}\\bin\\tool.dll" in ctx.reg_query(SESSION, "PendingFileRenameOperations")
    # The rest is gone; the file and the folders that hold it wait for the restart.
    assert not (p.root / "app.exe").exists() and not p.data_file.exists()
    assert not key_exists(ctx, f"{UNINSTALL}\\{p.name}")
