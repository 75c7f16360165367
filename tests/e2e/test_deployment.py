"""Unattended deployment: the setup's switches (/S, /D=, /PASSWORD=, /LOG=),
the whole exit code (read through tests/tools/exitcode, since wine passes
on only its low byte), refusals that install nothing, silent upgrades over
an earlier version, the uninstall entry that deployment tools read, and the
package's texts in its code page and language."""
import codecs
import os
import re
import shutil

from test_setup import UNINSTALL, build, from_win, reg_value, remove_keys, sections
from test_stub import temp_dir, unique


# ---- helpers ----

def run_code(ctx, command_line, env=None, timeout=120):
    """Runs a Windows command line exactly as written (through a file, so
    that wine does not quote its blanks); returns (full exit code, output)."""
    cmd = ctx.work / "command.txt"
    cmd.write_bytes(command_line.encode("latin-1"))
    r = ctx.wine([ctx.tool("exitcode"), "@" + ctx.winpath(cmd)], timeout=timeout, env=env)
    m = re.search(r"exit code (\d+)", r.stdout)
    assert m, r
    return int(m.group(1)), r.stdout


def plain_package(ctx, name, package=None, product=None, files=None, folders=None, more=None):
    """A package built without the silent flag that puts its files into the
    target folder, registered for uninstall."""
    package = dict({"RegisterUninstall": "yes", "UninstallFolder": "<ProgramFilesDir>\\" + name,
                    "AskTargetFolder": "yes"}, **(package or {}))
    files = files or [("app.exe", b"MZ app", "target"), ("docs\\readme.txt", b"read me", "target")]
    return build(ctx, name, package, files, folders or {}, product=product, sections=more)


def log_entries(text):
    """(heading, code text, message) of every entry of an event log."""
    parts = text.split("\r\n\r\n\r\n" + "*" * 80 + "\r\n")
    out = []
    for part in parts[1:]:
        m = re.match(r"(Hidden Message|Error) \(([^)]*)\): \r\n\r\n(.*)", part, re.S)
        assert m, part
        out.append(m.groups())
    return out


def static_texts(transcript):
    """The texts of the static controls a robot's `read` wrote, as quoted there."""
    return re.findall(r'class=Static id=-?\d+ text="((?:[^"\\]|\\.)*)"', transcript)


def removes_entry(ctx, name):
    remove_keys(ctx, f"{UNINSTALL}\\{name}")


# ---- unattended ----

def test_unattended_install_into_a_folder_with_blanks(ctx):
    name = unique(ctx, "unattended")
    removes_entry(ctx, name)
    target = f"C:\\Program Files\\{name} Two Words"
    ctx.on_cleanup(lambda: shutil.rmtree(from_win(ctx, target), ignore_errors=True))
    setup = plain_package(ctx, name, {"UninstallFolder": "<ProgramFilesDir>\\" + name + " Two Words"}, more={
        "Uninstall": ["URLInfoAbout=https://example.test/about", "HelpLink=https://example.test/help"]})
    log = ctx.work / "install log.txt"

    # Nothing answers any window: a prompt would hold the run until the
    # launcher's time-out.
    code, out = run_code(ctx, f'{ctx.winpath(setup)} /S "/LOG={ctx.winpath(log)}" /D={target}', timeout=90)
    assert code == 0, out
    root = from_win(ctx, target)
    assert (root / "app.exe").read_bytes() == b"MZ app"
    assert (root / "docs" / "readme.txt").read_bytes() == b"read me"
    entries = log_entries(log.read_bytes().decode("latin-1"))
    assert all(h == "Hidden Message" for h, _, _ in entries), entries
    messages = [m for _, _, m in entries]
    assert f"Target folder: {target}\\ (given with /D=)" in messages, messages
    for f in ("app.exe", "docs\\readme.txt"):
        assert f"Written: {target}\\{f}" in messages, messages
    assert any(m.startswith(f'Registered for uninstall as "{name}"') for m in messages), messages
    assert messages[-1] == "Setup completed.", messages

    # The uninstall entry as deployment tools and the list of programs read it.
    key = f"{UNINSTALL}\\{name}"
    quiet = reg_value(ctx, key, "QuietUninstallString")
    assert quiet == reg_value(ctx, key, "SilentUninstall") and "/silent" in quiet, quiet
    assert re.fullmatch(r"20\d{6}", reg_value(ctx, key, "InstallDate")), reg_value(ctx, key, "InstallDate")
    assert reg_value(ctx, key, "URLInfoAbout") == "https://example.test/about"
    assert reg_value(ctx, key, "HelpLink") == "https://example.test/help"

    # The quiet command takes it all away again, the folder /D= named
    # included (this build's uninstaller, as the German case explains).
    command = split_command(quiet)
    r = ctx.wine([ctx.winpath(ctx.windows / "src" / "uxUninst.exe")] + command[1:], timeout=90)
    assert r.returncode == 0, r.stdout
    assert not root.exists(), sorted(root.rglob("*"))


