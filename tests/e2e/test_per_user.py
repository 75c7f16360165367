"""Products installed for the current user only (Scope=user, or Scope=ask
and the person's or a switch's choice): the folder in the user's profile,
the entry under HKEY_CURRENT_USER, the uninstaller in the product's folder
running from a copy in the temporary folder, nothing of the machine's
touched; and the per-user uninstaller's refusal of anything outside the
user's own places, whatever its data file says."""
import hashlib
import os
import re
import shutil
import subprocess
import time

from e2e_tools import robot, text_of
from test_setup import build, reg_value, remove_keys
from test_stub import silent_log, unique
from test_uninstall import (MAY_REMAIN, differences, drive_snapshot, registry_differences, registry_snapshot,
                            run_registered, uninstaller_log)

MACHINE_LIST = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
USER_LIST = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def profile(ctx):
    """The Linux folder of the Wine user's profile."""
    return next(p for p in ctx.drive_c("users").iterdir() if (p / "AppData" / "Local").is_dir()
                and p.name.lower() != "public")


def user_folder(ctx, name):
    return profile(ctx) / "AppData" / "Local" / "Programs" / name


def product(ctx, name, scope="user", elevation="user", package=None, sections=None, setup_name=None, app=b"MZ app"):
    """A product whose package names Program Files, machine and user
    registry lines, a desktop link, an icon line and entry values."""
    silent_log(ctx, name)
    remove_keys(ctx, f"HKCU\\Software\\{name}", f"HKLM\\Software\\{name}", f"{USER_LIST}\\{name}",
                f"{MACHINE_LIST}\\{name}")
    ctx.on_cleanup(lambda: shutil.rmtree(user_folder(ctx, name), ignore_errors=True))
    inf = ("[HKEY_LOCAL_MACHINE]\r\n"
           f"-(uk)Software\\{name}:Version=1.0\r\n"
           "[HKEY_CURRENT_USER]\r\n"
           f"-(uk)Software\\{name}\\Settings:Path=<TargetDir>\r\n"
           "[ShellLinks.Desktop]\r\n"
           f"{name}=<TargetDir>\\app.exe\r\n").encode()
    return build(ctx, setup_name or name,
                 dict({"Scope": scope, "Elevation": elevation, "RegisterUninstall": "yes",
                       "FixedTargetFolder": f"<ProgramFilesDir>\\{name}", "SetupInf": f"{name}.inf",
                       "TempFolder": "0", "UninstallIcon": "app.exe,0"}, **(package or {})),
                 [("app.exe", app, "target"), ("docs\\readme.txt", b"readme", "target"),
                  (f"{name}.inf", inf, 0)],
                 {0: "<TempDir>"}, sections=dict({"Uninstall": ["DisplayVersion=1.0", "Publisher=Davo Ltd"]},
                                                 **(sections or {})), product=name)


def machine_state(ctx):
    """What a per-user run must leave alone: HKLM\\Software (the list of
    installed programs and SharedDLLs among it), the system folder and
    Program Files."""
    files = {k: v for k, v in drive_snapshot(ctx).items()
             if re.match(r"^(windows/system32|Program Files|ProgramData)/", k, re.I)}
    return files, registry_snapshot(ctx, r"HKLM\Software")


def assert_machine_untouched(ctx, before):
    files0, hklm0 = before
    files1, hklm1 = machine_state(ctx)
    left = differences(files0, files1, "drive_c")
    left += registry_differences(ctx, hklm0, hklm1, "HKLM")
    assert not left, "\n".join(left)


def copies_left(ctx, seconds=10):
    """The uninstaller's copies in the temporary folder, once they had
    time to go."""
    deadline = time.time() + seconds
    while True:
        left = [str(p) for p in profile(ctx).rglob("uxUninst-*")]
        if not left or time.time() > deadline:
            return left
        time.sleep(0.25)


# ---- cases ----

