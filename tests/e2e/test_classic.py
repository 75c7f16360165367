"""Classic packages: written by tests/e2e/second_writer.py without the
additions bit, as an older builder or another vendor's tool writes them, and
put into the stub with putres. Such a package means only what the classic
format says: the lines a writer adds after line 21 are its own, any nonzero
coding byte is zlib, the bits 0x1000 and 0x2000 mean nothing, templates keep
their own words, the silent log holds the classic entries, and Cancel stops
without a question. The mends hold for these packages too: a failure exits
with 8 in every mode."""
import re
from collections import namedtuple

import second_writer as sw
from e2e_tools import robot, text_of
from test_second_writer import payload, run_silent, setup_from, tree
from test_setup import earlier_product, reg_value, remove_keys, sections
from test_stub import unique
from test_target_folder import noise, run_files

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


# ---- helpers ----

def setup_of(ctx, name, pkg, stub="uxSetupStubLite.exe"):
    """The setup `name`.exe carrying the package (and its DIALOGS library)."""
    return setup_from(ctx, pkg.build(), name=f"{name}.exe", resources=pkg.resources(), stub=stub)


def log_entries(text):
    """(level, code) of every entry of a setup log: level "Error" for the
    entries that fail the run, "Hidden Message" for the others."""
    return re.findall(r"(Error|Hidden Message) \(([^)]*)\): ", text)


def codes(text):
    return [code for _, code in log_entries(text)]


def no_dialog_shown(r):
    """Whether the robot's watch for dialogs saw none for the whole run."""
    watches = [line for line in r.lines if line.startswith("watch ")]
    return bool(watches) and all(line.endswith("never seen") for line in watches)


def fixture_library(ctx, name):
    return next((ctx.windows / "tests" / "tools").rglob(name)).read_bytes()


# ---- silent runs ----

def _logged_package(ctx, name):
    """A silent package that does every step a log could tell of: a welcome
    text and a licence, files, a setup INF file (one value naming
    <TargetDir>), uninstall registration and a command it waits for."""
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"{UNINSTALL}\\{name}")
    pkg = sw.Package(product=name, flags=sw.SILENT | sw.RUN_COMMAND | sw.WAIT_COMMAND | sw.REGISTER_UNINSTALL
                     | sw.DELETE_TEMP, fixed_target=f"C:\\{name}", folders=[f"C:\\{name}", f"C:\\{name}\\tmp"],
                     messages={3: "Install it?", 20: "Terms."}, temp_folder=1, uninstall_folder=f"C:\\{name}",
                     uninstall_folder_mask=1, command=ctx.winpath(ctx.tool("sleeper")),
                     command_parameters=f"0 0 C:\\{name}\\ran.txt")
    pkg.add("a.txt", b"a", "zlib", 0)
    inf = f"[HKEY_CURRENT_USER]\r\nSoftware\\{name}:Dir=<TargetDir>\\app\r\n".encode()
    pkg.setup["inf_file"] = pkg.add("setup.inf", inf, "stored", 1)
    return pkg


def _plain_package(ctx, name):
    pkg = sw.Package(product=name, flags=sw.SILENT, fixed_target=f"C:\\{name}")
    pkg.add("a.txt", b"a", "zlib")
    return pkg


def _failing_package(ctx, name):
    """A silent package whose setup INF file fails, with a copy of the setup
    to make and a run folder whose program leaves a mark."""
    remove_keys(ctx, f"HKCU\\Software\\{name}")
    mark = ctx.drive_c(f"{name}-ran.txt")
    ctx.on_cleanup(lambda: mark.unlink() if mark.exists() else None)
    pkg = sw.Package(product=name, flags=sw.SILENT, fixed_target=f"C:\\{name}",
                     folders=[f"C:\\{name}", f"C:\\{name}\\tmp", f"C:\\{name}\\run"], run_folder=2,
                     copy_setup=(f"C:\\{name}\\copy\\setup.exe", f"Software\\{name}\\Setup"))
    pkg.add("a.txt", b"a", "zlib", 0)
    pkg.setup["inf_file"] = pkg.add("setup.inf", f"[HKEY_CURRENT_USER]\r\nSoftware\\{name}=C:\\x\r\n".encode(),
                                    "stored", 1)
    pkg.add("run.bat", f"@echo ran> C:\\{name}-ran.txt\r\n".encode(), "stored", 2)
    return pkg