def test_file_in_use_ends_with_restart_pending(ctx):
    name = unique(ctx, "restart")
    folder = ctx.drive_c(name)
    folder.mkdir()
    (folder / "app.dll").write_bytes(b"old")
    key = r"HKLM\System\CurrentControlSet\Control\Session Manager"
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", key, "/v", "PendingFileRenameOperations", "/f"]))
    setup = build(ctx, name, {}, [("app.dll", b"new", "target"), ("b.txt", b"b", "target")], {})
    log = ctx.work / "log.txt"
    with ctx.file_in_use(f"C:\\{name}\\app.dll", folder / "app.dll"):
        code, out = run_code(ctx, f"{ctx.winpath(setup)} /S /LOG={ctx.winpath(log)} /D=C:\\{name}")
    assert code == 3010, out
    messages = [m for _, _, m in log_entries(log.read_bytes().decode("latin-1"))]
    assert f"Scheduled to replace at the next start: C:\\{name}\\app.dll" in messages, messages
    assert f"Written: C:\\{name}\\b.txt" in messages, messages


def test_log_that_cannot_be_written_goes_to_the_temporary_folder(ctx):
    name = unique(ctx, "logtemp")
    setup = build(ctx, name, {}, [("a.txt", b"a", "target")], {})
    fallback = temp_dir(ctx) / f"{name}.log"
    ctx.on_cleanup(lambda: fallback.unlink() if fallback.exists() else None)
    wanted = f"C:\\{name}-no-such-folder\\setup.log"
    code, out = run_code(ctx, f"{ctx.winpath(setup)} /S /LOG={wanted} /D=C:\\{name}")
    assert code == 0, out
    entries = log_entries(fallback.read_bytes().decode("latin-1"))
    assert entries[-1][1] == "Log File Code 279" and wanted in entries[-1][2], entries
    assert f"Written: C:\\{name}\\a.txt" in [m for _, _, m in entries], entries


def test_refused_input_installs_nothing(ctx):
    name = unique(ctx, "refused")
    removes_entry(ctx, name)
    setup = plain_package(ctx, name)
    in_folders = build(ctx, name + "f", {}, [("a.txt", b"a", 0)], {0: f"C:\\{name}-own"}, product=name)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-own"), ignore_errors=True))
    log = ctx.work / "refused.log"
    cases = [
        (f"{ctx.winpath(setup)} /S /Quiet /D=C:\\{name}", "Unknown switch \"/Quiet\""),
        (f"{ctx.winpath(setup)} /S /D=C:\\", "root of a drive"),
        (f"{ctx.winpath(setup)} /S /D=C:\\windows\\system32\\{name}", "Windows folder"),
        # Spellings that Windows opens as the Windows folder.
        (f"{ctx.winpath(setup)} /S /D=C:\\windows.", "Windows folder"),
        (f"{ctx.winpath(setup)} /S /D=C:\\windows.\\system32.", "Windows folder"),
        (f"{ctx.winpath(setup)} /S /D=relative\\{name}", "not a full path"),
        (f"{ctx.winpath(in_folders)} /S /D=C:\\{name}", "cannot change where it installs"),
    ]
    for line, why in cases:
        if log.exists():
            log.unlink()
        code, out = run_code(ctx, line.replace(" /S", f" /S /LOG={ctx.winpath(log)}", 1))
        assert code == 8, (line, out)
        entries = log_entries(log.read_bytes().decode("latin-1"))
        assert entries[-1][0] == "Error" and why in entries[-1][2], (line, entries)
        assert not ctx.drive_c(name).exists() and not ctx.drive_c(name + "-own").exists(), line
        assert reg_value(ctx, f"{UNINSTALL}\\{name}", "DisplayName") is None, line


