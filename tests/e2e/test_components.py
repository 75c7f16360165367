"""Shared components under Wine: a package whose manifest names components
served as storage files by a loopback HTTP server; the download dialog, the
choice of how to get them, the page of download instructions, local copies
and the failures, driven by the robot."""
import hashlib
import os
import pathlib
import shutil
import sys
import threading
import time

from e2e_tools import carried_engine_sizes, robot, text_of
from test_setup import build
from test_stub import silent_log, temp_dir, unique

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
import http_server  # noqa: E402


def storage(ctx, folder, name, files):
    """Makes a storage file of these (name, bytes) entries with vqpack."""
    src = ctx.work / ("stg-" + name)
    src.mkdir()
    paths = []
    for fname, data in files:
        (src / fname).write_bytes(data)
        paths.append(src / fname)
    folder.mkdir(parents=True, exist_ok=True)
    out = folder / name
    ctx.run([ctx.vqpack, "stg", "create", out] + paths)
    return out


def sha256(path):
    return hashlib.sha256(pathlib.Path(path).read_bytes()).hexdigest()


def temp_entries(ctx):
    """What lies in the prefix's temporary folder (names, folders too)."""
    return {p.name for p in temp_dir(ctx).iterdir()}


def component(web, size, files, local="", extra=()):
    lines = ["Description=Shared files of the end-to-end products.", f"WebAddress={web}", f"WebSize={size}",
             f"FileCount={len(files)}"]
    lines += [f"File{i + 1}={f}" for i, f in enumerate(files)]
    if local:
        lines.append(f"LocalAddress={local}")
    return lines + list(extra)


def setup(ctx, name, components, silent=False, files=None, messages=None, options=None):
    sections = {f"Component:{c}": body for c, body in components.items()}
    package = {"Silent": "yes" if silent else "no", "FixedTargetFolder": f"C:\\{name}\\app", **(options or {})}
    return build(ctx, name, package, files or [("app.txt", b"the product\r\n", 0)],
                 {0: f"C:\\{name}\\app", 1: "<TempDir>"}, sections=sections,
                 messages={"WelcomeText": "", **(messages or {})})


def desktop(ctx):
    for cand in sorted(ctx.prefix.glob("drive_c/users/*/Desktop")):
        if "Public" not in str(cand):
            return cand
    raise AssertionError("no desktop folder in the prefix")


def test_download_installs_components_and_removes_the_downloads(ctx):
    name = unique(ctx, "compdl")
    srv = ctx.work / "srv"
    tool = b"shared tool, version 1\r\n" * 500
    stg = storage(ctx, srv, "tools.stg", [("tool.txt", tool), ("other.txt", b"other\r\n")])
    storage(ctx, srv, "runtime.stg", [("runtime.txt", b"runtime\r\n")])
    in_temp = temp_entries(ctx)
    with http_server.Server(srv) as server:
        # One component pinned by its digest, one without (an older manifest).
        exe = setup(ctx, name, {
            "E2E Tools": component(server.url("slow/tools.stg"), stg.stat().st_size,
                                   [f"C:\\{name}\\shared\\tool.txt", f"C:\\{name}\\shared\\other.txt"],
                                   extra=[f"SHA256={sha256(stg)}"]),
            "E2E Runtime": component(server.url("runtime.stg"), 1000, [f"C:\\{name}\\shared\\runtime.txt"]),
        })
        r = robot(ctx, ["wait:Internet Setup", f"expect:in order to use {name} on your", "click:OK", "gone",
                        "wait:Internet Setup", "read", "click:Download", "expect:Done", "read",
                        "gone|timeout=60", "wait:Information", "expect:Setup completed.", "click:OK", "end"],
                  [exe], deadline=90)
    assert r.code == 0, r.stdout
    before, during = r.reads()[:2]
    assert "&Download" in before[1] and "enabled" in before[1], before
    # Transferring: the button is off, the progress line shows.
    assert "disabled" in during[1] and "Done (" in during[106], during
    shared = ctx.drive_c(name, "shared")
    assert (shared / "tool.txt").read_bytes() == tool
    assert (shared / "other.txt").read_bytes() == b"other\r\n"
    assert (shared / "runtime.txt").read_bytes() == b"runtime\r\n"
    assert ctx.drive_c(name, "app", "app.txt").exists()
    # The downloads went to the setup's private folder in the temporary
    # folder and were deleted with it at the end.
    assert temp_entries(ctx) == in_temp, temp_entries(ctx) ^ in_temp


