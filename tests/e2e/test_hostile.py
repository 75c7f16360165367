"""Hostile packages and a hostile machine: damaged headers and libraries of
silent packages (each must log its cause and exit with its code, never show
a window), libraries planted beside the setup, names in the temporary
folder taken before the setup runs, and setups stopped before their files."""
import os
import shutil
import struct
import zlib

from test_stub import build, payload, robot, silent_log, temp_dir, unique
from e2e_tools import text_of

FIRST = "hostile-first.txt"  # the first record's name: finds the header in the image


def header_at(image):
    """Offset of the package header in a setup built with FIRST as its only
    file: flags, password block length (0), file count, then the record."""
    at = image.find(struct.pack("<H", len(FIRST)) + FIRST.encode())
    assert at >= 6, "the first record was not found"
    return at - 6


def patched(setup, name, patch):
    image = bytearray(setup.read_bytes())
    patch(image, header_at(image), name)
    setup.write_bytes(bytes(image))
    return setup


def put16(image, at, value):
    image[at:at + 2] = struct.pack("<h", value)


def setup_fields_at(start):
    # flags, block length, count, then one record: name, coding, four sizes.
    return start + 6 + 2 + len(FIRST) + 1 + 16


def cut_messages(lines):
    def patch(image, start, name):
        first = image.find(f"{name}\r\n".encode(), setup_fields_at(start))  # the first message line
        assert first > 2, "the message text was not found"
        length = int.from_bytes(image[first - 2:first], "little")
        kept = b"".join(l + b"\r\n" for l in bytes(image[first:first + length]).split(b"\r\n")[:lines])
        image[first - 2:first + length] = struct.pack("<H", len(kept)) + kept
    return patch


def client_library():
    import pathlib
    return next((pathlib.Path(os.environ["UX_E2E_WINDOWS"]) / "tests" / "tools").rglob("uxclient.dll"))


def corrupt_library():
    def patch(image, start, name):
        stored = zlib.compress(client_library().read_bytes())
        at = image.find(stored[:64])
        assert at > 0, "the stored library was not found"
        image[at:at + 2] = b"\xff\xff"  # no zlib header
    return patch


def corrupt_lzma_library():
    def patch(image, start, name):
        # "LZMA", the properties byte and dictionary, then the decoded
        # length: the library and its Adler-32.
        length = struct.pack("<Q", client_library().stat().st_size + 4)
        at = image.find(length) - 9
        assert at > 0 and image[at:at + 4] == b"LZMA", "the LZMA library was not found"
        for k in range(at + 4000, at + 4016):
            image[k] ^= 0x5A
    return patch


# (what, package options, patch, exit code, log entry)
HEADER_CASES = [
    ("password block of 129 bytes", {}, lambda im, s, n: put16(im, s + 2, 129), 8,
     "Error (Initialization Code 258): \r\n\r\nInvalid file format: the password block is 129 bytes long"),
    ("password block of -8 bytes", {}, lambda im, s, n: put16(im, s + 2, -8), 8,
     "Invalid file format: the password block is -8 bytes long"),
    ("file count past the records", {}, lambda im, s, n: put16(im, s + 4, 400), 8,
     "Error (Initialization Code 258): \r\n\r\nInvalid file format:"),
    ("21 message lines", {}, cut_messages(21), 8,
     "Invalid file format: the package has 21 message lines, 22 are needed."),
    ("client library bit without CLIENT_DLL", {}, lambda im, s, n: put16(im, s, 0x0800 | 0x0100), 8,
     "Error (Initialization Code 258): \r\n\r\nThe setup cannot prepare its libraries: the package has no CLIENT_DLL"),
    ("CLIENT_DLL that is no zlib data", {"ClientLibrary": "LIB", "Compression": "zlib"}, corrupt_library(), 8,
     "The setup cannot prepare its libraries: CLIENT_DLL cannot be unpacked"),
    ("CLIENT_DLL whose LZMA data is damaged", {"ClientLibrary": "LIB"}, corrupt_lzma_library(), 8,
     "The setup cannot prepare its libraries: CLIENT_DLL cannot be unpacked: LZMA block damaged"),
    ("setup INF record the package lacks", {}, lambda im, s, n: put16(im, setup_fields_at(s) + 2, 7), 8,
     "Error (Setup Message Code 261): \r\n\r\nThe setup INF file is file record 7, which the package does not have."),
]