def test_a_short_target_folder_is_used_in_its_long_spelling(ctx):
    """An 8.3 /D= names the same files as the long one: what is recorded,
    counted and compared must not depend on the spelling."""
    name = unique(ctx, "short")
    removes_entry(ctx, name)
    folder = ctx.drive_c(f"{name} Long Folder")
    folder.mkdir()
    ctx.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
    listing = ctx.wine(["cmd", "/c", "dir", "/x", "C:\\"]).stdout
    short = next(m.group(1) for m in re.finditer(r"<DIR>\s+(\S+)\s+(.+)$", listing, re.M)
                 if m.group(2).strip() == folder.name)
    assert "~" in short, listing
    setup = plain_package(ctx, name, {"UninstallFolder": "<TargetDir>"})
    log = ctx.work / "short.log"
    code, out = run_code(ctx, f"{ctx.winpath(setup)} /S /LOG={ctx.winpath(log)} /D=C:\\{short}\\app")
    assert code == 0, out
    long_folder = f"C:\\{folder.name}\\app"
    command = reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString") or ""
    assert long_folder.lower() in command.lower() and short not in command, command
    written = [m for _, _, m in log_entries(log.read_bytes().decode("utf-8-sig"))]
    assert f"Target folder: {long_folder}\\ (given with /D=)" in written, written
    assert short not in log.read_bytes().decode("utf-8-sig"), written


def test_protected_package_needs_the_password_when_silent(ctx):
    name = unique(ctx, "password")
    removes_entry(ctx, name)
    setup = plain_package(ctx, name, {"Password": "s3cret word", "UninstallFolder": f"C:\\{name}"})
    log = ctx.work / "pw.log"
    code, out = run_code(ctx, f"{ctx.winpath(setup)} /S /LOG={ctx.winpath(log)} /D=C:\\{name}", timeout=60)
    assert code == 8, out
    assert "A password is needed" in log.read_bytes().decode("latin-1")
    assert not ctx.drive_c(name).exists()
    code, out = run_code(ctx, f'{ctx.winpath(setup)} /S "/PASSWORD=wrong" /D=C:\\{name}', timeout=60)
    assert code == 8 and not ctx.drive_c(name).exists(), out
    code, out = run_code(ctx, f'{ctx.winpath(setup)} /S "/PASSWORD=s3cret word" /LOG={ctx.winpath(log)} /D=C:\\{name}',
                         timeout=60)
    assert code == 0, (out, log.read_bytes())
    assert ctx.drive_c(name, "app.exe").read_bytes() == b"MZ app"


def test_an_upgrade_may_remove_its_own_product_first(ctx):
    """A package that names its own product in [RemoveProducts] runs that
    product's uninstaller while it holds the product's lock: the
    uninstaller it started goes on (any other would wait)."""
    name = unique(ctx, "selfremove")
    removes_entry(ctx, name)
    pf = ctx.drive_c("Program Files", name)
    common = {"UninstallFolder": f"<ProgramFilesDir>\\{name}", "UninstallFolders": "0", "AskTargetFolder": "no"}
    folders = {0: f"<ProgramFilesDir>\\{name}"}
    v1 = plain_package(ctx, name, common, folders=folders, files=[("old-only.dll", b"old", 0)])
    v2 = plain_package(ctx, name + "-v2", dict(common, RemoveProductsSilently="yes"), folders=folders,
                       files=[("new-only.dll", b"new", 0)], more={"RemoveProducts": [name]}, product=name)
    code, out = run_code(ctx, f"{ctx.winpath(v1)} /S")
    assert code == 0, out
    ctx.use_built_uninstaller()
    log = ctx.work / "self.log"
    code, out = run_code(ctx, f"{ctx.winpath(v2)} /S /LOG={ctx.winpath(log)}")
    assert code == 0, (out, log.read_bytes())
    messages = [m for _, _, m in log_entries(log.read_bytes().decode("utf-8-sig"))]
    assert f"The uninstaller of {name} ended with exit code 0." in messages, messages
    assert sorted(p.name for p in pf.iterdir()) == sorted(["new-only.dll", f"{name}.del"])


