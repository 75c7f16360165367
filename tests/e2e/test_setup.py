"""Whole setups under Wine: a vendor-style package with a setup INF file,
uninstall registration, shell links and a command; the licence, question and
notification dialogs driven by the robot; removal of an earlier product; a
client library steering the run; the access check."""
import os
import re
import shutil

from test_stub import host, robot, silent_log, temp_dir, transcript, unique
from e2e_tools import text_of

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


# ---- helpers ----

def build(ctx, name, package, files, folders, messages=None, sections=None, product=None):
    """Writes the project and its files and runs vqpack; returns the setup.

    files: list of (stored name, content bytes, folder); the product is
    named after the setup unless given, so its uninstall entry is the
    case's own.
    """
    src = ctx.work / ("src-" + name)
    src.mkdir()
    lines = ["[Package]"] + [f"{k}={v}" for k, v in package.items()]
    lines += ["[Messages]", f"ProductName={product or name}", f"SetupName={name} Setup"]
    lines += [f"{k}={v}" for k, v in (messages or {"WelcomeText": ""}).items()]
    lines += ["[Folders]"] + [f"{k}={v}" for k, v in folders.items()]
    lines += ["[Files]"]
    for i, (stored, content, folder) in enumerate(files):
        source = src / f"f{i}.bin"
        source.write_bytes(content)
        lines.append(f"{stored}={source},{folder}")
    for section, body in (sections or {}).items():
        lines += [f"[{section}]"] + body
    project = src / "project.ini"
    project.write_text("\r\n".join(lines) + "\r\n")
    out = ctx.work / f"{name}.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", ctx.stubs, "--quiet"])
    return out


def from_win(ctx, path):
    """Linux path of a C:\\ path of the prefix."""
    assert path[:3].upper() == "C:\\", path
    return ctx.drive_c(*[p for p in path[3:].split("\\") if p])


def reg_value(ctx, key, value):
    """The data of a registry value as `reg query` shows it, or None ("" is
    the key's default value)."""
    out = ctx.wine(["reg", "query", key] + (["/v", value] if value else ["/ve"])).stdout
    m = re.search(r"^\s*" + re.escape(value or "(Default)") + r"\s+REG_\w+\s+(.*?)\s*$", out, re.M)
    return m.group(1) if m else None


def remove_keys(ctx, *keys):
    for key in keys:
        ctx.on_cleanup(lambda k=key: ctx.wine(["reg", "delete", k, "/f"]))


def read_link(ctx, path):
    r = ctx.wine([ctx.tool("linkread"), path])
    assert r.returncode == 0, r
    return dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)


def sections(text):
    """INI text -> {section: [lines]}, in file order."""
    out, current = {}, None
    for line in text.splitlines():
        if line.startswith("["):
            current = line.strip("[]")
            out[current] = []
        elif current is not None and line:
            out[current].append(line)
    return out


def client_env(ctx, **switches):
    """Environment of a run with the fixture client library; its calls are
    recorded in the returned file."""
    calls = ctx.work / "calls.txt"
    env = dict(os.environ, UXCLIENT_LOG=ctx.winpath(calls))
    env.update({"UXCLIENT_" + k.upper(): v for k, v in switches.items()})
    return env, calls


def client_dll(ctx):
    return next((ctx.windows / "tests" / "tools").rglob("uxclient.dll"))


def robot_env(ctx, steps, program_args, env, deadline=60):
    return ctx.wine([ctx.tool("robot"), f"/deadline:{deadline}"] + steps + ["--"] + program_args,
                    timeout=deadline + 30, env=env)


def hooks(calls):
    return [line.split("|", 1)[0] for line in calls.read_text().splitlines()]


# ---- a vendor's setup ----

def vendor_inf(name):
    return (
        "[HKEY_CURRENT_USER]\r\n"
        f"-(uk)Software\\{name}\\Tools:Path=<ProgramFilesDir>\\{name}\r\n"
        f"Software\\{name}:Runs=DWORD:16\r\n"
        f"Software\\{name}\\shell\\open\\command:=<ProgramFilesDir>\\{name}\\app.exe \"%1\"\r\n"
        "[HKEY_LOCAL_MACHINE]\r\n"
        f"-(uv)Software\\{name}:Version=1.2\r\n"
        "[ShellLinks.Desktop]\r\n"
        f"{name}=<ProgramFilesDir>\\{name}\\app.exe\r\n"
        "[ShellLinks.Programs]\r\n"
        f"{name}\\Readme=<WindowsDir>\\notepad.exe <<<ProgramFilesDir>\\{name}\\readme.txt>>;"
        f"<ProgramFilesDir>\\{name}\\app.exe\r\n").encode()