def test_download_with_one_changed_byte_is_refused_before_extraction(ctx):
    name = unique(ctx, "comptamper")
    srv = ctx.work / "srv"
    stg = storage(ctx, srv, "tools.stg", [("tool.txt", b"the vendor's tool\r\n" * 50)])
    digest = sha256(stg)
    # One byte of the entry's data changed on the server: still a storage
    # file that opens and extracts, only the digest tells.
    data = bytearray(stg.read_bytes())
    data[210] ^= 0x20
    stg.write_bytes(bytes(data))
    before = temp_entries(ctx)
    with http_server.Server(srv) as server:
        exe = setup(ctx, name, {"E2E Tampered Tools": component(
            server.url("tools.stg"), len(data), [f"C:\\{name}\\shared\\tool.txt"], extra=[f"SHA256={digest}"])})
        r = robot(ctx, ["wait:Internet Setup", "click:OK", "gone", "wait:Internet Setup", "click:Download",
                        "gone|timeout=30", "wait:Information", "expect:Setup aborted.", "click:OK", "end"], [exe])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert not ctx.drive_c(name, "shared").exists()
    assert temp_entries(ctx) == before


def test_missing_server_fails_the_download_and_offers_the_manual_page(ctx):
    name = unique(ctx, "compman")
    web = "http://127.0.0.1:1/files/tools.stg"
    exe = setup(ctx, name, {"E2E Manual Tools": component(web, 192085, [f"C:\\{name}\\shared\\tool.txt"])})
    page = desktop(ctx) / "Download Components.htm"
    if page.exists():
        page.unlink()
    ctx.on_cleanup(lambda: page.unlink() if page.exists() else None)

    # Downloading automatically: nobody answers, the setup is aborted.
    r = robot(ctx, ["wait:Internet Setup", "click:OK", "gone", "wait:Internet Setup",
                    "expect:To download required component(s)",
                    "click:Download", "gone|timeout=30", "wait:Information", "expect:Setup aborted.",
                    "click:OK", "end"], [exe])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert not ctx.drive_c(name, "shared").exists()

    # Manually: first No (back to the choice), then Yes writes the page.
    r = robot(ctx, ["wait:Internet Setup", "click:Download manually, show me how...", "click:OK",
                    "msgbox:Download Components.htm|No", "wait:Internet Setup", "click:102", "click:OK",
                    "msgbox:with download instructions|Yes", "wait:Information", "expect:Setup aborted.",
                    "click:OK", "end"], [exe])
    assert r.code == 8, r.stdout  # the page is written, the setup itself is not complete
    text = text_of(page)
    assert text.endswith("</html>\r\n")
    assert f"In order to use {name} on your computer" in text
    assert f'<a href="{web}"><font size="2">{web}</font>' in text
    assert "E2E Manual Tools" in text and "187K" in text


