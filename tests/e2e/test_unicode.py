"""Customers everywhere: accounts, folders and files whose names the ANSI
code page cannot hold. Every case fails the way the customers saw it when
the setup spoke the code page: files under a made-up profile
(C:\\users\\Lukasz Zolc), a temporary folder named with "???", a folder
refused or best-fitted, a product file vqpack could not ship."""
import os
import re
import shutil

from e2e_context import Unavailable
from test_setup import build, client_dll
from test_stub import unique
from test_uninstall import split_command

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"

# Imports a shipped program may have in their ANSI form: the C runtime's
# start-up code takes them whatever the program's own code does.
TOOLCHAIN_ANSI = {"GetModuleHandleA", "LoadLibraryA", "GetStartupInfoA"}
ANSI_NAME = re.compile(r"^[A-Z][A-Za-z0-9_]*[a-z0-9]A$")


def imported_names(ctx, program):
    out = ctx.run(["objdump", "-p", program]).stdout
    names, inside = set(), False
    for line in out.splitlines():
        if "DLL Name:" in line:
            inside = True
        elif inside and not line.strip():
            inside = False
        elif inside and re.match(r"^\s+[0-9a-f]+\s+\d+\s+\S+$", line):
            names.add(line.split()[-1])
    return names


def looked_up_names(program):
    """Names in the program's data that look like the ANSI form of a
    Windows function: what it could hand to GetProcAddress."""
    found = set(re.findall(rb"[A-Z][A-Za-z0-9_]{3,}[a-z0-9]A(?=\x00)", program.read_bytes()))
    return {n.decode() for n in found}


def test_shipped_programs_call_no_ansi_text_function(ctx):
    # The uninstaller as built (the prefixes hold copies that earlier
    # setups installed, possibly older).
    programs = [ctx.stubs / name for name in ("uxSetupStub.exe", "uxSetupStubLite.exe", "uxUninst.exe")]
    assert all(p.is_file() for p in programs), programs
    for program in programs:
        ansi = {n for n in imported_names(ctx, program) if ANSI_NAME.match(n)} - TOOLCHAIN_ANSI
        assert not ansi, (program.name, sorted(ansi))
        ansi = looked_up_names(program) - TOOLCHAIN_ANSI
        assert not ansi, (program.name, sorted(ansi))


def entry_value(ctx, run, name, value):
    """A string of the product's uninstall entry, read from `reg export`
    (UTF-16): `reg query` prints in the console's code page."""
    dump = ctx.work / "entry.reg"
    r = run(["reg", "export", f"{UNINSTALL}\\{name}", ctx.winpath(dump), "/y"])
    assert r.returncode == 0, r
    text = dump.read_bytes().decode("utf-16")
    m = re.search(r'^"%s"="((?:[^"\\]|\\.)*)"' % re.escape(value), text, re.M)
    assert m, text
    return re.sub(r"\\(.)", r"\1", m.group(1))


def run_unicode(ctx, command):
    """A registered command line, its program and arguments passed on as
    the shell would (a batch file would be read in the console's code
    page, which cannot hold these names)."""
    return ctx.wine(split_command(command), env=dict(os.environ, LC_ALL="C.UTF-8"))


# ---- an account whose name the code page cannot hold ----

def profile_case(ctx, user, tag):
    env, prefix = ctx.other_prefix(f"wineprefix-{tag}", user=user)
    users = prefix / "drive_c" / "users"
    if not (users / user).is_dir():
        raise Unavailable(f"Wine made no profile folder named {user!r} here: {sorted(p.name for p in users.iterdir())}")
    name = unique(ctx, tag)
    roaming = f"<AppDataCU>\\{name}"
    inf = ("[HKEY_CURRENT_USER]\r\n"
           f"-(uk)Software\\{name}:Path=<AppDataCU>\\{name}\r\n"
           "[ShellLinks.Desktop]\r\n"
           f"{name}=<AppDataCU>\\{name}\\readme.txt\r\n").encode()
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
                              "SetupInf": "setup.inf", "TempFolder": "1", "ClientLibrary": client_dll(ctx)},
                  [("readme.txt", b"read me", 0), ("docs\\guide.txt", b"guide", 0), ("setup.inf", inf, 1)],
                  {0: roaming, 1: f"<TempDir>\\{name}"})
    calls = ctx.work / "calls.txt"
    env = dict(env, UXCLIENT_LOG=ctx.winpath(calls), UXCLIENT_JOURNALS="AfterExtractFiles")
    profiles = sorted(p.name for p in users.iterdir())
    log = prefix / "drive_c" / "Logs" / "测试" / "setup.log"
    log.parent.mkdir(parents=True, exist_ok=True)
    ctx.on_cleanup(lambda: shutil.rmtree(prefix / "drive_c" / "Logs", ignore_errors=True))
    r = ctx.wine_in(env, [setup, r"/LOG=C:\Logs\测试\setup.log"])
    assert r.returncode == 0, (r, log.read_bytes() if log.exists() else "no log")
    # The real profile, and no other.
    installed = users / user / "AppData" / "Roaming" / name
    if not installed.exists():
        installed = users / user / "Application Data" / name
    assert (installed / "docs" / "guide.txt").read_bytes() == b"guide", sorted(p.name for p in users.iterdir())
    assert sorted(p.name for p in users.iterdir()) == profiles, "a second, made-up profile"
    text = log.read_bytes()
    assert text.startswith(b"\xef\xbb\xbf") or user.encode("cp1252", "replace") not in text
    assert user.encode() in text or b"~" in text, text  # the real folder, or its short form
    # The client library got paths in the system code page: the real
    # spelling where it fits, else a short form; never a "?" or a guess.
    got = calls.read_bytes().decode("cp1252")
    extracted = [line.split("|", 1)[1] for line in got.splitlines() if line.startswith("GetExtractedFileName|")]
    assert extracted and all("?" not in p for p in extracted), got
    # The run journal was there while the files were written: a run killed
    # then would have been cleaned up by the next one. (A packed setup's
    # loader keeps one of its own.)
    counts = [int(line.split("|", 1)[1]) for line in got.splitlines() if line.startswith("Journals|")]
    assert counts and counts[0] >= 1, got
    # Removal leaves the account as it was.
    command = entry_value(ctx, lambda args: ctx.wine_in(env, args), name, "QuietUninstallString")
    r = ctx.wine_in(env, split_command(command))
    assert r.returncode == 0, r
    assert not installed.exists()
    assert ctx.wine_in(env, ["reg", "query", f"HKCU\\Software\\{name}"]).returncode != 0
    assert ctx.wine_in(env, ["reg", "query", f"{UNINSTALL}\\{name}"]).returncode != 0


