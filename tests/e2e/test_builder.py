"""The builder end to end: setups built by vqpack (native and Windows) are
read back by other tools (wrestool, the Windows resource API under Wine) and
by vqpack itself, on both systems."""
import os
import pathlib
import random
import shutil
import subprocess

PROJECT = """[Package]
{extra}Command=<ProgramFilesDir>\\Hello\\readme.txt
Icon=hello.ico
Dialogs=lib.dll
ClientLibrary=lib.dll
[Messages]
ProductName=Hello
[Folders]
0=<ProgramFilesDir>\\Hello
1=<TempDir>
[Files]
.=payload\\
setup.inf=payload\\readme.txt,1,none
[Version]
FileVersion=4.3.2.1
CompanyName=Hello Software
"""


def make_workspace(ctx, extra="", name="hello.ini"):
    """A project with text, incompressible bytes, an empty file and a subfolder."""
    w = ctx.work
    payload = w / "payload"
    (payload / "docs").mkdir(parents=True, exist_ok=True)
    (payload / "readme.txt").write_text("".join(f"line {i % 13} of the readme\n" for i in range(4000)))
    rnd = random.Random(7)
    (payload / "noise.bin").write_bytes(bytes(rnd.getrandbits(8) for _ in range(50001)))
    (payload / "empty.txt").write_bytes(b"")
    (payload / "docs" / "guide.txt").write_text("guide\n" * 300)
    shutil.copy(ctx.tool("resdump"), w / "lib.dll")  # any PE will do as carried library bytes
    fixture_ico = next(pathlib.Path(ctx.windows).rglob("fixture.ico"))
    shutil.copy(fixture_ico, w / "hello.ico")
    project = w / name
    project.write_text(PROJECT.format(extra=extra))
    return project


def stubs(ctx):
    """The PE fixture always; the real stub too once it is built."""
    found = [ctx.tool("pefixture")]
    if ctx.stub.exists():
        found.append(ctx.stub)
    return found


def build(ctx, project, out, stub):
    ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", stub, "--quiet"])
    return out


def vqpack_exe(ctx):
    return ctx.windows / "tools" / "vqpack" / "vqpack.exe"


def test_wrestool_lists_the_stubs_resources_and_the_new_ones(ctx):
    project = make_workspace(ctx)
    for i, stub in enumerate(stubs(ctx)):
        setup = build(ctx, project, ctx.work / f"setup{i}.exe", stub)
        before = ctx.run(["wrestool", "-l", stub]).stdout
        after = ctx.run(["wrestool", "-l", setup]).stdout
        # Every dialog, icon group and other resource of the stub stays
        # (the icon images, version block and manifest are replaced).
        for line in before.splitlines():
            kind = line.split("[type=")[-1].split()[0] if "[type=" in line else ""
            if kind in ("dialog", "group_icon", "string", "rcdata", "bitmap"):
                ident = line.split(" [")[0]
                assert ident in after, f"{stub.name}: lost {ident}\n{after}"
        for name in ("VQ_STORAGE", "DIALOGS", "CLIENT_DLL"):
            assert f"--type=10 --name='{name}'" in after, after
        assert "--type=16" in after and "--type=24" in after and "--type=14" in after, after
        manifest = ctx.run(["wrestool", "-x", "--raw", "--type=24", setup]).stdout
        for needle in ('level="requireAdministrator"', "Microsoft.Windows.Common-Controls", "<dpiAware"):
            assert needle in manifest, manifest


def test_windows_finds_exactly_the_package_bytes(ctx):
    project = make_workspace(ctx, extra="Password=Sesame\n")
    setup = build(ctx, project, ctx.work / "setup.exe", ctx.tool("pefixture"))
    dumped = ctx.work / "dumped.pkg"
    r = ctx.wine([ctx.tool("resdump"), ctx.winpath(setup), "VQ_STORAGE", ctx.winpath(dumped)])
    assert r.returncode == 0, r
    # The same bytes as an independent reader finds, and a sound package.
    ctx.run(["wrestool", "-x", "--raw", "--type=10", "--name=VQ_STORAGE", "-o", ctx.work / "wrestool.pkg", setup])
    assert dumped.read_bytes() == (ctx.work / "wrestool.pkg").read_bytes()
    ctx.run([ctx.vqpack, "verify", dumped, "--password", "Sesame"])
    ctx.run([ctx.vqpack, "extract", dumped, "-d", ctx.work / "x", "--password", "Sesame"])
    assert (ctx.work / "x" / "docs" / "guide.txt").read_bytes() == (ctx.work / "payload" / "docs" / "guide.txt").read_bytes()
    for name in ("DIALOGS", "CLIENT_DLL"):
        r = ctx.wine([ctx.tool("resdump"), ctx.winpath(setup), name, ctx.winpath(ctx.work / name)])
        assert r.returncode == 0, (name, r)
    # Windows reads the version block written from the project.
    r = ctx.wine([ctx.tool("resdump"), ctx.winpath(setup), "--version", "FixedFileVersion"])
    assert r.stdout.strip() == "4.3.2.1", r
    r = ctx.wine([ctx.tool("resdump"), ctx.winpath(setup), "--version", "CompanyName"])
    assert r.stdout.strip() == "Hello Software", r
    # The edited image still loads and runs, and finds its own resources.
    r = ctx.wine([setup])
    assert r.returncode == 0, r