def test_per_user_round_trip_touches_nothing_of_the_machine(ctx):
    name = unique(ctx, "peruser")
    setup = product(ctx, name)
    uninstaller_log(ctx)
    files0 = drive_snapshot(ctx)
    hkcu0 = registry_snapshot(ctx, r"HKCU\Software")
    machine0 = machine_state(ctx)

    r = ctx.wine([ctx.winpath(setup), "/S"])
    log = text_of(ctx.drive_c(name + ".log"))
    assert r.returncode == 0, log
    assert "Installed for the current user only." in log, log
    folder = user_folder(ctx, name)
    # The package's Program Files folder gave way to the user's programs.
    assert (folder / "app.exe").exists() and (folder / "docs" / "readme.txt").exists(), log
    assert not ctx.drive_c("Program Files", name).exists()
    # The uninstaller in the product's folder, running as the user.
    uninstaller = folder / "uxUninst.exe"
    assert b'level="asInvoker"' in uninstaller.read_bytes()
    entry = f"{USER_LIST}\\{name}"
    quiet = reg_value(ctx, entry, "QuietUninstallString")
    assert quiet and "\\AppData\\Local\\Programs\\" in quiet and "uxUninst.exe" in quiet, quiet
    assert reg_value(ctx, entry, "DisplayVersion") == "1.0"  # [Uninstall], a machine line of the package
    assert reg_value(ctx, entry, "UninstallDataSHA256")
    assert reg_value(ctx, f"HKCU\\Software\\{name}", "Version") == "1.0"  # the package's machine line
    data = text_of(folder / f"{name}.del")
    assert "HKEY_LOCAL_MACHINE" not in data and f"HKEY_CURRENT_USER\\Software\\{name}=*" in data, data
    index = profile(ctx) / "AppData" / "Local" / "uxUninst.dat"
    assert f"{name}=app.exe,0" in index.read_bytes().decode("utf-16")
    assert_machine_untouched(ctx, machine0)

    r = run_registered(ctx, quiet)
    assert r.returncode == 0, (r, text_of(ctx.drive_c("uxUninst.log")))
    assert not folder.exists()
    assert not copies_left(ctx)
    assert_machine_untouched(ctx, machine0)
    on_drive = [d for d in differences(files0, drive_snapshot(ctx), "drive_c")
                if not MAY_REMAIN.match(d.split(": ")[1])]
    on_drive = [d for d in on_drive if not re.search(r"/Temp/uxrun-[^/]*\.jnl: ", d)]
    left = on_drive + registry_differences(ctx, hkcu0, registry_snapshot(ctx, r"HKCU\Software"), "HKCU")
    assert not left, "\n".join(left)