def vendor_setup(ctx, name, package, messages=None):
    record = f"C:\\{name}-ran.txt"
    ctx.on_cleanup(lambda: from_win(ctx, record).unlink() if from_win(ctx, record).exists() else None)
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"HKLM\\Software\\{name}", f"{UNINSTALL}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c("Program Files", name), ignore_errors=True))
    ctx.on_cleanup(lambda: shutil.rmtree(temp_dir(ctx) / name, ignore_errors=True))
    package = dict({"RegisterUninstall": "yes", "UninstallFolders": "0", "SetupInf": "setup.inf",
                    "TempFolder": "1", "Command": ctx.winpath(ctx.tool("sleeper")), "CommandParameters": f"0 0 {record}",
                    "WaitForCommand": "yes"}, **package)
    files = [("app.exe", b"MZ not really a program", 0), ("readme.txt", b"read me\r\n", 0),
             ("docs\\guide.txt", b"guide", 0), ("setup.inf", vendor_inf(name), 1)]
    setup = build(ctx, name, package, files,
                  {0: f"<ProgramFilesDir>\\{name}", 1: f"<TempDir>\\{name}"}, messages=messages)
    return setup, record


def check_vendor_install(ctx, name, record, desktop_word="Desktop"):
    pf = ctx.drive_c("Program Files", name)
    assert (pf / "app.exe").read_bytes() == b"MZ not really a program"
    assert (pf / "docs" / "guide.txt").read_bytes() == b"guide"
    # Registry values of the INF.
    assert reg_value(ctx, f"HKCU\\Software\\{name}\\Tools", "Path") == f"C:\\Program Files\\{name}"
    assert reg_value(ctx, f"HKCU\\Software\\{name}", "Runs") == "0x10"
    assert reg_value(ctx, f"HKCU\\Software\\{name}\\shell\\open\\command", "") == \
        f"\"C:\\Program Files\\{name}\\app.exe\" \"%1\""
    assert reg_value(ctx, f"HKLM\\Software\\{name}", "Version") == "1.2"
    # The uninstall entry and its data file.
    data = f"C:\\Program Files\\{name}\\{name}.del"
    uninst = reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString")
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") == name
    assert uninst.lower().endswith(f"uxuninst.exe  \"{data.lower()}\""), uninst
    assert reg_value(ctx, f"{UNINSTALL}\\{name}", "SilentUninstall").lower().endswith(
        f"uxuninst.exe  /silent \"{data.lower()}\""), uninst
    del_file = sections(text_of(from_win(ctx, data)))
    assert list(del_file) == ["Files", "Folders", "General", "Registry", "UninstallKey"], del_file
    files = del_file["Files"]
    assert files[:3] == [f"C:\\Program Files\\{name}\\app.exe", f"C:\\Program Files\\{name}\\readme.txt",
                         f"C:\\Program Files\\{name}\\docs\\guide.txt"], files
    links = files[3:]
    assert len(links) == 2 and f"\\{desktop_word}\\{name}.lnk" in links[0], links
    assert links[1].endswith(f"\\Programs\\{name}\\Readme.lnk"), links
    folders = del_file["Folders"]
    assert folders[:2] == [f"C:\\Program Files\\{name}", f"C:\\Program Files\\{name}\\docs"], folders
    assert any(f.endswith(f"\\Programs\\{name}") for f in folders[2:]), folders
    assert del_file["General"][0] == f"ProgramName={name}", del_file
    assert del_file["Registry"] == [f"HKEY_CURRENT_USER\\Software\\{name}\\Tools=*",
                                    f"HKEY_CURRENT_USER\\Software\\{name}=*",
                                    f"HKEY_LOCAL_MACHINE\\Software\\{name}=Version"], del_file
    assert del_file["UninstallKey"] == [f"HKEY_LOCAL_MACHINE\\{UNINSTALL[5:]}\\{name}=*"], del_file
    # The links, read back through the link object.
    for link in links:
        ctx.on_cleanup(lambda p=from_win(ctx, link): p.unlink() if p.exists() else None)
    ctx.on_cleanup(lambda: shutil.rmtree(from_win(ctx, folders[-1]), ignore_errors=True))
    desk = read_link(ctx, links[0])
    assert desk["target"] == f"C:\\Program Files\\{name}\\app.exe", desk
    readme = read_link(ctx, links[1])
    assert readme["target"].lower() == "c:\\windows\\notepad.exe", readme
    assert readme["arguments"] == f"C:\\Program Files\\{name}\\readme.txt", readme
    assert readme["icon"] == f"C:\\Program Files\\{name}\\app.exe,0", readme
    # The command ran; the INF, a temporary file, is gone.
    assert from_win(ctx, record).exists()
    return files


