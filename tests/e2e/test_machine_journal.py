"""A setup killed at any point of a first install is taken back whole by
the next setup or by the uninstaller: folders, files, keys, values, links,
the COM server, shared counts, the Uninstall entry. The machine ends as
before the killed run or as after a complete one, never between; and a
journal folder that someone else made steers nothing."""
import shutil
import time

from e2e_tools import text_of

from test_setup import build, client_dll, client_env, reg_value
from test_stub import unique
from test_target_folder import noise
from test_uninstall import (product_setup, run_registered, snapshot, assert_same_machine, uninstall_entry,
                            uninstaller_log)

RUNS = ("ProgramData", "uxSetup", "Runs")


def journals(ctx):
    folder = ctx.drive_c(*RUNS)
    return sorted(folder.glob("uxrun-*.jnl")) if folder.exists() else []


def other_setup(ctx, name, uninstall=False):
    """A small setup of another product: its start takes back dead runs,
    as does its uninstaller's when it registers one."""
    other = name + ("-removable" if uninstall else "-other")
    package = {"Silent": "yes"}
    if uninstall:
        package.update(RegisterUninstall="yes", UninstallFolders="0", UninstallFolder=f"C:\\{other}")
    setup = build(ctx, other, package, [("x.txt", b"x", 0)], {0: f"C:\\{other}"})
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(other), ignore_errors=True))
    return setup


def test_a_killed_first_install_is_taken_back_whole(ctx):
    name = unique(ctx, "mjkill")
    ctx.use_built_uninstaller()
    ctx.wine(["reg", "add", f"HKCU\\Software\\{name}-pre", "/v", "Keep", "/d", "yes", "/f"], check=True)
    ctx.wine(["reg", "add", r"HKCU\Software\uxTests\ComFixture", "/v", "State", "/d", "unregistered", "/f"],
             check=True)
    # Enough bytes that do not compress for the run to last a while; the
    # kills land among the files, the INF file's steps and the save.
    big = [(f"bin\\big\\f{i:02d}.bin", noise(1 << 20, 900 + i), 0) for i in range(24)]
    # The fixture client library holds the run still at a hook to be
    # killed there; without its switch it does nothing.
    setup = product_setup(ctx, name, extra_files=big, package_extra={"ClientLibrary": client_dll(ctx)})
    other, removable = other_setup(ctx, name), other_setup(ctx, name, uninstall=True)
    uninstaller_log(ctx)
    # What killed runs of earlier cases left goes with this first setup, so
    # that it does not count as this case's difference.
    assert ctx.wine([other], timeout=60).returncode == 0
    shutil.rmtree(ctx.drive_c(name + "-other"), ignore_errors=True)
    before = snapshot(ctx)
    assert not journals(ctx), journals(ctx)

    start = time.time()
    r = ctx.wine([setup], timeout=180)
    assert r.returncode == 0, r
    whole = time.time() - start
    command = uninstall_entry(ctx, name, "SilentUninstall")
    assert not journals(ctx), "a complete run keeps no journal"
    r = run_registered(ctx, command)
    assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_bytes())
    assert_same_machine(ctx, before, snapshot(ctx))

    product = ctx.drive_c("Program Files", name)
    data_file = product / f"{name}.del"
    killed_half_way = late = saved = 0
    # Wine's start takes a part of each run; the sweep covers it all, and
    # a little past its end, where the run has nothing left to take back.
    # The steps after the files (the INF file, the uninstaller, the save)
    # take a moment only: the run holds still at a hook there, and at some
    # files, and is killed in place.
    points = [0.15, 0.3, 0.45, 0.6, 0.75, 0.85, 0.95, 1.1, "GetExtractedFileName#2", "GetExtractedFileName#17",
              "AfterExtractFiles", "BeforeDeleteTempFiles", "BeforeTerminate"]
    for n, point in enumerate(points):
        env, calls = client_env(ctx, **({} if isinstance(point, float) else {"pause": point}))
        if calls.exists():
            calls.unlink()
        follow = ("other", "again", "uninstall")[n % 3]
        if follow == "uninstall":
            # Another product is installed before the killed run; its
            # uninstaller comes after.
            r = ctx.wine([removable], timeout=60)
            assert r.returncode == 0, r
        proc = ctx.wine_popen([setup], env=env)
        if isinstance(point, float):
            time.sleep(whole * point)
        else:
            deadline = time.time() + 60
            while time.time() < deadline and proc.poll() is None and not (
                    calls.exists() and "Paused|" in calls.read_text(errors="replace")):
                time.sleep(0.05)
            assert proc.poll() is None, f"the run did not hold at {point}"
        ctx.kill(proc)
        left = journals(ctx)
        had = sum(1 for p in product.rglob("*") if p.is_file()) if product.exists() else 0
        was_saved = data_file.exists()
        if left:
            killed_half_way += 1
            late += any(ctx.prefix.glob(f"drive_c/users/*/Desktop/{name}.lnk"))
            saved += was_saved
        # Then the next setup of anything, or the same setup again, or
        # another product's uninstaller (and the killed product's own, when
        # the run had got as far as its entry).
        if follow == "uninstall":
            r = run_registered(ctx, uninstall_entry(ctx, name + "-removable", "SilentUninstall"))
            assert r.returncode == 0, (point, r, ctx.drive_c("uxUninst.log").read_bytes())
            if left:
                assert not product.exists(), (point, sorted(str(p) for p in product.rglob("*")))
                assert "has been taken back" in text_of(ctx.drive_c("uxUninst.log")), point
            entry = uninstall_entry(ctx, name, "SilentUninstall")
            if entry:
                r = run_registered(ctx, entry)
                assert r.returncode == 0, (point, r, ctx.drive_c("uxUninst.log").read_bytes())
        elif follow == "again":
            r = ctx.wine([setup], timeout=180)
            assert r.returncode == 0, (point, r)
            r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
            assert r.returncode == 0, (point, r, ctx.drive_c("uxUninst.log").read_bytes())
        else:
            r = ctx.wine([other], timeout=60)
            assert r.returncode == 0, (point, r)
            # Taken back, or complete: then as after a complete run, which
            # its own uninstaller removes.
            if left:
                assert not product.exists(), (point, sorted(str(p) for p in product.rglob("*")))
                assert uninstall_entry(ctx, name, "DisplayName") is None, point
                assert reg_value(ctx, f"HKCU\\Software\\{name}\\Settings\\Deep", "Path") is None, point
            entry = uninstall_entry(ctx, name, "SilentUninstall")
            if entry:
                assert (product / "bin" / "data" / "table.dat").exists(), point
                r = run_registered(ctx, entry)
                assert r.returncode == 0, (point, r, ctx.drive_c("uxUninst.log").read_bytes())
        shutil.rmtree(ctx.drive_c(name + "-other"), ignore_errors=True)
        assert not journals(ctx), (point, journals(ctx))
        at = f"{point:.2f} of {whole:.1f} s" if isinstance(point, float) else point
        print(f"    killed at {at}: {had} files{', saved' if was_saved else ''}, "
              f"{'journal left' if left else 'no journal'}, {follow}")
        assert_same_machine(ctx, before, snapshot(ctx))
    assert killed_half_way >= 5, f"only {killed_half_way} kills landed in the run"
    assert late >= 2, "no kill landed after the INF file's links"
    print(f"    {saved} kills landed after the data file was saved")