def test_windows_vqpack_round_trips_like_the_native_one(ctx):
    exe = vqpack_exe(ctx)
    # The last case adds a Windows module that outweighs the rest: its block
    # takes the other LZMA settings, chosen from the content on both systems.
    cases = [("", None), ("Compression=none\n", None), ("Password=pw 1\n", "pw 1"), ("Password=x\nCompression=none\n", "x"),
             ("", None)]
    for i, (extra, password) in enumerate(cases):
        project = make_workspace(ctx, extra=extra, name=f"p{i}.ini")
        if i == len(cases) - 1:
            shutil.copy(ctx.tool("resdump"), ctx.work / "payload" / "tool.exe")
        native = build(ctx, project, ctx.work / f"native{i}.exe", ctx.tool("pefixture"))
        win = ctx.work / f"win{i}.exe"
        r = ctx.wine([exe, "build", ctx.winpath(project), "-o", ctx.winpath(win), "--stub", ctx.winpath(ctx.tool("pefixture"))],
                     cwd=ctx.work)
        assert r.returncode == 0, r
        assert win.read_bytes() == native.read_bytes(), f"case {i}: Windows and native builds differ"
        pw = ["--password", password] if password else []
        r = ctx.wine([exe, "list", ctx.winpath(win)])
        assert r.returncode == 0 and "docs\\guide.txt" in r.stdout and "Hello Setup" in r.stdout, r
        r = ctx.wine([exe, "verify", ctx.winpath(win)] + pw)
        assert r.returncode == 0, r
        out = ctx.work / f"out{i}"
        r = ctx.wine([exe, "extract", ctx.winpath(win), "-d", ctx.winpath(out)] + pw)
        assert r.returncode == 0, r
        for rel in ("readme.txt", "noise.bin", "empty.txt", "docs/guide.txt") + (("tool.exe",) if i == len(cases) - 1 else ()):
            assert (out / rel).read_bytes() == (ctx.work / "payload" / rel).read_bytes(), (i, rel)
        assert (out / "setup.inf").read_bytes() == (ctx.work / "payload" / "readme.txt").read_bytes()
        if password:
            r = ctx.wine([exe, "verify", ctx.winpath(win), "--password", "wrong"])
            assert r.returncode == 4, r


def test_bad_project_gives_one_line_and_no_file(ctx):
    project = make_workspace(ctx)
    text = project.read_text().replace("[Folders]", "Colour=blue\n[Folders]")
    project.write_text(text)
    line = text.splitlines().index("Colour=blue") + 1
    out = ctx.work / "never.exe"
    r = ctx.run([ctx.vqpack, "build", project, "-o", out, "--stub", ctx.tool("pefixture")], check=False)
    assert r.returncode == 3, r
    assert r.stderr == f"{project}:{line}: error: unknown message \"Colour\" in [Messages]\n", r.stderr
    assert not out.exists()
    r = ctx.wine([vqpack_exe(ctx), "build", ctx.winpath(project), "-o", ctx.winpath(out), "--stub",
                  ctx.winpath(ctx.tool("pefixture"))])
    assert r.returncode == 3, r
    assert r.stderr.strip().count("\n") == 0 and f":{line}: error: unknown message" in r.stderr, r.stderr
    assert not out.exists()
    assert not [p for p in ctx.work.iterdir() if p.name.startswith("vqp")]


def test_the_stub_installs_what_the_builder_packed(ctx):
    if not ctx.stub.exists():
        return
    make_workspace(ctx)
    target = ctx.drive_c("vqpack-e2e")
    ctx.on_cleanup(lambda: shutil.rmtree(target, ignore_errors=True))
    ctx.on_cleanup(lambda: ctx.drive_c("packed.log").unlink(missing_ok=True))
    project = ctx.work / "silent.ini"
    project.write_text("[Package]\nSilent=yes\n[Messages]\nProductName=Packed\n"
                       "[Folders]\n0=C:\\vqpack-e2e\n[Files]\n.=payload\\\nnone.bin=payload\\noise.bin,0,none\n")
    setup = build(ctx, project, ctx.work / "packed.exe", ctx.stub)
    r = ctx.wine([setup], timeout=120)
    assert r.returncode == 0, r
    for rel in ("readme.txt", "noise.bin", "empty.txt", "docs/guide.txt"):
        assert (target / rel).read_bytes() == (ctx.work / "payload" / rel).read_bytes(), rel
    assert (target / "none.bin").read_bytes() == (ctx.work / "payload" / "noise.bin").read_bytes()