def test_silent_vendor_setup_installs_registers_and_runs_its_command(ctx):
    name = unique(ctx, "vendor")
    log = silent_log(ctx, name)
    setup, record = vendor_setup(ctx, name, {"Silent": "yes", "CheckAccess": "yes"})
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    check_vendor_install(ctx, name, record)
    text = text_of(log)
    assert "Setup completed." in text and "Error" not in text, text
    # Installed again: the path sections are replaced, not doubled.
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    del_file = text_of(ctx.drive_c("Program Files", name, name + ".del"))
    assert del_file.count("[Files]") == 1 and del_file.count("[Folders]") == 1, del_file


def test_failed_setup_inf_aborts_the_silent_setup_with_exit_8(ctx):
    # A malformed line and a value that cannot be converted; the second case
    # turns the final message off, which must not hide the failure.
    for tag, line, package in [("malformed", "Software\\{name}=C:\\x", {}),
                               ("convert", "Software\\{name}:N=DWORD:abc", {"ShowFinalMessage": "no"})]:
        name = unique(ctx, "inf" + tag)
        log = silent_log(ctx, name)
        remove_keys(ctx, f"HKCU\\Software\\{name}", f"{UNINSTALL}\\{name}")
        inf = f"[HKEY_CURRENT_USER]\r\n{line.format(name=name)}\r\n[ShellLinks.Desktop]\r\n{name}=C:\\x.exe\r\n"
        setup = build(ctx, name, dict({"Silent": "yes", "SetupInf": "setup.inf", "RegisterUninstall": "yes",
                                       "TempFolder": "1"}, **package),
                      [("a.txt", b"a", 0), ("setup.inf", inf.encode(), 1)], {0: f"C:\\{name}", 1: f"C:\\{name}\\tmp"})
        r = ctx.wine([setup], timeout=60)
        assert r.returncode == 8, (tag, r)
        text = text_of(log)
        assert "Error (Setup Message Code 261): \r\n\r\nSetup aborted. Nothing was installed." in text, text
        assert not ctx.drive_c(name).exists()                               # the files are taken back
        assert not ctx.drive_c(name, "tmp", "setup.inf").exists()           # temporary files still deleted
        assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") is None  # not registered
        assert not any(ctx.prefix.glob(f"drive_c/users/*/Desktop/{name}.lnk"))