def test_a_setup_killed_inside_its_save_step_is_taken_back(ctx):
    """The save step writes the icon index under a machine-wide lock. With
    that lock held elsewhere, the run waits inside the save, its entry's
    values written and its data file not yet; killed there, the next run of
    any setup, or of the product's own, takes it back whole, and the
    product then installs and removes as usual."""
    name = unique(ctx, "mjsave")
    ctx.use_built_uninstaller()
    ctx.wine(["reg", "add", f"HKCU\\Software\\{name}-pre", "/v", "Keep", "/d", "yes", "/f"], check=True)
    ctx.wine(["reg", "add", r"HKCU\Software\uxTests\ComFixture", "/v", "State", "/d", "unregistered", "/f"],
             check=True)
    setup = product_setup(ctx, name, package_extra={"UninstallIcon": f"C:\\Program Files\\{name}\\app.exe,0"})
    other = other_setup(ctx, name)
    uninstaller_log(ctx)
    assert ctx.wine([other], timeout=60).returncode == 0
    shutil.rmtree(ctx.drive_c(name + "-other"), ignore_errors=True)
    before = snapshot(ctx)
    product = ctx.drive_c("Program Files", name)
    for follow in ("other", "again"):
        with ctx.lock_held("Global\\uxuninst-dat"):
            proc = ctx.wine_popen([setup])
            deadline = time.time() + 60
            while time.time() < deadline and proc.poll() is None and uninstall_entry(ctx, name, "DisplayName") is None:
                time.sleep(0.1)
            assert proc.poll() is None, "the run did not wait for the lock"
            # Held inside the save: the entry is there, its seal and data file not.
            time.sleep(0.5)
            assert proc.poll() is None
            assert not (product / f"{name}.del").exists()
            ctx.kill(proc)
        assert journals(ctx), "a run killed in its save left no journal"
        if follow == "other":
            assert ctx.wine([other], timeout=60).returncode == 0
            shutil.rmtree(ctx.drive_c(name + "-other"), ignore_errors=True)
            assert not journals(ctx)
            assert uninstall_entry(ctx, name, "DisplayName") is None
            assert_same_machine(ctx, before, snapshot(ctx))
        else:
            r = ctx.wine([setup], timeout=180)
            assert r.returncode == 0, r
            assert not journals(ctx)
            r = run_registered(ctx, uninstall_entry(ctx, name, "SilentUninstall"))
            assert r.returncode == 0, (r, ctx.drive_c("uxUninst.log").read_bytes())
            assert not product.exists()
            assert_same_machine(ctx, before, snapshot(ctx))