def test_silent_upgrade_removes_the_earlier_version(ctx):
    name = unique(ctx, "upgrade")
    v1_name, v2_name = name + " 1", name + " 2"
    removes_entry(ctx, v1_name)
    removes_entry(ctx, v2_name)
    pf = ctx.drive_c("Program Files", name)
    folders = {0: f"<ProgramFilesDir>\\{name}"}
    common = {"UninstallFolder": f"<ProgramFilesDir>\\{name}", "UninstallFolders": "0", "AskTargetFolder": "no"}
    v1 = plain_package(ctx, v1_name, common, folders=folders,
                       files=[("app.exe", b"v1", 0), ("old-only.dll", b"old", 0)])
    v2 = plain_package(ctx, v2_name, dict(common, RemoveProductsSilently="yes"), folders=folders,
                       files=[("app.exe", b"v2", 0), ("new-only.dll", b"new", 0)],
                       more={"RemoveProducts": [v1_name]})
    code, out = run_code(ctx, f"{ctx.winpath(v1)} /S")
    assert code == 0, out
    assert (pf / "old-only.dll").exists()
    log = ctx.work / "upgrade.log"
    code, out = run_code(ctx, f"{ctx.winpath(v2)} /S /LOG={ctx.winpath(log)}")
    assert code == 0, out
    assert sorted(p.name for p in pf.iterdir()) == sorted(["app.exe", "new-only.dll", f"{v2_name}.del"])
    assert (pf / "app.exe").read_bytes() == b"v2"
    assert reg_value(ctx, f"{UNINSTALL}\\{v1_name}", "DisplayName") is None
    assert reg_value(ctx, f"{UNINSTALL}\\{v2_name}", "DisplayName") == v2_name
    messages = [m for _, _, m in log_entries(log.read_bytes().decode("latin-1"))]
    assert f"The uninstaller of {v1_name} ended with exit code 0." in messages, messages

    # Without the key the unattended run still stops at the question.
    v3 = plain_package(ctx, name + " 3", common, folders=folders, files=[("x.txt", b"x", 0)],
                       more={"RemoveProducts": [v2_name]})
    code, out = run_code(ctx, f"{ctx.winpath(v3)} /S")
    assert code == 8, out
    assert reg_value(ctx, f"{UNINSTALL}\\{v2_name}", "DisplayName") == v2_name
    assert not (pf / "x.txt").exists()

    # The list of programs shows version 2; its quiet command removes it.
    listed = ctx.wine(["uninstaller", "--list"]).stdout
    assert v2_name in listed and v1_name not in listed, listed
    quiet = reg_value(ctx, f"{UNINSTALL}\\{v2_name}", "QuietUninstallString")
    code, out = run_code(ctx, quiet)
    assert code == 0, out
    assert not pf.exists()
    assert v2_name not in ctx.wine(["uninstaller", "--list"]).stdout


# ---- texts ----