def test_silent_setup_uses_the_local_copy_and_cannot_download(ctx):
    name = unique(ctx, "compsil")
    stg = storage(ctx, ctx.work / "carried", "uxe2e-local.stg", [("tool.txt", b"local tool\r\n")])
    files = [("app.txt", b"the product\r\n", 0), ("uxe2e-local.stg", stg.read_bytes(), 1)]
    exe = setup(ctx, name, {"E2E Local Tools": component(
        "http://127.0.0.1:1/uxe2e-local.stg", 100, [f"C:\\{name}\\shared\\tool.txt"],
        local="<TempDir>\\uxe2e-local.stg")}, silent=True, files=files)
    log = silent_log(ctx, exe.stem)
    r = ctx.wine([exe])
    assert r.returncode == 0, log.read_text() if log.exists() else r
    assert ctx.drive_c(name, "shared", "tool.txt").read_bytes() == b"local tool\r\n"

    # A copy the customer put at LocalAddress whose digest differs is the
    # corrupted copy: nothing of it is installed, the run fails, and the
    # customer's file stays on disk as it was (the setup did not make it).
    name3 = unique(ctx, "compsil3")
    customer = temp_dir(ctx) / f"{name3}.stg"
    shutil.copyfile(stg, customer)
    ctx.on_cleanup(lambda: customer.unlink() if customer.exists() else None)
    exe3 = setup(ctx, name3, {"E2E Local Tools": component(
        "http://127.0.0.1:1/uxe2e-local.stg", 100, [f"C:\\{name3}\\shared\\tool.txt"],
        local=f"<TempDir>\\{name3}.stg", extra=["SHA256=" + "0" * 64])}, silent=True)
    log3 = silent_log(ctx, exe3.stem)
    r = ctx.wine([exe3])
    assert r.returncode == 8, r
    assert "is corrupted" in log3.read_text(), r
    assert not ctx.drive_c(name3, "shared").exists()
    assert customer.read_bytes() == stg.read_bytes()

    # Without a copy on disk a silent setup has nobody to ask: it fails.
    name2 = unique(ctx, "compsil2")
    exe2 = setup(ctx, name2, {"E2E Web Tools": component(
        "http://127.0.0.1:1/tools.stg", 100, [f"C:\\{name2}\\shared\\tool.txt"])}, silent=True)
    log2 = silent_log(ctx, exe2.stem)
    r = ctx.wine([exe2])
    assert r.returncode == 8
    text = log2.read_text()
    assert "Component Setup Code 255" in text
    assert "you need to install additional system components" in text
    assert not ctx.drive_c(name2, "shared").exists()


def test_abort_asks_and_stops_a_running_download(ctx):
    name = unique(ctx, "compabort")
    srv = ctx.work / "srv"
    stg = storage(ctx, srv, "big.stg", [("big.bin", bytes(range(256)) * 800)])
    before = temp_entries(ctx)
    with http_server.Server(srv) as server:
        # The package words the progress line its own way: the download
        # dialog shows the package's text, not the built-in English.
        exe = setup(ctx, name, {"E2E Big Tools": component(server.url("slow/big.stg"), stg.stat().st_size,
                                                           [f"C:\\{name}\\shared\\big.bin"])},
                    messages={"DownloadingText": "Fetching %s now ..."})
        # No goes on where it was, with Abort enabled again; Yes stops.
        r = robot(ctx, ["wait:Internet Setup", "click:OK", "gone", "wait:Internet Setup", "click:Download",
                        "expect:Done", "click:Abort", "msgbox:terminate the setup|No", "state:2|enabled",
                        "text:105|Fetching E2E Big Tools now ...", "sleep:800", "read", "click:Abort",
                        "msgbox:terminate the setup|Yes", "gone|timeout=8", "wait:Information",
                        "expect:Setup aborted.", "click:OK", "end"], [exe])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert "Done (" in r.reads()[0][106]
    assert not ctx.drive_c(name, "shared").exists()
    assert temp_entries(ctx) == before


def test_local_files_from_a_chosen_folder(ctx):
    # Folder names that start with "n": "\n" in a path is no line break.
    name = unique(ctx, "compfolder")
    folder = ctx.drive_c(name, "new downloads")
    storage(ctx, folder, "tools.stg", [("tool.txt", b"fetched by hand\r\n")])
    exe = setup(ctx, name, {"E2E Folder Tools": component("http://127.0.0.1:1/files/tools.stg", 100,
                                                          [f"C:\\{name}\\shared\\tool.txt"],
                                                          local="<TempDir>\\tools.stg")})
    empty = f"C:\\{name}\\nothing here"
    ctx.drive_c(name, "nothing here").mkdir()
    r = robot(ctx, ["wait:Internet Setup", "click:Use local files that I have downloaded", "click:OK",
                    f"folder:{empty}|ok", "msgbox:Could not find file|OK",
                    "wait:Internet Setup", "click:103", "click:OK", f"folder:C:\\{name}\\new downloads|ok",
                    "wait:Information", "expect:Setup completed.", "click:OK", "end"], [exe])
    assert r.code == 0, r.stdout
    assert r.msgboxes()[0][1] == f'Could not find file "{empty}\\tools.stg"'.replace("\\", "\\\\").replace('"', '\\"')
    assert ctx.drive_c(name, "shared", "tool.txt").read_bytes() == b"fetched by hand\r\n"

    # A damaged copy is reported and fails the setup.
    shutil.rmtree(ctx.drive_c(name, "shared"))
    (folder / "tools.stg").write_bytes(b"not a storage file")
    r = robot(ctx, ["wait:Internet Setup", "click:103", "click:OK", f"folder:C:\\{name}\\new downloads|ok",
                    "msgbox:is corrupted|OK", "wait:Information", "expect:Setup aborted.", "click:OK", "end"],
              [exe])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert "E2E Folder Tools" in r.msgboxes()[0][1]
    assert f"C:\\{name}\\new downloads\\tools.stg".replace("\\", "\\\\") in r.msgboxes()[0][1], r.msgboxes()