def _removing_package(ctx, name):
    """A silent package with the bit 0x2000 set that names an earlier
    product, which has a silent uninstall command leaving a mark."""
    old, _ = earlier_product(ctx, name)
    command = reg_value(ctx, f"{UNINSTALL}\\{old}", "UninstallString")
    ctx.wine(["reg", "add", f"{UNINSTALL}\\{old}", "/v", "QuietUninstallString", "/d", command, "/f"], check=True)
    pkg = sw.Package(product=name, flags=sw.SILENT | sw.REMOVE_SILENTLY, fixed_target=f"C:\\{name}",
                     remove_products=[old])
    pkg.add("a.txt", b"a", "zlib")
    return pkg


def _check_logged(ctx, name, exe, log):
    # Each step did happen (so the entries it would have written are missing
    # for the right reason), and the log holds the classic entries alone.
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"a"
    assert ctx.drive_c(name, "ran.txt").exists(), "the command did not run"
    assert ctx.drive_c(name, f"{name}.del").exists(), "not registered for uninstall"
    assert codes(log) == ["Welcome Message Code 262", "Accept License Code 263", "Setup Message Code 261"], log
    assert log.endswith("Setup completed."), log
    # A classic package knows no <TargetDir>: the INF file's text stays.
    assert reg_value(ctx, f"HKCU\\Software\\{name}", "Dir") == "<TargetDir>\\app", \
        reg_value(ctx, f"HKCU\\Software\\{name}", "Dir")


def _check_given_log(ctx, name, exe, log):
    # Asked for with /LOG=, the log says what the run did, whatever the package.
    for code in ("Target Folder Code 270", "File Code 271", "Setup INF Code 274", "Uninstall Code 275",
                 "Package Command Code 276"):
        assert code in codes(log), (code, log)


def _check_installed(ctx, name, exe, log):
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"a"


def _check_refused_switch(ctx, name, exe, log):
    assert log_entries(log) == [("Error", "Command Line Code 270")], log
    assert "/quiet" in log, log
    assert not ctx.drive_c(name).exists()


def _check_steps_after_failure(ctx, name, exe, log):
    assert "Error" in [level for level, _ in log_entries(log)], log
    copy = ctx.drive_c(name, "copy", "setup.exe")
    assert copy.exists() and copy.read_bytes() == exe.read_bytes(), "the setup was not copied"
    assert reg_value(ctx, f"HKCU\\Software\\{name}\\Setup", "") == f"C:\\{name}\\copy\\setup.exe"
    assert ctx.drive_c(f"{name}-ran.txt").exists(), "the run folder's program did not run"


def _check_stopped_at_the_question(ctx, name, exe, log):
    assert ("Error", "Setup Message Code 262") in log_entries(log), log
    assert f"remove existing {name}-old" in log, log
    assert not ctx.drive_c(f"{name}-removed.txt").exists(), "the earlier product was removed"
    assert not ctx.drive_c(name, "a.txt").exists()


def _check_locked(ctx, name, exe, log):
    assert "Locked Files Code 260" in codes(log), log
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"old", "a file in use was overwritten"


# what, package, arguments after the setup ("{log}": a log file of the case's
# own), exit code, check(ctx, name, exe, log text), a file of C:\<name> held
# in use during the run (None: none).
SilentCase = namedtuple("SilentCase", "what make args code check held")
SILENT_CASES = [
    SilentCase("the silent log holds only the classic entries; <TargetDir> stays as written",
               _logged_package, [], 0, _check_logged, None),
    SilentCase("a log given with /LOG= lists every step", _logged_package, ["/LOG={log}"], 0, _check_given_log, None),
    SilentCase("arguments after the package path are ignored", _plain_package, ["", "extra"], 0, _check_installed,
               None),
    SilentCase("an unknown first switch is refused in the log alone", _plain_package, ["/quiet"], 8,
               _check_refused_switch, None),
    SilentCase("after a failed setup INF file the setup is copied and the run folder runs", _failing_package, [], 8,
               _check_steps_after_failure, None),
    SilentCase("files in use for the restart: done, exit code 0", _plain_package, [], 0, _check_locked, "a.txt"),
    SilentCase("bit 0x2000 means nothing: an earlier product stops the run at its question", _removing_package, [], 8,
               _check_stopped_at_the_question, None),
]