def test_utf8_licence_shows_in_1252_and_a_foreign_character_is_refused(ctx):
    # The classic format in code page 1252: vqpack converts the UTF-8 project
    # and licence, the stub shows them on a German system.
    name = unique(ctx, "licence1252")
    src = ctx.work / "src"
    src.mkdir()
    licence = "Copyright © 2026 Müller\nÉté, Straße\n"
    (src / "licence.txt").write_text(licence, encoding="utf-8")
    (src / "a.txt").write_bytes(b"a")
    project = src / "p.ini"
    project.write_text(f"[Package]\nCodePage=1252\nLicenseFile=licence.txt\nFixedTargetFolder=C:\\{name}\n"
                       f"[Messages]\nProductName={name}\nWelcomeText=Café für <ProductName>?\n"
                       f"[Files]\na.txt=a.txt,target\n", encoding="utf-8")
    setup = ctx.work / "setup.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs, "--quiet"])
    listing = ctx.run([ctx.vqpack, "list", setup]).stdout
    assert "code page 1252" in listing, listing
    assert "Copyright © 2026 Müller\\nÉté, Straße\\n" in listing, listing
    assert "Copyright © 2026 Müller".encode("cp1252") in setup.read_bytes()
    env = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    r = ctx.wine([ctx.tool("robot"), "/deadline:60", f"wait:{name} Setup", "read", "click:Yes",
                  "wait:License Agreement", "read", "click:Yes", "wait:Information", "click:OK", "end",
                  "--", ctx.winpath(setup)], timeout=90, env=env)
    assert r.returncode == 0, r.stdout
    assert f'text="Café für {name}?"' in r.stdout, r.stdout
    assert 'text="Copyright © 2026 Müller\\r\\nÉté, Straße\\r\\n"' in r.stdout, r.stdout

    (src / "licence.txt").write_text(licence + "Snowman ☃ here\n", encoding="utf-8")
    r = ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs], check=False)
    assert r.returncode != 0
    assert f"licence.txt:3: error: the character U+2603 \"☃\" cannot be written in code page 1252" in r.stderr, r


def wine_font_replacements(ctx, fonts):
    """Draws these fonts with one that has the characters, until the case
    ends: on a German system Wine draws titles in its own Tahoma and the
    dialogs' MS Sans Serif with a bitmap font, neither with Japanese."""
    key = "HKCU\\Software\\Wine\\Fonts\\Replacements"
    for face in fonts:
        ctx.wine(["reg", "add", key, "/v", face, "/d", fonts[face], "/f"], check=True)
        ctx.on_cleanup(lambda f=face: ctx.wine(["reg", "delete", key, "/v", f, "/f"]))


def test_japanese_package_under_a_932_locale(ctx):
    # A classic package in code page 932 installs alike on a Japanese and on
    # a German system: its texts stay Japanese, and 予, 表 and ソ, whose second
    # byte in 932 is 0x5C (a backslash), stay whole in its folder and names.
    name = unique(ctx, "ja")
    src = ctx.work / "src"
    src.mkdir()
    (src / "licence.txt").write_text("使用許諾契約書\n本ソフトウェアは無保証です。\n", encoding="utf-8")
    (src / "a.txt").write_bytes(b"a")
    (src / "b.txt").write_bytes(b"b")
    project = src / "p.ini"
    project.write_text(f"[Package]\nCodePage=932\nLanguage=ja\nLicenseFile=licence.txt\n"
                       f"FixedTargetFolder=C:\\{name}\\予定表\n[Messages]\nProductName=サンプル {name}\n"
                       f"[Files]\n表示.txt=a.txt,target\nソフト\\a.txt=b.txt,target\n", encoding="utf-8")
    setup = ctx.work / "setup.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs, "--quiet"])
    assert "code page 932" in ctx.run([ctx.vqpack, "list", setup]).stdout
    assert f"C:\\{name}\\予定表".encode("cp932") in setup.read_bytes()
    for locale, fonts in (("ja_JP.UTF-8", {}),
                          ("de_DE.UTF-8", {"Tahoma": "IPAGothic", "MS Sans Serif": "IPAGothic"})):
        wine_font_replacements(ctx, fonts)
        env = dict(os.environ, LC_ALL=locale, LANG=locale)
        r = ctx.wine([ctx.tool("robot"), "/deadline:60", f"wait:サンプル {name} セットアップ", "read",
                      "click:はい(&Y)", "wait:使用許諾契約", "read", "click:はい(&Y)", "wait:情報", "read",
                      "click:OK", "end", "--", ctx.winpath(setup)], timeout=90, env=env)
        assert r.returncode == 0, (locale, r.stdout)
        for text in (f'text="サンプル {name} をこのコンピューターにインストールします。\\r\\n続行しますか?"',
                     'text="使用許諾契約書\\r\\n本ソフトウェアは無保証です。\\r\\n"',
                     "上記の使用許諾契約のすべての条項に同意しますか?",
                     'text="セットアップが完了しました。"'):
            assert text in r.stdout, (locale, text, r.stdout)
        root = ctx.drive_c(name)
        found = {p.relative_to(root).as_posix(): p.read_bytes() if p.is_file() else None
                 for p in root.rglob("*")}
        assert found == {"予定表": None, "予定表/表示.txt": b"a",
                         "予定表/ソフト": None, "予定表/ソフト/a.txt": b"b"}, (locale, found)
        shutil.rmtree(root)