def test_an_account_named_in_polish_installs_into_its_real_profile(ctx):
    profile_case(ctx, "Łukasz Żółć", "pl")


def test_an_account_named_in_chinese_installs_into_its_real_profile(ctx):
    profile_case(ctx, "王小明", "zh")


# ---- folders and files ----

def test_a_folder_outside_the_code_page_is_used_as_given(ctx):
    name = unique(ctx, "unifolder")
    folder = r"C:\Programme\Ünïcødé Ωμέγα 测试"
    target = ctx.drive_c("Programme", "Ünïcødé Ωμέγα 测试")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c("Programme"), ignore_errors=True))
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolder": "<TargetDir>"},
                  [("app.txt", b"app", "target"), ("sub\\b.txt", b"b", "target")], {})
    r = ctx.wine([setup, "/S", "/D=" + folder], env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert r.returncode == 0, r
    assert (target / "sub" / "b.txt").read_bytes() == b"b"
    quiet = entry_value(ctx, ctx.wine, name, "QuietUninstallString")
    assert folder.lower() in quiet.lower(), quiet
    assert run_unicode(ctx, quiet).returncode == 0
    assert not target.exists()


def test_files_named_in_any_script_ship_and_go(ctx):
    name = unique(ctx, "uninames")
    folder = ctx.drive_c(name)
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    files = [("Ωμέγα.txt", "Ωμέγα".encode(), 0), ("测试.txt", b"ce shi", 0), ("😀.txt", b"smile", 0),
             ("Łódź\\plik.txt", b"plik", 0)]
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"}, files,
                  {0: f"C:\\{name}"})
    r = ctx.wine([setup], env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert r.returncode == 0, r
    for stored, content, _ in files:
        assert folder.joinpath(*stored.split("\\")).read_bytes() == content, stored
    assert run_unicode(ctx, entry_value(ctx, ctx.wine, name, "QuietUninstallString")).returncode == 0
    assert not folder.exists()


def test_a_target_folder_past_260_characters_installs_and_goes(ctx):
    name = unique(ctx, "longpath")
    parts = [name] + [f"{i:02d}-" + "Ωmega-folder-" * 3 for i in range(7)]
    folder = "C:\\" + "\\".join(parts)
    assert len(folder) > 300, len(folder)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolder": "<TargetDir>"},
                  [("app.txt", b"app", "target"), ("sub\\b.txt", b"b", "target")], {})
    r = ctx.wine([setup, "/S", "/D=" + folder], env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert r.returncode == 0, r
    target = ctx.drive_c(*parts)
    assert (target / "sub" / "b.txt").read_bytes() == b"b"
    assert run_unicode(ctx, entry_value(ctx, ctx.wine, name, "QuietUninstallString")).returncode == 0
    assert not target.exists()


def test_the_shared_icon_index_keeps_every_products_line(ctx):
    # An index that an older setup wrote in the code page, with another
    # product's line: a product named outside the code page adds its own line
    # (the index is rewritten whole, in UTF-16) and its removal takes that
    # line alone away.
    index = ctx.drive_c("windows", "system32", "uxUninst.dat")
    kept = ctx.work / "uxUninst.dat.kept"
    if index.exists():
        shutil.copy(index, kept)
    ctx.on_cleanup(lambda: shutil.move(kept, index) if kept.exists() else index.unlink(missing_ok=True))
    other = "Café Tools=C:\\Café\\café.exe,0"
    index.write_bytes(f"[Uninstall Icons]\r\n{other}\r\n".encode("cp1252"))

    def lines():
        data = index.read_bytes()
        assert data.startswith(b"\xff\xfe"), data[:40]
        return [l for l in data[2:].decode("utf-16-le").split("\r\n") if l]

    name = unique(ctx, "iconindex")
    product = name + " Ωμέγα"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", f"{UNINSTALL}\\{product}", "/f"]))
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0",
                              "UninstallIcon": f"C:\\{name}\\app.exe,0"},
                  [("app.exe", b"MZ", 0)], {0: f"C:\\{name}"}, product=product)
    assert ctx.wine([setup], env=dict(os.environ, LC_ALL="C.UTF-8")).returncode == 0
    assert lines() == ["[Uninstall Icons]", other, f"{product}=C:\\{name}\\app.exe,0"], lines()
    assert run_unicode(ctx, entry_value(ctx, ctx.wine, product, "QuietUninstallString")).returncode == 0
    assert lines() == ["[Uninstall Icons]", other], lines()