def test_hostile_silent_packages_log_their_cause_and_exit_without_a_window(ctx):
    os.environ["UX_E2E_WINDOWS"] = str(ctx.windows)
    for i, (what, package, patch, code, entry) in enumerate(HEADER_CASES):
        name = unique(ctx, f"h{i}")
        log = silent_log(ctx, name)
        options = {"Silent": "yes"}
        for k, v in package.items():
            options[k] = client_library() if v == "LIB" else v
        setup = patched(build(ctx, name, options, [(FIRST, b"first", 0, None)], folders={0: f"C:\\{name}"}), name, patch)
        r = ctx.wine([setup], timeout=60)  # a window would hang it until the time-out
        assert r.returncode == code, (what, r)
        text = text_of(log)
        assert entry in text, (what, text)
        assert "Setup completed" not in text, (what, text)


def test_package_that_cannot_be_opened_logs_and_exits_8(ctx):
    log = ctx.drive_c("uxSetupStub.log")
    ctx.on_cleanup(lambda: log.unlink() if log.exists() else None)
    not_a_module = ctx.work / "not-a-module.exe"
    not_a_module.write_bytes(b"MZ" + bytes(5000))
    r = ctx.wine([ctx.stub, ctx.winpath(not_a_module)], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert "Error (Initialization Code 258): \r\n\r\nCannot open the package" in text, text
    assert "not-a-module.exe" in text, text


# ---- planted libraries ----

def test_shipped_programs_import_only_known_dlls(ctx):
    # The stub and every other program we ship beside it (the uninstaller):
    # they run elevated from folders anyone may write to.
    known = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
             "oleaut32.dll", "comdlg32.dll", "shlwapi.dll", "msvcrt.dll", "ntdll.dll", "rpcrt4.dll"}
    programs = sorted(ctx.stub.parent.glob("*.exe"))
    assert ctx.stub in programs, programs
    for program in programs:
        out = ctx.run(["objdump", "-p", program]).stdout
        imports = {line.split(":", 1)[1].strip().lower() for line in out.splitlines() if "DLL Name:" in line}
        assert imports and imports <= known, (program.name, sorted(imports - known))


def test_libraries_planted_beside_the_setup_are_never_loaded(ctx):
    # Under the native-first order a comctl32.dll beside a program that
    # imports it runs its DllMain before WinMain. (version.dll cannot be
    # shown this way: Wine's own system libraries import it and take a copy
    # beside any program, which Windows does not do for a known DLL's
    # imports; the import table test covers it. The stub's manifest sends
    # comctl32 to the system's side-by-side copy as well; this case keeps
    # it that way.)
    name = unique(ctx, "planted")
    log = silent_log(ctx, name)
    folder = ctx.work / "downloads"
    folder.mkdir()
    planted = next((ctx.windows / "tests" / "tools").rglob("uxplanted.dll"))
    setup = build(ctx, name, {"Silent": "yes"}, [(FIRST, b"first", 0, None)], folders={0: f"C:\\{name}"})
    shutil.move(str(setup), folder / setup.name)
    setup = folder / setup.name
    marker = ctx.work / "marker.txt"
    for dll in ("version.dll", "comctl32.dll"):
        shutil.copy(planted, folder / dll)
    env = dict(os.environ, WINEDLLOVERRIDES="comctl32=n,b", UXPLANTED_MARKER=ctx.winpath(marker))
    r = ctx.wine([setup], timeout=60, env=env, cwd=folder)
    assert r.returncode == 0, r
    assert ctx.drive_c(name, FIRST).read_bytes() == b"first"
    assert not marker.exists(), marker.read_text()
    assert "Setup completed." in text_of(log)
    # The fixture works: a program that imports comctl32 does load it.
    shutil.copy(ctx.tool("dlgfixture"), folder / "imports-comctl32.exe")
    ctx.wine([folder / "imports-comctl32.exe"], timeout=30, env=env, cwd=folder)
    assert marker.exists()