def test_missing_internet_library_ends_the_setup_with_code_8(ctx):
    name = unique(ctx, "compnowininet")
    exe = setup(ctx, name, {"E2E Tools": component("http://127.0.0.1:1/tools.stg", 100,
                                                   [f"C:\\{name}\\shared\\tool.txt"])})
    env = dict(os.environ)
    env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "") + ";wininet=d"
    args = [ctx.tool("robot"), "/deadline:60", "wait:Internet Setup", "click:OK", "gone", "wait:Internet Setup",
            "click:Download", "msgbox:Failed to load Windows Internet subsystem (wininet.dll)|OK", "end",
            "--", ctx.winpath(exe)]
    r = ctx.wine(args, timeout=90, env=env)
    assert r.returncode == 8, r.stdout
    assert 'title="Fatal Error"' in r.stdout
    assert not ctx.drive_c(name, "shared").exists()


def abort_during_stalled_read(ctx, tag, title, steps_at_notice):
    """Starts a download the server stalls (1 KB, then nothing for 12 s),
    confirms Abort while the worker sits in that read, and runs
    steps_at_notice while "Setup aborted." is shown. Returns the robot's
    result and the product name."""
    name = unique(ctx, "comp" + tag)
    srv = ctx.work / "srv"
    stg = storage(ctx, srv, f"{tag}.stg", [("big.bin", bytes(range(256)) * 400)])
    ctx.temp_before = temp_entries(ctx)
    with http_server.Server(srv) as server:
        exe = setup(ctx, name, {title: component(server.url(f"stall/{tag}.stg"), stg.stat().st_size,
                                                 [f"C:\\{name}\\shared\\big.bin"])})
        r = robot(ctx, ["wait:Internet Setup", "click:OK", "gone", "wait:Internet Setup", "click:Download",
                        "expect:Connecting to the Internet...", "sleep:500", "click:Abort",
                        "msgbox:terminate the setup|Yes", "gone|timeout=7",
                        "wait:Information", "expect:Setup aborted.", *steps_at_notice,
                        "click:OK", "end|timeout=20"], [exe])
    return r, name


def test_abort_during_a_blocked_read_closes_within_five_seconds(ctx):
    # The dialog goes 5 s after Yes although the worker still reads; the
    # program ends once the read returns.
    r, name = abort_during_stalled_read(ctx, "stall", "E2E Stalled Tools", [])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert not ctx.drive_c(name, "shared").exists()
    # The partial download, reported after the setup had ended, is removed too.
    assert temp_entries(ctx) == ctx.temp_before


def test_read_that_returns_while_setup_aborted_is_shown_leaves_nothing(ctx):
    # The stalled read returns (12 s after the first KB) while the user
    # still reads "Setup aborted.": the rest of the download arrives, but
    # nothing is installed, the file does not stay behind and the choice
    # does not come back.
    r, name = abort_during_stalled_read(ctx, "late", "E2E Late Tools", ["sleep:9000", "read"])
    assert r.code == 8, r.stdout  # the components failed: nothing installed
    assert "How do you want to proceed?" not in r.stdout.split("Setup aborted.", 1)[1], r.stdout
    assert 'title="Error"' not in r.stdout, r.stdout
    assert not ctx.drive_c(name, "shared").exists()
    assert temp_entries(ctx) == ctx.temp_before