def test_scope_switches_choose_for_whom_a_silent_run_installs(ctx):
    name = unique(ctx, "scope")
    ctx.on_cleanup(lambda: ctx.wine(["reg", "delete", f"{MACHINE_LIST}\\{name}", "/f"]))
    setup = product(ctx, name, scope="ask", elevation="highest")
    ctx.use_built_uninstaller()
    uninstaller_log(ctx)

    # For the current user: nothing of the machine's.
    machine0 = machine_state(ctx)
    r = ctx.wine([ctx.winpath(setup), "/S", "/CURRENTUSER"])
    assert r.returncode == 0, text_of(ctx.drive_c(name + ".log"))
    assert (user_folder(ctx, name) / "app.exe").exists()
    assert reg_value(ctx, f"{MACHINE_LIST}\\{name}", "DisplayName") is None
    assert_machine_untouched(ctx, machine0)
    r = run_registered(ctx, reg_value(ctx, f"{USER_LIST}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0 and not user_folder(ctx, name).exists(), text_of(ctx.drive_c("uxUninst.log"))

    # For everyone: the machine's entry, Program Files, the shared uninstaller.
    r = ctx.wine([ctx.winpath(setup), "/S", "/ALLUSERS"])
    assert r.returncode == 0, text_of(ctx.drive_c(name + ".log"))
    assert ctx.drive_c("Program Files", name, "app.exe").exists()
    quiet = reg_value(ctx, f"{MACHINE_LIST}\\{name}", "QuietUninstallString")
    assert quiet and "system32\\uxuninst.exe" in quiet.lower().replace("syswow64", "system32"), quiet
    assert reg_value(ctx, f"{USER_LIST}\\{name}", "DisplayName") is None
    assert reg_value(ctx, f"HKLM\\Software\\{name}", "Version") == "1.0"
    r = run_registered(ctx, quiet)
    assert r.returncode == 0 and not ctx.drive_c("Program Files", name).exists()

    # Without a switch: what an administrator expects, as the log says.
    r = ctx.wine([ctx.winpath(setup), "/S"])
    log = text_of(ctx.drive_c(name + ".log"))
    assert r.returncode == 0, log
    user = "Installed for the current user only." in log
    assert user != ("Installed for every user." in log), log
    listed = USER_LIST if user else MACHINE_LIST
    r = run_registered(ctx, reg_value(ctx, f"{listed}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0

    # What the package cannot do, or a folder outside the profile for one
    # user, is refused before anything is written.
    only_user = product(ctx, name + "-u")
    for setup_exe, args, why in ((only_user, ["/ALLUSERS"], "/ALLUSERS cannot be used"),
                                 (setup, ["/CURRENTUSER", f"/D=C:\\{name}-outside"], "outside your profile")):
        before = machine_state(ctx)
        r = ctx.wine([ctx.winpath(setup_exe), "/S"] + args)
        log = text_of(ctx.drive_c(setup_exe.stem + ".log"))
        assert r.returncode == 8 and why in log, log
        assert not ctx.drive_c(f"{name}-outside").exists()
        assert_machine_untouched(ctx, before)


def test_ask_page_offers_both_and_installs_as_chosen(ctx):
    name = unique(ctx, "askpage")
    setup = product(ctx, name, scope="ask", elevation="highest")
    steps = ["wait:Who is it for", "read", "sleep:2500", "click:11", "click:OK", "wait:Information",
             "expect:Setup completed.", "click:OK", "end"]
    proc = subprocess.Popen(["wine", str(ctx.tool("robot")), "/deadline:60"] + steps + ["--", ctx.winpath(setup)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    shot = ctx.windows / "e2e-screenshots" / "scope-page.png"
    if os.environ.get("DISPLAY") and shutil.which("import"):
        time.sleep(2.0)
        shot.parent.mkdir(exist_ok=True)
        subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", str(shot)],
                       capture_output=True, timeout=30)
    out, _ = proc.communicate(timeout=90)
    assert proc.returncode == 0, out
    page = next(line for line in out.splitlines() if 'id=10 ' in line and "For whom" in line)
    assert name in page, page
    assert re.search(r'id=11 .*For &me only', out) and re.search(r'id=12 .*For &everyone', out), out
    assert (user_folder(ctx, name) / "app.exe").exists()
    r = run_registered(ctx, reg_value(ctx, f"{USER_LIST}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0 and not user_folder(ctx, name).exists()


def test_per_user_uninstaller_refuses_what_is_not_the_users(ctx):
    name = unique(ctx, "trust")
    setup = product(ctx, name)
    uninstaller_log(ctx)
    planted_key = f"HKLM\\Software\\{name}-planted"
    outside = ctx.drive_c(f"{name}-outside.txt")
    ctx.on_cleanup(lambda: outside.unlink() if outside.exists() else None)
    remove_keys(ctx, planted_key)
    r = ctx.wine([ctx.winpath(setup), "/S"])
    assert r.returncode == 0, text_of(ctx.drive_c(name + ".log"))
    ctx.wine(["reg", "add", planted_key, "/v", "Keep", "/d", "1", "/f"])
    outside.write_bytes(b"not the product's")
    # The user can write the data file and its seal alike: a planted line
    # comes with a seal that matches.
    folder = user_folder(ctx, name)
    data = folder / f"{name}.del"
    text = text_of(data)
    text = text.replace("[Files]\r\n", f"[Files]\r\nC:\\{name}-outside.txt\r\n", 1)
    text = text.replace("[Registry]\r\n", f"[Registry]\r\nHKEY_LOCAL_MACHINE\\Software\\{name}-planted=*\r\n", 1)
    raw = b"\xef\xbb\xbf" + text.encode("utf-8")
    data.write_bytes(raw)
    ctx.wine(["reg", "add", f"{USER_LIST}\\{name}", "/v", "UninstallDataSHA256", "/d",
              hashlib.sha256(raw).hexdigest(), "/f"])

    r = run_registered(ctx, reg_value(ctx, f"{USER_LIST}\\{name}", "QuietUninstallString"))
    log = text_of(ctx.drive_c("uxUninst.log"))
    assert r.returncode == 2, (r, log)  # refused lines are items left
    assert reg_value(ctx, planted_key, "Keep") == "1", log
    assert outside.read_bytes() == b"not the product's"
    assert "outside your profile" in log and "not in your part of the registry" in log, log
    # The product itself is gone, with its entry.
    assert not (folder / "app.exe").exists()
    assert reg_value(ctx, f"{USER_LIST}\\{name}", "DisplayName") is None
    assert not copies_left(ctx)


def test_an_upgrade_removes_the_per_user_version_through_its_own_uninstaller(ctx):
    """The earlier version's uninstaller runs from its copy while the new
    setup holds the product's lock: the copy is told that its starter's
    starter holds it, and goes on."""
    name = unique(ctx, "puupgrade")
    v1 = product(ctx, name)
    v2 = product(ctx, name, package={"RemoveProductsSilently": "yes"}, sections={"RemoveProducts": [name]},
                 setup_name=name + "-v2", app=b"MZ version 2")
    silent_log(ctx, name + "-v2")
    uninstaller_log(ctx)
    assert ctx.wine([ctx.winpath(v1), "/S"]).returncode == 0
    r = ctx.wine([ctx.winpath(v2), "/S"])
    log = text_of(ctx.drive_c(name + "-v2.log"))
    assert r.returncode == 0, log
    assert f"The uninstaller of {name} ended with exit code 0." in log, log
    assert (user_folder(ctx, name) / "app.exe").read_bytes() == b"MZ version 2"
    assert not copies_left(ctx)
    r = run_registered(ctx, reg_value(ctx, f"{USER_LIST}\\{name}", "QuietUninstallString"))
    assert r.returncode == 0 and not user_folder(ctx, name).exists()