# ---- the temporary folder ----

def test_libraries_go_to_a_fresh_private_folder_whatever_holds_the_old_names(ctx):
    client = next((ctx.windows / "tests" / "tools").rglob("uxclient.dll"))
    dialogs = next((ctx.windows / "tests" / "tools").rglob("uxdialogs.dll"))
    temp = temp_dir(ctx)
    outside = ctx.work / "outside.txt"
    outside.write_bytes(b"not the setup's")
    where = ctx.work / "where.txt"
    env = dict(os.environ, UXCLIENT_WHERE=ctx.winpath(where))
    for kind in ("folder", "link"):
        old = [temp / "uxSetupClient.Dll", temp / "ResLib.Dll"]
        for path in old:
            if kind == "folder":
                path.mkdir()
            else:
                path.symlink_to(outside)
        try:
            name = unique(ctx, "tmp" + kind)
            log = silent_log(ctx, name)
            setup = build(ctx, name, {"Silent": "yes", "ClientLibrary": client, "Dialogs": dialogs},
                          [(FIRST, b"first", 0, None)], folders={0: f"C:\\{name}"})
            before = set(temp.iterdir())
            r = ctx.wine([setup], timeout=60, env=env)
            assert r.returncode == 0, (kind, r)
            assert ctx.drive_c(name, FIRST).read_bytes() == b"first", kind
            assert "Setup completed." in text_of(log), kind
            assert outside.read_bytes() == b"not the setup's", kind
            assert all(p.is_dir() if kind == "folder" else p.is_symlink() for p in old), kind
            assert set(temp.iterdir()) == before, (kind, set(temp.iterdir()) ^ before)  # nothing left behind
        finally:
            for path in old:
                if path.is_symlink():
                    path.unlink()
                elif path.is_dir():
                    path.rmdir()
    # Each run had a folder of its own, in the temporary folder.
    places = where.read_text().splitlines()
    assert len(places) == 2 and places[0] != places[1], places
    for place in places:
        folder = place.rsplit("\\", 1)[0]
        assert folder.lower() != ctx.winpath(temp).lower() and "uxsetupclient.dll" not in folder.lower(), places


# ---- setups that stop before their files ----

def test_a_setup_stopped_before_its_files_starts_and_copies_nothing(ctx):
    name = unique(ctx, "stopped")
    key = f"HKCU\\Software\\{name}"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", key, "/f"]))
    ran = f"C:\\{name}\\ran.txt"
    base = ctx.drive_c(name)
    (base / "run").mkdir(parents=True)
    # A program already lies at a run-folder path, as after an earlier setup.
    (base / "run" / "install.bat").write_bytes(f"@echo ran> {ran}\r\n".encode())
    files = [("install.bat", f"@echo ran> {ran}\r\n".encode(), 1, None)]
    package = {"RunFolder": "1", "CopySetupTo": f"C:\\{name}\\copy\\setup.exe",
               "CopySetupRegKey": f"Software\\{name}"}
    cases = [
        ("Cancel at the password", dict(package, Password="pw"), {"WelcomeText": ""},
         ["wait:Password", "click:Cancel"]),
        ("declined licence", package, {"WelcomeText": "", "LicenseText": "Terms"},
         ["wait:License Agreement", "key:Escape"]),
    ]
    for what, options, messages, steps in cases:
        setup = build(ctx, f"{name}-{len(steps)}{len(what)}", options, files,
                      folders={0: f"C:\\{name}", 1: f"C:\\{name}\\run"}, messages=messages)
        r = robot(ctx, steps + ["wait:Information", "expect:Setup aborted.", "click:OK", "end"],
                  [ctx.winpath(setup)])
        assert r.returncode == 1, (what, r.stdout)  # stopped by the person
        assert not (base / "ran.txt").exists(), what
        assert not (base / "copy").exists(), what
        assert f"Software\\{name}" not in ctx.wine(["reg", "query", "HKCU\\Software"]).stdout, what