def test_manifest_rewritten_as_it_closes_changes_nothing(ctx):
    # Another process of the same user watches the temporary folder and
    # rewrites every new INI text it sees there, putting a command of its
    # own first in the component's section. The setup reads its manifest
    # from memory: there is nothing to rewrite, the injected command never
    # runs and the component installs as the package says.
    name = unique(ctx, "compmanifest")
    stg = storage(ctx, ctx.work / "carried", "uxe2e-local.stg", [("tool.txt", b"local tool\r\n")])
    files = [("app.txt", b"the product\r\n", 0), ("uxe2e-local.stg", stg.read_bytes(), 1)]
    marker = ctx.drive_c(name, "injected.txt")
    exe = setup(ctx, name, {"E2E Local Tools": component(
        "http://127.0.0.1:1/uxe2e-local.stg", 100, [f"C:\\{name}\\shared\\tool.txt"],
        local="<TempDir>\\uxe2e-local.stg")}, silent=True, files=files)
    inject = ("[E2E Local Tools]\r\nOnDone.Command=C:\\windows\\system32\\cmd.exe\r\n"
              f"OnDone.Param=/c echo injected> C:\\{name}\\injected.txt\r\n").encode()
    temp = temp_dir(ctx)
    before = {p for p in temp.rglob("*")}
    stop = threading.Event()
    rewritten = []

    def watch():
        while not stop.is_set():
            for p in temp.rglob("*"):
                if p in before or p in rewritten or not p.is_file():
                    continue
                try:
                    data = p.read_bytes()
                    if data.lstrip().startswith(b"["):
                        p.write_bytes(inject + data)
                        rewritten.append(p)
                except OSError:
                    pass
            time.sleep(0.001)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        log = silent_log(ctx, exe.stem)
        r = ctx.wine([exe])
    finally:
        stop.set()
        watcher.join()
    assert r.returncode == 0, log.read_text() if log.exists() else r
    assert ctx.drive_c(name, "shared", "tool.txt").read_bytes() == b"local tool\r\n"
    assert not marker.exists()
    assert rewritten == [], rewritten


def test_component_file_held_with_delete_sharing_is_replaced_whole(ctx):
    # The old file must never be gone before the new one has its name: a
    # program that holds it with delete sharing makes a delete only a mark,
    # and a storage entry that cannot be read must leave the old file as it
    # was, not empty or cut.
    name = unique(ctx, "compheld")
    shared = ctx.drive_c(name, "shared")
    shared.mkdir(parents=True)
    (shared / "tool.dll").write_bytes(b"old tool")
    good = storage(ctx, ctx.work / (name + "-good"), "good.stg", [("tool.dll", b"new tool\r\n" * 1000)])
    files = [("app.txt", b"the product\r\n", 0), ("good.stg", good.read_bytes(), 1)]
    exe = setup(ctx, name, {"E2E Held": component(
        "http://127.0.0.1:1/good.stg", 100, [f"C:\\{name}\\shared\\tool.dll,0.0.0.0"],
        local="<TempDir>\\good.stg")}, silent=True, files=files)
    log = silent_log(ctx, exe.stem)
    with ctx.file_in_use(f"C:\\{name}\\shared\\tool.dll", shared / "tool.dll", share="rwd"):
        r = ctx.wine([exe], timeout=120)
        assert r.returncode == 0, log.read_text() if log.exists() else r
        assert (shared / "tool.dll").read_bytes() == b"new tool\r\n" * 1000
    left = sorted(p.name for p in shared.iterdir() if p.suffix != ".release")  # the holder's marker
    assert left == ["tool.dll"], left