def test_interactive_setup_with_licence_question_and_final_notice(ctx):
    name = unique(ctx, "licence")
    setup, record = vendor_setup(ctx, name, {"AskAllUsers": "yes"}, messages={
        "WelcomeCaption": "Welcome to <ProductName>", "WelcomeText": "Install <ProductName> now?",
        "YesButton": "&Install", "NoButton": "&Later",
        "LicenseText": "TERMS\\n\\n1. Be kind.\\n2. Share."})
    r = robot(ctx, [
        f"wait:Welcome to {name}", "read", "click:Install",
        "wait:License Agreement", "read", "click:Yes",
        f"watch:{name} Setup",
        "msgbox:available|No",                      # after the files: per-user links
        "wait:Information", "read", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    lines = transcript(r.stdout)
    windows = [i for i, l in enumerate(lines) if l.startswith("window ")]
    welcome, licence, notice = (lines[i:i + 6] for i in windows)
    assert 'defid=6' in welcome[0], welcome
    assert any(f'id=10 text="Install {name} now?"' in l for l in welcome), welcome
    assert any('id=6 text="&Install"' in l and "default" in l and "focus" in l for l in welcome), welcome
    assert any('id=7 text="&Later"' in l for l in welcome), welcome
    assert any('id=10 text="TERMS\\r\\n\\r\\n1. Be kind.\\r\\n2. Share."' in l and "focus" in l for l in licence), licence
    assert any("Do you accept all of the terms" in l for l in licence), licence
    assert any('id=6 text="&Yes"' in l for l in licence) and any('id=7 text="&No"' in l for l in licence), licence
    assert any('id=10 text="Setup completed."' in l for l in notice), notice
    assert any('id=1 text="OK"' in l and "default" in l for l in notice), notice
    check_vendor_install(ctx, name, record)

    # Declined (Escape answers No): nothing is installed and the notice says so.
    shutil.rmtree(ctx.drive_c("Program Files", name))
    from_win(ctx, record).unlink()
    r = robot(ctx, [f"wait:Welcome to {name}", "click:Install", "wait:License Agreement", "key:Escape",
                    "wait:Information", "expect:Setup aborted.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 1, r.stdout  # declined: stopped by the person
    assert not ctx.drive_c("Program Files", name).exists()
    assert not from_win(ctx, record).exists()


def test_host_shows_the_licence_itself(ctx):
    name = unique(ctx, "hostlic")
    setup = build(ctx, name, {"ShowFinalMessage": "no"}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"},
                  messages={"WelcomeText": "", "LicenseText": "Terms"})
    r, notes = host(ctx, ["reply:2=1", "reply:3=0"], [ctx.winpath(setup)])
    assert r.returncode == 1, r.stdout  # declined: stopped by the person
    assert (2, 0, "sent", "1") in notes and (3, 0, "sent", "0") in notes, notes
    assert not ctx.drive_c(name, "a.txt").exists()
    r, notes = host(ctx, ["reply:2=1", "reply:3=1"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"a"


# ---- an earlier product ----

def earlier_product(ctx, name):
    """Registers a product whose uninstall command leaves a mark."""
    old = name + "-old"
    mark = f"C:\\{name}-removed.txt"
    ctx.on_cleanup(lambda: from_win(ctx, mark).unlink() if from_win(ctx, mark).exists() else None)
    remove_keys(ctx, f"{UNINSTALL}\\{old}")
    command = f"\"{ctx.winpath(ctx.tool('sleeper'))}\" 0 0 {mark}"
    ctx.wine(["reg", "add", f"{UNINSTALL}\\{old}", "/v", "UninstallString", "/d", command, "/f"], check=True)
    return old, mark


def test_earlier_product_silent_stops_and_interactive_asks(ctx):
    name = unique(ctx, "remove")
    old, mark = earlier_product(ctx, name)
    question = f"Do you want setup to remove existing {old} from your system before continue? (recommended)"
    removes = {"RemoveProducts": ["never-installed-product", "<ProductName>-old"]}
    log = silent_log(ctx, name)
    setup = build(ctx, name, {"Silent": "yes"}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"}, sections=removes)
    r = ctx.wine([setup], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert f"Error (Setup Message Code 262): \r\n\r\n{question}" in text, text
    assert not ctx.drive_c(name, "a.txt").exists() and not from_win(ctx, mark).exists()

    # Interactive: No skips the removal and the setup goes on; Yes runs the
    # product's uninstall command and waits for it.
    setup = build(ctx, name + "i", {}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"}, sections=removes, product=name)
    r = robot(ctx, [f"wait:{name}i Setup", "read", "click:No", "wait:Information",
                    "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert any(f'id=10 text="{question}"' in l for l in transcript(r.stdout)), r.stdout
    assert ctx.drive_c(name, "a.txt").exists() and not from_win(ctx, mark).exists()
    r = robot(ctx, [f"wait:{name}i Setup", "click:Yes", "wait:Information", "click:OK", "end"],
              [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    assert from_win(ctx, mark).exists()


# ---- the client library ----

def test_client_hook_that_answers_no_ends_the_run_quietly(ctx):
    name = unique(ctx, "clientno")
    log = silent_log(ctx, name)
    env, calls = client_env(ctx, fail="BeforeExtractFiles")
    setup = build(ctx, name, {"Silent": "yes", "ClientLibrary": client_dll(ctx)}, [("a.txt", b"a", 0)],
                  {0: f"C:\\{name}"}, messages={"WelcomeText": "Hello"})
    r = ctx.wine([setup], timeout=60, env=env)
    assert r.returncode == 2, r  # stopped by the client library: no success, no failure entry
    assert hooks(calls) == ["BeforeExecute", "BeforeGetPassword", "AfterGetPassword", "BeforeAcceptLicense",
                            "AfterAcceptLicense", "BeforeGetTargetFolder", "AfterGetTargetFolder",
                            "BeforeExtractFiles"], calls.read_text()
    assert not ctx.drive_c(name, "a.txt").exists()
    text = text_of(log)
    assert "Welcome Message Code 262" in text and "Setup Message Code 261" not in text, text


def test_client_hook_that_faults_fails_the_run_with_its_log_and_clean_up(ctx):
    # An access violation in a hook, and one in GetExtractedFileName (inside
    # the extraction loop): exit 8, the log names the hook, the library and
    # its private folder are gone from the temporary folder, nothing more
    # is written and no later hook is called.
    temp = temp_dir(ctx)
    for hook in ("BeforeExtractFiles", "GetExtractedFileName"):
        name = unique(ctx, "clientcrash" + hook[:3].lower())
        log = silent_log(ctx, name)
        env, calls = client_env(ctx, crash=hook)
        if calls.exists():
            calls.unlink()
        setup = build(ctx, name, {"Silent": "yes", "ClientLibrary": client_dll(ctx)},
                      [("a.txt", b"a", 0), ("b.txt", b"b", 0)], {0: f"C:\\{name}"})
        before = {p.name for p in temp.iterdir()}
        r = ctx.wine([setup], timeout=60, env=env)
        assert r.returncode == 8, r
        text = text_of(log)
        assert f"the client library failed in {hook} (exception 0xC0000005)" in text, text
        assert "Setup aborted" in text, text
        assert hooks(calls)[-1] == hook, calls.read_text()
        assert not ctx.drive_c(name, "a.txt").exists() and not ctx.drive_c(name, "b.txt").exists()
        assert {p.name for p in temp.iterdir()} - before == set(), "left in the temporary folder"


def test_client_library_chooses_the_folder_and_the_files(ctx):
    name = unique(ctx, "client")
    chosen = f"C:\\{name}\\chosen"
    env, calls = client_env(ctx, folder=chosen, skip="skip", rename="old.txt>new.txt")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    files = [("keep.txt", b"keep", "target"), ("skip.txt", b"skip", "target"), ("old.txt", b"renamed", "target"),
             ("last.txt", b"last", "target"), ("skip0.txt", b"s", 0), ("kept0.txt", b"k", 0)]
    setup = build(ctx, name, {"AskTargetFolder": "yes", "ClientLibrary": client_dll(ctx), "RegisterUninstall": "yes",
                              "UninstallFolders": "0", "UninstallFolder": f"C:\\{name}"},
                  files, {0: f"C:\\{name}\\zero"})
    # No folder browser: the next window is the final notice.
    r = robot_env(ctx, ["wait:Information", "expect:Setup completed.", "click:OK", "end"], [ctx.winpath(setup)], env)
    assert r.returncode == 0, r.stdout
    base = ctx.drive_c(name, "chosen")
    assert (base / "keep.txt").read_bytes() == b"keep"
    assert (base / "new.txt").read_bytes() == b"renamed" and not (base / "old.txt").exists()
    assert not (base / "skip.txt").exists()
    assert (base / "last.txt").read_bytes() == b"last"   # read from the right place after the skipped file
    # A skipped file is not recorded for uninstall: it was never written.
    # Files of the chosen folder are, like those of a folder marked for it.
    del_file = sections(text_of(ctx.drive_c(name, name + ".del")))
    assert del_file["Files"] == [f"{chosen}\\keep.txt", f"{chosen}\\new.txt", f"{chosen}\\last.txt",
                                 f"C:\\{name}\\zero\\kept0.txt"], del_file
    lines = calls.read_text().splitlines()
    assert lines[5:7] == ["BeforeGetTargetFolder|", f"AfterGetTargetFolder|{chosen}"], lines
    assert hooks(calls)[7:] == ["BeforeExtractFiles"] + ["GetExtractedFileName"] * 6 + [
        "AfterExtractFiles", "BeforeDeleteTempFiles", "BeforeDeleteTempFiles", "AfterDeleteTempFiles",
        "AfterDeleteTempFiles", "BeforeTerminate", "BeforeExecuteCommand", "AfterExecuteCommand",
        "AfterExecute"], lines


def test_file_in_use_is_recorded_for_uninstall_under_its_own_name(ctx):
    name = unique(ctx, "inuseuninst")
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "app.dll").write_bytes(b"old")
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    key = r"HKLM\System\CurrentControlSet\Control\Session Manager"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", key, "/v", "PendingFileRenameOperations", "/f"]))
    setup = build(ctx, name, {"Silent": "yes", "RegisterUninstall": "yes", "UninstallFolders": "0"},
                  [("app.dll", b"new", 0), ("other.txt", b"o", 0)], {0: f"C:\\{name}"})
    with ctx.file_in_use(f"C:\\{name}\\app.dll", folder / "app.dll"):
        r = ctx.wine([setup], timeout=120)
    # Done, restart pending: 3010, of which wine passes on the low byte.
    assert r.returncode == 3010 % 256, r
    assert len(list(folder.glob("~ux*.tmp"))) == 1
    del_file = sections(text_of(folder / (name + ".del")))
    assert del_file["Files"] == [f"C:\\{name}\\app.dll", f"C:\\{name}\\other.txt"], del_file


# ---- the access check ----

def test_access_check_without_write_access_shows_only_its_message(ctx):
    name = unique(ctx, "access")
    key = r"HKLM\Software\Microsoft\Windows\CurrentVersion"
    saved = reg_value(ctx, key, "ProgramFilesDir")
    assert saved, "ProgramFilesDir not found"
    # A Program Files folder on a drive that does not exist cannot be written.
    ctx.on_cleanup(lambda: ctx.wine(["reg", "add", key, "/v", "ProgramFilesDir", "/d", saved, "/f"]))
    ctx.wine(["reg", "add", key, "/v", "ProgramFilesDir", "/d", "Q:\\uxNoSuchDrive", "/f"], check=True)
    log = silent_log(ctx, name + "s")
    silent = build(ctx, name + "s", {"Silent": "yes", "CheckAccess": "yes"}, [("a.txt", b"a", 0)],
                   {0: f"C:\\{name}"})
    r = ctx.wine([silent], timeout=60)
    assert r.returncode == 8, r
    text = text_of(log)
    assert "Error (Setup Message Code 753)" in text and "you must have the \r\nadministrator access" in text, text
    assert "Setup aborted" not in text, text
    assert not ctx.drive_c(name, "a.txt").exists()

    setup = build(ctx, name, {"CheckAccess": "yes"}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"})
    r = robot(ctx, ["wait:Information", "read", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 8, r.stdout  # it failed, with a window as without
    assert "administrator access rights" in r.stdout and "Setup aborted" not in r.stdout, r.stdout
    assert not ctx.drive_c(name, "a.txt").exists()


# ---- a package's own dialog templates ----

def test_dialog_library_restyles_every_prompt(ctx):
    name = unique(ctx, "dialogs")
    library = next((ctx.windows / "tests" / "tools").rglob("uxdialogs.dll"))
    setup = build(ctx, name, {"Dialogs": library}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"},
                  messages={"WelcomeText": "Go on?", "LicenseText": "Terms"})
    r = robot(ctx, [f"wait:{name} Setup", "read", "click:Yes", "wait:License Agreement", "read", "click:Yes",
                    "wait:Information", "read", "click:OK", "end"], [ctx.winpath(setup)])
    assert r.returncode == 0, r.stdout
    lines = transcript(r.stdout)
    windows = [i for i, l in enumerate(lines) if l.startswith("window ")]
    assert len(windows) == 3, r.stdout
    for i in windows:
        assert lines[i + 1].endswith('id=-1 text="Restyled" visible enabled'), lines[i:i + 3]
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"a"
    # The library was written to the temporary folder and removed at the end.
    assert not any(temp_dir(ctx).glob("ResLib.Dll")), list(temp_dir(ctx).iterdir())
