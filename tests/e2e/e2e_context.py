"""Context handed to every end-to-end case: where the programs are, a work
folder, and helpers to run Windows programs under Wine."""
import contextlib
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time


def _read(f, encoding):
    f.seek(0)
    return f.read().decode(encoding, errors="replace")


# UX_E2E_STUB=packed or plain (run.py --stub-layout): every setup a case
# builds has that layout, [Package] Stub= written into its project unless
# the project chooses itself. Packed: a stub named by file stands for the
# engine of the same kind. Without it, vqpack chooses as it does for
# vendors: packed for stubs found in their folder, plain for a named stub.
def layout():
    return os.environ.get("UX_E2E_STUB") or None


def packed():
    return layout() == "packed"


_ENGINE_OF = {"uxSetupStub.exe": "uxSetupEngine.exe", "uxSetupStubLite.exe": "uxSetupEngineLite.exe"}


def _layout_project(path, chosen):
    """Adds Stub=<chosen> as the first key of the project's [Package]."""
    p = pathlib.Path(path)
    if not p.is_file():
        return
    raw = p.read_bytes()
    if raw.startswith(b"\xff\xfe"):
        text, enc, bom = raw[2:].decode("utf-16-le"), "utf-16-le", b"\xff\xfe"
    else:
        bom = b"\xef\xbb\xbf" if raw.startswith(b"\xef\xbb\xbf") else b""
        text, enc = raw[len(bom):].decode("utf-8", errors="surrogateescape"), "utf-8"
    lines = text.splitlines(keepends=True)
    if any(line.strip().lower().startswith("stub") and "=" in line for line in lines):
        return
    for i, line in enumerate(lines):
        if line.strip().lower() == "[package]":
            lines.insert(i + 1, f"Stub={chosen}\r\n")
            break
    else:
        return
    p.write_bytes(bom + "".join(lines).encode(enc, errors="surrogateescape"))


def _layout_build_args(args):
    if len(args) < 3 or not args[0].endswith("vqpack") or args[1] != "build":
        return args
    _layout_project(args[2], layout())
    args = list(args)
    if packed():
        for i, a in enumerate(args[:-1]):
            if a == "--stub":
                named = pathlib.Path(args[i + 1])
                if named.name in _ENGINE_OF and (named.parent / _ENGINE_OF[named.name]).exists():
                    args[i + 1] = str(named.parent / _ENGINE_OF[named.name])
    return args


class Unavailable(Exception):
    """What a case needs cannot be had on this machine (the runner reports
    the case as not run, with the reason, instead of failing it)."""