def test_classic_silent_runs(ctx):
    pending = r"HKLM\System\CurrentControlSet\Control\Session Manager"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", pending, "/v", "PendingFileRenameOperations", "/f"]))
    for i, case in enumerate(SILENT_CASES):
        name = unique(ctx, f"classic{i}")
        exe = setup_of(ctx, name, case.make(ctx, name))
        given = ctx.work / f"{name}-given.log"
        log = given if any("{log}" in a for a in case.args) else ctx.drive_c(f"{name}.log")
        ctx.on_cleanup(lambda p=log: p.unlink() if p.exists() else None)
        args = [a.replace("{log}", ctx.winpath(given)) for a in case.args]
        # Every dialog of the setup is a #32770; a silent run must show none.
        steps = ["watch:*|class=#32770", "end|timeout=110"]
        if case.held:
            held = ctx.drive_c(name, case.held)
            held.parent.mkdir(parents=True, exist_ok=True)
            held.write_bytes(b"old")
            with ctx.file_in_use(f"C:\\{name}\\{case.held}", held):
                r = robot(ctx, steps, [exe] + args, deadline=120)
        else:
            r = robot(ctx, steps, [exe] + args, deadline=120)
        text = text_of(log) if log.exists() else ""
        assert r.code == case.code, (case.what, r.code, r.stdout, text)
        assert no_dialog_shown(r), (case.what, r.stdout)
        case.check(ctx, name, exe, text)


# ---- the coding byte ----

def test_classic_nonzero_coding_bytes_are_zlib(ctx):
    # 2 and 3 are LZMA only behind the additions bit: here a 2 starts no
    # block, a 3 continues none (also after a stored file), a 7 is zlib.
    pkg = sw.Package(product="Classic Codings")
    for i, kind in enumerate([2, 3, 7, None, 3]):
        if kind is None:
            pkg.add(f"stored{i}.bin", payload(60 + i, 7000, 0.0), "stored")
        else:
            pkg.add(f"kind{kind}-{i}.bin", payload(60 + i, 20000), "zlib", kind=kind)
    exe = setup_from(ctx, pkg.build())
    target = ctx.work / "target"
    code, log = run_silent(ctx, exe, target=target)
    assert code == 0, (code, log)
    assert tree(target) == {f.name: f.data for f in pkg.files}, sorted(tree(target))
    verify = ctx.run([ctx.vqpack, "verify", exe], check=False)
    assert verify.returncode == 0 and f"sound, {len(pkg.files)} files" in verify.stdout, verify


# ---- interactive runs ----

def test_classic_lines_past_21_and_bit_0x1000_are_the_writers_own(ctx):
    # A writer's notes in lines 23 and 30-36, and the folder-page bit set:
    # the bare folder browser asks, the files go into the folder chosen (no
    # subfolder from line 23), the final notice is the classic one in its
    # classic caption, and the uninstall data file gets no texts.
    name = unique(ctx, "classic-lines")
    chosen = ctx.drive_c(name, "chosen")
    chosen.mkdir(parents=True)
    remove_keys(ctx, f"{UNINSTALL}\\{name}")
    pkg = sw.Package(product=name, flags=sw.ASK_TARGET | sw.FOLDER_PAGE | sw.REGISTER_UNINSTALL,
                     uninstall_folder=f"C:\\{name}\\chosen", uninstall_folder_mask=1,
                     messages={23: "writer note 23", 30: "1251", 31: "Hinweis", 32: "Rueckfrage", 33: "Fehler",
                               36: "Fertig."})
    pkg.add("a.txt", b"a", "zlib")
    r = robot(ctx, [f"folder:C:\\{name}\\chosen|ok", "wait:Information", "expect:Setup completed.",
                    "absent:Fertig.", "click:OK", "end"], [setup_of(ctx, name, pkg)])
    assert r.code == 0, r.stdout
    assert (chosen / "a.txt").read_bytes() == b"a"
    assert not (chosen / "writer note 23").exists(), tree(chosen)
    data = sections(text_of(chosen / f"{name}.del"))
    assert "Texts" not in data, data


