"""Signed setups: vqpack signs with osslsigncode (a throw-away CA made by
openssl), the signed setup installs under Wine like an unsigned one, and the
build's progress line shows on a terminal."""
import os
import pty
import shutil
import subprocess

from test_setup import UNINSTALL, build, remove_keys
from test_stub import silent_log, unique

PASSWORD_ENV = "UXE2E_SIGN_PASSWORD"


def make_ca(ctx):
    """A root and a code-signing certificate under it; the key's password is
    in PASSWORD_ENV. Returns (folder, [Signing] lines)."""
    d = ctx.work / "ca"
    d.mkdir()
    (d / "ext.cnf").write_text("[leaf]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=codeSigning\n")
    for args in (
        ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
         "-subj", "/CN=E2E Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["req", "-newkey", "rsa:2048", "-passout", "pass:e2e-secret", "-keyout", "signer.key", "-out", "signer.csr",
         "-subj", "/CN=E2E Software"],
        ["x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "30",
         "-extfile", "ext.cnf", "-extensions", "leaf", "-out", "signer.pem"],
    ):
        ctx.run(["openssl"] + args, cwd=d)
    os.environ[PASSWORD_ENV] = "e2e-secret"
    return d, [f"Certificate={d / 'signer.pem'}", f"Key={d / 'signer.key'}", f"PasswordEnv={PASSWORD_ENV}",
               "Description=E2E signed setup"]


def osslsigncode_verify(ctx, path, ca):
    tool = os.environ.get("UX_OSSLSIGNCODE") or shutil.which("osslsigncode")
    return ctx.run([tool, "verify", "-CAfile", ca, "-in", path], check=False)


def test_signed_setup_installs_like_the_unsigned_one_and_writes_a_signed_uninstaller(ctx):
    ca, signing = make_ca(ctx)
    files = [("app.txt", b"the product\r\n" * 100, 0), ("sub\\data.bin", bytes(range(256)) * 40, 0)]
    uninstaller = ctx.drive_c("windows", "system32", "uxUninst.exe")
    installed = {}
    for signed in (False, True):
        name = unique(ctx, "signed" if signed else "unsigned")
        remove_keys(ctx, f"{UNINSTALL}\\{name}")
        exe = build(ctx, name, {"Silent": "yes", "FixedTargetFolder": f"C:\\{name}", "RegisterUninstall": "yes",
                                "UninstallFolders": "0"},
                    files, {0: f"C:\\{name}"}, sections={"Signing": signing} if signed else None)
        r = ctx.run([ctx.vqpack, "verify", exe] + (["--ca", ca / "ca.pem"] if signed else []))
        assert ('signed by "/CN=E2E Software"' in r.stdout) == signed, r.stdout
        # An uninstaller already there of the same version would be kept.
        if uninstaller.exists():
            uninstaller.unlink()
        log = silent_log(ctx, exe.stem)
        r = ctx.wine([exe])
        assert r.returncode == 0, log.read_text() if log.exists() else r
        root = ctx.drive_c(name)
        installed[signed] = {f: (root / f).read_bytes() for f in ("app.txt", "sub/data.bin")}
        # The uninstaller the setup wrote, taken from the prefix.
        r = osslsigncode_verify(ctx, uninstaller, ca / "ca.pem")
        assert (r.returncode == 0) == signed, r.stdout + r.stderr
    assert installed[True] == installed[False]


def test_build_shows_a_progress_line_only_on_a_terminal(ctx):
    name = unique(ctx, "progress")
    exe = build(ctx, name, {"FixedTargetFolder": f"C:\\{name}"}, [("a.bin", bytes(300000), 0)], {0: f"C:\\{name}"})
    project = ctx.work / f"src-{name}" / "project.ini"
    master, slave = pty.openpty()
    try:
        subprocess.run([str(ctx.vqpack), "build", str(project), "-o", str(exe), "--stub", str(ctx.stubs)],
                       stdin=slave, stdout=slave, stderr=slave, timeout=120, check=True)
        os.close(slave)
        slave = None
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            out += chunk
    finally:
        if slave is not None:
            os.close(slave)
        os.close(master)
    text = out.decode("latin-1")
    assert "\r[" in text and "1/1 files, " in text and " in, " in text and " out" in text, text
    assert "Built " in text, text