USAGE = {
    # Language: the switches and a few meanings as the box must show them.
    "en": ["/S", "/PASSWORD=text", "/LOG=file", "/D=folder", "/wnd:N", "/?", "this list", "0", "1", "2", "8", "1618",
           "3010", "another setup of this product is running; nothing done"],
    "de": ["/S", "/PASSWORD=Text", "/LOG=Datei", "/D=Ordner", "/wnd:N", "/?", "diese Liste", "1618", "3010",
           "ein anderes Setup dieses Produkts läuft; nichts getan"],
}


def test_usage_lists_every_switch_in_the_packages_language(ctx):
    """/? shows every switch and exit code in the package's language, each
    switch and its meaning in a cell of its own (so that they line up in
    columns whatever the font); it installs nothing. A refused switch shows
    the same box after its reason, and a log asked for with /LOG= holds the
    reason too."""
    name = unique(ctx, "usage")
    for language, words in USAGE.items():
        package = {"Language": language} if language != "en" else {}
        setup = plain_package(ctx, f"{name}-{language}", package)
        env = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8") if language == "de" else None
        r = ctx.wine([ctx.tool("robot"), "/deadline:60", f"wait:{name}-{language} Setup", "read", "click:1", "end",
                      "--", ctx.winpath(setup), "/?"], timeout=90, env=env)
        assert r.returncode == 0, r.stdout
        cells = static_texts(r.stdout)
        for word in words:
            assert word in cells, (language, word, cells)
        assert "Do you" not in r.stdout and not ctx.drive_c("Program Files", f"{name}-{language}").exists()
    # A switch it does not know: the reason first, then the same list.
    log = ctx.work / "usage.log"
    r = ctx.wine([ctx.tool("robot"), "/deadline:60", "wait:Fehler", "read", "click:1", "end", "--",
                  ctx.winpath(setup), "/Quiet", f"/LOG={ctx.winpath(log)}"], timeout=90, env=env)
    assert r.returncode == 8, r.stdout
    cells = static_texts(r.stdout)
    # The cause in the setup's own words, below the translation's lead line.
    assert cells[1:3] == ["Das Setup kann nicht fortgesetzt werden. Die Ursache (für den Support des Herstellers):",
                         'Unknown switch \\"/Quiet\\".'] and "diese Liste" in cells, cells
    entries = log_entries(log.read_bytes().decode("utf-8", "replace"))
    assert entries[-1][0] == "Error" and 'Unknown switch "/Quiet"' in entries[-1][2], entries


def test_an_interactive_log_holds_the_cause_its_error_box_showed(ctx):
    name = unique(ctx, "boxlog")
    removes_entry(ctx, name)
    setup = plain_package(ctx, name)
    log = ctx.work / "boxlog.log"
    r = ctx.wine([ctx.tool("robot"), "/deadline:60", "msgbox:cannot be used|OK", "end", "--", ctx.winpath(setup),
                  f"/LOG={ctx.winpath(log)}", "/D=C:\\windows\\system32\\x"], timeout=90)
    assert r.returncode == 8, r.stdout
    entries = log_entries(log.read_bytes().decode("utf-8", "replace"))
    assert any(h == "Error" and c == "Command Line Code 270" and "The folder given with /D= cannot be used" in m
               for h, c, m in entries), entries
    assert not ctx.drive_c("windows", "system32", "x").exists()