def test_classic_licence_keeps_its_templates_words(ctx):
    # The package's own DIALOGS library words its licence dialog in German;
    # only the licence text is the package's (lines 34, 35, 57 and 58 are
    # the writer's notes).
    name = unique(ctx, "classic-licence")
    pkg = sw.Package(product=name, flags=sw.NO_FINAL_MESSAGE, fixed_target=f"C:\\{name}",
                     dialogs=fixture_library(ctx, "uxdialogsde.dll"),
                     messages={20: "Lizenztext: bitte lesen.", 34: "writer note 34", 35: "writer note 35",
                               57: "writer note 57", 58: "writer note 58"})
    pkg.add("a.txt", b"a", "zlib")
    r = robot(ctx, ["wait:Lizenzvertrag", "read", "click:Ja", "end"], [setup_of(ctx, name, pkg)])
    assert r.code == 0, r.stdout
    licence = r.reads()[0]
    assert 'text="Lizenztext: bitte lesen."' in licence[10], licence
    assert 'text="Nehmen Sie alle Bedingungen des Lizenzvertrags an?"' in licence[14], licence
    assert 'text="&Ja"' in licence[6] and 'text="&Nein"' in licence[7], licence
    assert ctx.drive_c(name, "a.txt").read_bytes() == b"a"


def test_classic_download_question_keeps_its_templates_words(ctx):
    # The package words its OK and Cancel (lines 15 and 14) and has notes in
    # lines 88-90; the question of how to get a missing component keeps the
    # words of its template.
    name = unique(ctx, "classic-download")
    pkg = sw.Package(product=name, flags=sw.NO_FINAL_MESSAGE, fixed_target=f"C:\\{name}",
                     messages={14: "Stop", 15: "Go", 88: "writer note 88", 89: "writer note 89", 90: "writer note 90"},
                     component_names=["E2E Classic Tools"],
                     manifest_lines=["[E2E Classic Tools]", "WebAddress=http://127.0.0.1:1/tools.stg", "WebSize=100",
                                     "FileCount=1", f"File1=C:\\{name}\\shared\\tool.txt"])
    pkg.add("a.txt", b"a", "zlib")
    r = robot(ctx, ["wait:Internet Setup", "read", "click:2", "end"],
              [setup_of(ctx, name, pkg, stub="uxSetupStub.exe")])
    assert r.failure() is None, r.stdout
    question = r.reads()[0]
    for control, text in ((1, "OK"), (2, "Cancel"), (101, "&Download automatically from the Internet"),
                          (102, "Download &manually, show me how..."), (103, "&Use local files that I have downloaded")):
        assert f'text="{text}"' in question[control], (control, question)
    assert not ctx.drive_c(name, "shared").exists()


def test_classic_cancel_stops_without_a_question_and_takes_the_run_back(ctx):
    name = unique(ctx, "classic-cancel")
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "lib00.bin").write_bytes(b"the earlier version")
    # Many files, each a step of its own: Cancel lands with most of them
    # still to come, and the first one has replaced the earlier version.
    pkg = sw.Package(product=name, fixed_target=f"C:\\{name}")
    for i in range(1000):
        pkg.add(f"lib{i:02d}.bin", noise(8000, 700 + i), "zlib")
    r = robot(ctx, [f"wait:{name} Setup", "state:104|pos>=1|timeout=120", "click:Cancel",
                    "wait:Information|timeout=60", "expect:Setup aborted.", "absent:Nothing was installed.",
                    "click:OK", "end"], [setup_of(ctx, name, pkg)], deadline=300)
    assert r.code == 1, r.stdout  # stopped by the person
    assert "Do you want to stop" not in r.stdout, r.stdout
    assert tree(folder) == {"lib00.bin": b"the earlier version"}, sorted(tree(folder))
    assert not run_files(folder), run_files(folder)
