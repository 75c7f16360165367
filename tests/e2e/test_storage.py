"""Storage files made on one platform read on the other: the native vqpack
(64-bit Linux) and vqpack.exe (32-bit Windows, under Wine) must produce the
same bytes and read each other's storages."""
import os


def vqpack_exe(ctx):
    return ctx.windows / "tools" / "vqpack" / "vqpack.exe"


def payload(ctx):
    src = ctx.work / "payload"
    src.mkdir()
    (src / "shared.dll").write_bytes(os.urandom(70000))
    (src / "uxSetupReg.inf").write_bytes(b"[Version]\r\nSignature=\"$CHICAGO$\"\r\n" * 400)
    (src / "empty.txt").write_bytes(b"")
    return src, ["shared.dll", "uxSetupReg.inf", "empty.txt"]


def test_storages_cross_between_native_and_windows_builders(ctx):
    src, names = payload(ctx)
    exe = vqpack_exe(ctx)
    cases = [[], ["--packed", "--scrambled"], ["--packed", "--scrambled", "--encrypted", "--password", "pw", "--version", "257"]]
    for i, opts in enumerate(cases):
        pw = ["--password", "pw"] if "--password" in opts else []
        native = ctx.work / f"n{i}.stg"
        win = ctx.work / f"w{i}.stg"
        ctx.run([ctx.vqpack, "stg", "create", native] + [src / n for n in names] + opts)
        r = ctx.wine([exe, "stg", "create", ctx.winpath(win)] + [ctx.winpath(src / n) for n in names] + opts, cwd=ctx.work)
        assert r.returncode == 0, r
        assert win.read_bytes() == native.read_bytes(), f"case {i}: Windows and native storages differ"
        # Each side extracts what the other made.
        out_w = ctx.work / f"out_w{i}"
        r = ctx.wine([exe, "stg", "extract", ctx.winpath(native), "-d", ctx.winpath(out_w)] + pw)
        assert r.returncode == 0, r
        out_n = ctx.work / f"out_n{i}"
        ctx.run([ctx.vqpack, "stg", "extract", win, "-d", out_n] + pw)
        for n in names:
            assert (out_w / n).read_bytes() == (src / n).read_bytes(), (i, n)
            assert (out_n / n).read_bytes() == (src / n).read_bytes(), (i, n)
        r = ctx.wine([exe, "stg", "verify", ctx.winpath(native)] + pw)
        assert r.returncode == 0, r
        if pw:
            r = ctx.wine([exe, "stg", "list", ctx.winpath(native), "--password", "wrong"])
            assert r.returncode == 4, r


def test_windows_stg_extract_refuses_devices_and_names_windows_would_change(ctx):
    # Under Windows these names open a device or lose their trailing dot and
    # blank: nothing may be reported as extracted, and nothing written.
    exe = vqpack_exe(ctx)
    src = ctx.work / "names"
    src.mkdir()
    (src / "fine.txt").write_bytes(b"fine")
    for i, bad in enumerate(["nul.txt", "AUX", "x. ", "com1.log"]):
        (src / bad).write_bytes(b"bad")
        stg = ctx.work / f"dev{i}.stg"
        ctx.run([ctx.vqpack, "stg", "create", stg, src / "fine.txt", src / bad])
        out = ctx.work / f"devout{i}"
        r = ctx.wine([exe, "stg", "extract", ctx.winpath(stg), "-d", ctx.winpath(out)])
        assert r.returncode == 1, (bad, r)
        assert "refused" in r.stderr, (bad, r.stderr)
        assert r.stdout.strip() == "", (bad, r.stdout)
        assert not out.exists() or not any(out.iterdir()), (bad, list(out.iterdir()))