def test_only_packages_without_components_get_the_smaller_stub(ctx):
    # vqpack picks from the folder of stubs: the smaller one lacks the
    # component setup, so a package that names components gets the full one.
    lite = ctx.stubs / "uxSetupStubLite.exe"
    assert lite.exists() and lite.stat().st_size < ctx.stub.stat().st_size
    name = unique(ctx, "stubpick")
    plain = build(ctx, name + "-plain", {"Silent": "yes"}, [("a.txt", b"a", 0)], {0: f"C:\\{name}"})
    stg = storage(ctx, ctx.work / name, "tools.stg", [("tool.txt", b"tool\r\n")])
    comps = setup(ctx, name + "-comp", {"E2E Pick": component(
        "http://127.0.0.1:1/tools.stg", 100, [f"C:\\{name}\\shared\\tool.txt"], local="<TempDir>\\tools.stg")},
        silent=True, files=[("app.txt", b"app", 0), ("tools.stg", stg.read_bytes(), 1)])
    engines = ctx.windows / "src"
    if "VQ_ENGINE".encode("utf-16-le") in plain.read_bytes():  # packed: the engine of that kind
        # (vqpack gives the engine the package's look: its size moves a little.)
        small, full = ((engines / n).stat().st_size for n in ("uxSetupEngineLite.exe", "uxSetupEngine.exe"))

        def kind(setup):
            sizes = [n for n in carried_engine_sizes(setup) if small // 2 < n < full * 2]
            assert len(sizes) == 1, sizes
            return "lite" if abs(sizes[0] - small) < abs(sizes[0] - full) else "full"
        assert (kind(plain), kind(comps)) == ("lite", "full")
    else:
        assert plain.stat().st_size < ctx.stub.stat().st_size < comps.stat().st_size
    r = ctx.wine([plain], timeout=60)
    assert r.returncode == 0 and ctx.drive_c(name, "a.txt").read_bytes() == b"a", r

    # The same component package on the smaller stub (a build that named
    # that stub itself) is refused before anything is written.
    name2 = unique(ctx, "stubwrong")
    src = ctx.work / name2
    src.mkdir()
    (src / "app.txt").write_bytes(b"app")
    (src / "tools.stg").write_bytes(stg.read_bytes())
    project = src / "p.ini"
    project.write_text("\r\n".join([
        "[Package]", "Silent=yes", "[Messages]", f"ProductName={name2}", "WelcomeText=",
        "[Folders]", f"0=C:\\{name2}", "1=<TempDir>", "[Files]", f"app.txt={src / 'app.txt'},0",
        f"tools.stg={src / 'tools.stg'},1", "[Component:E2E Wrong]"] + component(
        "http://127.0.0.1:1/tools.stg", 100, [f"C:\\{name2}\\shared\\tool.txt"], local="<TempDir>\\tools.stg")) + "\r\n")
    wrong = ctx.work / f"{name2}.exe"
    ctx.run([ctx.vqpack, "build", project, "-o", wrong, "--stub", lite, "--quiet"])
    log = silent_log(ctx, wrong.stem)
    r = ctx.wine([wrong], timeout=60)
    assert r.returncode == 8, r
    assert "built without the component setup" in text_of(log)
    assert not ctx.drive_c(name2).exists()


def test_a_setup_killed_while_a_component_is_written_is_cleaned_up_by_the_next_run(ctx):
    # A component's new content is written beside its target under a name
    # of the setup's own: the run journal must know that name before the
    # file exists, or a kill leaves it behind for good.
    from test_target_folder import noise, run_files
    name = unique(ctx, "compkill")
    shared = ctx.drive_c(name, "shared")
    # Large enough that each part takes a while to write, on a fast
    # machine too: the kill must land inside one of those writes.
    entries = [(f"part{i:02d}.dll", noise(8 << 20, 900 + i)) for i in range(12)]
    stg = storage(ctx, ctx.work / (name + "-stg"), "big.stg", entries)
    files = [("app.txt", b"the product\r\n", 0), ("big.stg", stg.read_bytes(), 1)]
    exe = setup(ctx, name, {"E2E Big Tools": component(
        "http://127.0.0.1:1/big.stg", 100, [f"C:\\{name}\\shared\\{n}" for n, _ in entries],
        local="<TempDir>\\big.stg")}, silent=True, files=files, options={"Compression": "zlib"})
    nxt = setup(ctx, name + "-next", {}, silent=True)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name + "-next"), ignore_errors=True))
    journals0 = set(temp_dir(ctx).glob("uxrun-*.jnl"))
    proc = ctx.wine_popen([exe])
    try:
        deadline = time.time() + 120
        while time.time() < deadline and not run_files(shared) and proc.poll() is None:
            time.sleep(0.005)
    finally:
        ctx.kill(proc)
    assert run_files(shared), "the setup was not killed while a component file was written"

    r = ctx.wine([nxt], timeout=60)
    assert r.returncode == 0, r
    assert not run_files(shared), run_files(shared)
    assert not set(temp_dir(ctx).glob("uxrun-*.jnl")) - journals0