def test_german_package_and_its_uninstaller_speak_german(ctx):
    name = unique(ctx, "de")
    removes_entry(ctx, name)
    src = ctx.work / "src"
    src.mkdir()
    (src / "a.txt").write_bytes(b"a")
    (src / "licence.txt").write_text("Lizenz\n", encoding="utf-8")
    project = src / "p.ini"
    project.write_text(f"[Package]\nLanguage=de\nLicenseFile=licence.txt\nRegisterUninstall=yes\nPassword=geheim\n"
                       f"AskTargetFolder=yes\nFixedTargetFolder=C:\\{name}\n"
                       f"UninstallFolders=0\n[Messages]\nProductName={name}\n[Folders]\n0=<TargetDir>\n"
                       f"[Files]\na.txt=a.txt,0\n", encoding="utf-8")
    setup = ctx.work / "setup.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", setup, "--stub", ctx.stubs, "--quiet"])
    env = dict(os.environ, LC_ALL="de_DE.UTF-8", LANG="de_DE.UTF-8")
    r = ctx.wine([ctx.tool("robot"), "/deadline:60",
                  f"wait:Installation von {name}", "read", "click:Ja",
                  "wait:Kennwort", "read", "type:11|geheim", "click:OK",
                  "wait:Lizenzvereinbarung", "read", "click:Ja",
                  "wait:Ordner auswählen", "read", "click:OK",
                  f"wait:Installation von {name}", "read",
                  "wait:Information", "read", "click:OK", "end", "--", ctx.winpath(setup)],
                 timeout=90, env=env)
    assert r.returncode == 0, r.stdout
    for text in (f"Dieses Programm installiert {name} auf Ihrem Computer.\\r\\nMöchten Sie fortfahren?",
                 f"Geben Sie das Kennwort ein, um {name} zu installieren:", 'text="Abbrechen"',
                 f"Wählen Sie den Ordner, in den {name} installiert werden soll:", 'text="&Durchsuchen..."',
                 f'text="C:\\\\{name}"',
                 f'text="{name} wird installiert, bitte warten..."',
                 'text="&Ja"', 'text="&Nein"', "Akzeptieren Sie alle Bedingungen",
                 'text="Die Installation ist abgeschlossen."'):
        assert text in r.stdout, (text, r.stdout)
    assert "Do you" not in r.stdout and "Setup completed" not in r.stdout, r.stdout
    raw = ctx.drive_c(name, name + ".del").read_bytes()
    assert raw.startswith(codecs.BOM_UTF8), raw[:40]
    data = raw[3:].decode("utf-8")
    assert list(sections(data))[-1] == "Texts", data

    # The uninstaller shares no package: it reads the German from the data
    # file. The one of this build runs the registered command's data file
    # (the prefix's system folder may keep an equal version from before).
    uninstall = split_command(reg_value(ctx, f"{UNINSTALL}\\{name}", "UninstallString"))
    assert uninstall[0].lower().endswith("uxuninst.exe"), uninstall
    uninstaller = ctx.winpath(ctx.windows / "src" / "uxUninst.exe")
    r = ctx.wine([ctx.tool("robot"), "/deadline:60", f"wait:{name} deinstallieren", "read", "click:Ja",
                  f"wait:Deinstallation von {name}|timeout=30", "read", "click:OK", "end", "--", uninstaller] + uninstall[1:],
                 timeout=90, env=env)
    assert r.returncode == 0, r.stdout
    assert f"Möchten Sie {name} und alle zugehörigen Komponenten vollständig entfernen?" in r.stdout, r.stdout
    assert f"{name} wurde erfolgreich von Ihrem Computer entfernt." in r.stdout, r.stdout
    assert not ctx.drive_c(name).exists()


def split_command(command):
    """A registered command line as program and arguments."""
    return [part for pair in re.findall(r'"([^"]*)"|(\S+)', command) for part in pair if part]