class Context:
    def __init__(self, native, windows, work, name):
        self.native = native          # native build folder
        self.windows = windows        # Windows build folder (holds the Wine prefix)
        self.work = work              # a fresh folder for this case, removed afterwards
        self.name = name
        self.prefix = pathlib.Path(os.environ.get("WINEPREFIX", windows / "wineprefix"))
        self._cleanups = []

    # -- programs --
    @property
    def vqpack(self):
        return self.native / "tools" / "vqpack" / "vqpack"

    @property
    def stub(self):
        return self.windows / "src" / "uxSetupStub.exe"

    @property
    def stubs(self):
        """The folder of the stubs: given to vqpack's --stub, it picks the
        smaller stub for packages that name no components."""
        return self.windows / "src"

    def tool(self, name):
        """A Windows test helper program (robot, host, ...)."""
        hits = list((self.windows / "tests" / "tools").rglob(name + ".exe"))
        if not hits:
            raise FileNotFoundError(name)
        return hits[0]

    def run(self, args, timeout=120, check=True, **kw):
        """Runs a program to its end and returns its CompletedProcess (text
        output). The output goes through files, not pipes, and the wait is
        for the process itself: a Wine service started on the way inherits
        the output handles and outlives the program, and waiting for the
        end of a pipe would then wait for that service. Past the timeout
        the program and everything it started are killed. `encoding` (default
        UTF-8) decodes the output."""
        args = [str(a) for a in args]
        if layout():
            args = _layout_build_args(args)
        encoding = kw.pop("encoding", None) or "utf-8"
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    start_new_session=True, **kw)
            try:
                proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                raise subprocess.TimeoutExpired(args, timeout, _read(out, encoding), _read(err, encoding))
            r = subprocess.CompletedProcess(args, proc.returncode, _read(out, encoding), _read(err, encoding))
        if check and r.returncode != 0:
            raise AssertionError(f"{args} exited {r.returncode}\nstdout:\n{r.stdout}\nstderr:\n{r.stderr}")
        if packed() and r.returncode == 0 and "-o" in args and args[1:2] == ["build"]:
            # The layout asked for is the one built (its engine resource).
            out = pathlib.Path(args[args.index("-o") + 1])
            assert "VQ_ENGINE".encode("utf-16-le") in out.read_bytes(), f"{out} is not a packed setup"
        return r

    def wine(self, args, timeout=120, check=False, **kw):
        """Runs a Windows program; returns the CompletedProcess (exit code cut to 8 bits)."""
        return self.run(["wine"] + list(args), timeout=timeout, check=check, **kw)

    def other_prefix(self, folder, arch="win32", user=None):
        """A Wine prefix of its own under the Windows build folder (booted
        once and kept, like the main one): a 64-bit one, or one whose
        account has a given name (its profile folder takes that name, the
        way to meet a customer whose name the code page cannot hold).
        Returns (environment, prefix path); run Windows programs in it with
        wine_in(env, args). Its server is stopped when the case ends."""
        prefix = self.windows / folder
        env = dict(os.environ, WINEPREFIX=str(prefix), WINEARCH=arch, LC_ALL="C.UTF-8")
        env.pop("WINESERVER", None)
        if user:
            env.update(USER=user, LOGNAME=user)
        if not (prefix / ".ux-ready").exists():
            shutil.rmtree(prefix, ignore_errors=True)
            boot = subprocess.run(["wineboot", "-i"], env=env, capture_output=True, text=True, timeout=300)
            if boot.returncode != 0 or not (prefix / "drive_c" / "windows").is_dir():
                raise Unavailable(f"a {arch} Wine prefix does not boot here ({boot.returncode})")
            subprocess.run(["wineserver", "-w"], env=env, timeout=300)
            for d in (prefix / "drive_c" / "users").glob("*/*"):
                if d.is_symlink():  # folders linked to the Linux home: real ones
                    d.unlink()
                    d.mkdir()
            for value in (["HKCU\\Software\\Wine\\WineDbg", "/v", "ShowCrashDialog", "/t", "REG_DWORD", "/d", "0"],
                          ["HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", "/v", "Debugger", "/d", ""]):
                self.wine_in(env, ["reg", "add"] + value + ["/f"])
            (prefix / ".ux-ready").write_bytes(b"")
        self.on_cleanup(lambda: subprocess.run(["wineserver", "-k"], env=env, timeout=60))
        return env, prefix

    def wine_in(self, env, args, timeout=120):
        """Runs a Windows program in another prefix (other_prefix)."""
        return self.run(["wine"] + [str(a) for a in args], timeout=timeout, check=False, env=env)

    def wine_popen(self, args, env=None):
        """Starts a Windows program in a session of its own (see kill)."""
        return subprocess.Popen(["wine"] + [str(a) for a in args], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, start_new_session=True)

    def kill(self, proc):
        """Kills a program from wine_popen at once, as a crash or a power cut
        would end it, and waits until it is gone."""
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
        proc.wait(timeout=30)
        time.sleep(1)  # the wineserver lets go of its files

    def winpath(self, path):
        """Windows form of a Linux path (Wine maps / to Z:)."""
        return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")

    def drive_c(self, *parts):
        return self.prefix.joinpath("drive_c", *parts)

    def reg_query(self, key, value=None):
        args = ["reg", "query", key] + (["/v", value] if value else [])
        return self.wine(args).stdout

    @contextlib.contextmanager
    def file_in_use(self, win_path, linux_path, seconds=60, share=""):
        """Holds a file open (tests/tools/holdfile) for the length of the
        block: without sharing, so that the system treats it as in use, or
        with the sharing given ("rwd": read, write, delete)."""
        with self._holding([win_path, str(seconds)] + ([share] if share else []), linux_path):
            yield

    @contextlib.contextmanager
    def _holding(self, args, release):
        """Runs holdfile with args until it says "holding", and releases it
        (the file `release`.release) when the block ends."""
        holder = subprocess.Popen(["wine", str(self.tool("holdfile"))] + args,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            assert holder.stdout.readline().strip() == "holding"
            yield
        finally:
            pathlib.Path(str(release) + ".release").write_bytes(b"")
            holder.wait(timeout=30)

    @contextlib.contextmanager
    def lock_held(self, mutex_name, seconds=60):
        """Owns a named mutex (tests/tools/holdfile --mutex) for the length
        of the block, as another setup would hold a machine-wide lock."""
        release = self.drive_c(f"uxe2e-lock-{os.getpid()}")
        win_path = "C:\\" + release.name
        try:
            with self._holding(["--mutex", mutex_name, win_path, str(seconds)], release):
                yield
        finally:
            pathlib.Path(str(release) + ".release").unlink(missing_ok=True)

    SHARED_DLLS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\SharedDLLs"

    def shared_library(self, folder_name):
        """A library `lib.dll` in a folder of Common Files that setups share:
        (the folder, the library's Windows path). The folder and the
        library's count go when the test ends."""
        folder = self.drive_c("Program Files", "Common Files", folder_name)
        path = f"C:\\Program Files\\Common Files\\{folder_name}\\lib.dll"
        self.on_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
        self.on_cleanup(lambda: self.wine(["reg", "delete", self.SHARED_DLLS, "/v", path, "/f"]))
        return folder, path

    def use_built_uninstaller(self):
        """The uninstaller as built in the system folder: a prefix that
        served earlier builds may keep an older copy of the same version,
        which a setup does not replace."""
        shutil.copyfile(self.stubs / "uxUninst.exe", self.drive_c("windows", "system32", "uxUninst.exe"))

    def small_drive(self, letter, size):
        """A Windows drive letter on a file system of `size` bytes (a tmpfs),
        for runs that fill a disk. Returns its Linux folder."""
        mount = self.work / f"drive-{letter}"
        mount.mkdir()
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", str(mount)],
                           capture_output=True, text=True)
        if r.returncode:
            raise Unavailable(f"a small file system cannot be mounted here: {r.stderr.strip()}")
        link = self.prefix / "dosdevices" / f"{letter}:"
        if link.is_symlink():
            link.unlink()
        link.symlink_to(mount)

        def remove():
            link.unlink()
            subprocess.run(["umount", "-l", str(mount)], capture_output=True)
        self.on_cleanup(remove)
        return mount

    def on_cleanup(self, fn):
        self._cleanups.append(fn)

    def cleanup(self):
        for fn in reversed(self._cleanups):
            try:
                fn()
            except Exception:
                pass
