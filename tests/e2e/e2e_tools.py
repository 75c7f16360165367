"""Running the robot and the host helpers from end-to-end cases, and reading
their transcripts (docs/testing-tools.md describes both programs).

    from e2e_tools import robot, host, host_command

    r = robot(ctx, ["wait:Password", "type:11|secret", "click:OK"], [setup_exe])
    assert r.code == 0, r.stdout
    h = host(ctx, ["reply:1=1", "cancel-at:40"], [setup_exe])
    assert h.codes() == [1, 4, 0, 0, 5, 10]
"""
import pathlib
import re
import struct
from dataclasses import dataclass, field

_STAMP = re.compile(r"^\[\s*\d+ ms\] ")


def _lines(out):
    return [_STAMP.sub("", line) for line in out.splitlines() if _STAMP.match(line)]


def _program(ctx, program):
    """Windows form of the program's path; arguments stay as given."""
    if not program:
        return []
    first = str(program[0])
    if first.startswith("/"):
        first = ctx.winpath(first)
    return [first] + [str(a) for a in program[1:]]


@dataclass
class RobotRun:
    code: int
    stdout: str
    lines: list = field(default_factory=list)

    def reads(self):
        """Controls of each `read` step: a list of {id: line}."""
        out = []
        for line in self.lines:
            if line.startswith("window "):
                out.append({})
            elif line.startswith("  control") and out:
                out[-1][int(re.search(r" id=(-?\d+)", line).group(1))] = line
        return out

    def msgboxes(self):
        """(title, text) of every message box answered."""
        return [(m.group(1), m.group(2)) for m in
                (re.match(r'msgbox title="((?:[^"\\]|\\.)*)" text="((?:[^"\\]|\\.)*)"', l) for l in self.lines) if m]

    def visible_ms(self, title):
        """How long the window with this title was seen, from `gone` or `watch` (None: never)."""
        for line in self.lines:
            if (line.startswith("gone ") or line.startswith("watch ")) and f'"{title}"' in line:
                m = re.search(r"visible=(\d+) ms", line)
                if m:
                    return int(m.group(1))
        return None

    def failure(self):
        """The reason of a failed step, or None."""
        for line in self.lines:
            if line.startswith("FAILED"):
                return line
        return None


@dataclass
class HostRun:
    code: int
    stdout: str
    notes: list = field(default_factory=list)  # (code, lparam, "sent"|"posted", reply or None)

    def codes(self):
        """Notification codes in the order the program issued them, repeats of one code folded."""
        out = []
        for c, _, _, _ in self.notes:
            if not out or out[-1] != c:
                out.append(c)
        return out

    def progress(self):
        """(percent, "sent"|"posted") of every progress notification (code 0)."""
        return [(lp, how) for c, lp, how, _ in self.notes if c == 0]


def _parse_notes(out):
    notes = []
    for m in re.finditer(r"notify \d+ code=(\d+) lparam=(-?\d+) (sent|posted) reply=(\S+)", out):
        reply = None if m.group(4) == "-" else int(m.group(4))
        notes.append((int(m.group(1)), int(m.group(2)), m.group(3), reply))
    return notes


def robot(ctx, steps, program=None, deadline=60, log=None):
    """Runs robot.exe with these steps; `program` (path and arguments) is started by it."""
    args = [ctx.tool("robot"), f"/deadline:{deadline}"]
    if log:
        args.append(f"/log:{ctx.winpath(log)}")
    args += list(steps)
    if program:
        args += ["--"] + _program(ctx, program)
    r = ctx.wine(args, timeout=deadline + 30)
    return RobotRun(r.returncode, r.stdout, _lines(r.stdout))


def host_command(ctx, script, program, deadline=60):
    """The command line that runs `program` under the host, for the robot to start."""
    return [ctx.winpath(ctx.tool("host")), f"/deadline:{deadline}"] + list(script) + ["--"] + _program(ctx, program)


def host(ctx, script, program, deadline=60):
    """Runs host.exe with this script; it starts `program` with /wnd: and its arguments."""
    args = [ctx.tool("host"), f"/deadline:{deadline}"] + list(script) + ["--"] + _program(ctx, program)
    r = ctx.wine(args, timeout=deadline + 30)
    return HostRun(r.returncode, r.stdout, _parse_notes(r.stdout))


def text_of(path):
    """A log or uninstall data file the programs wrote: UTF-8 after a
    byte-order mark (a UTF-8 package's, or a text its code page cannot
    hold), else bytes in the code page (read as Latin-1, byte for byte)."""
    raw = path.read_bytes()
    if raw.startswith(b"\xef\xbb\xbf"):
        return raw[3:].decode("utf-8")
    return raw.decode("latin-1")


def file_version(path):
    """The file version of a Windows program ("3.0.0.2"), from its version
    block's fixed part; None when it has none."""
    data = pathlib.Path(path).read_bytes()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def carried_engine_sizes(path):
    """The program sizes that "UXE1"/"UXE2" headers in a packed setup name
    (its engine's, and whatever else happens to follow those four bytes):
    a case checks which engine it carries."""
    data = pathlib.Path(path).read_bytes()
    return {struct.unpack_from("<I", data, m.start() + 4)[0] for m in re.finditer(b"UXE[12]", data)
            if m.start() + 8 <= len(data)}

