"""The test helpers themselves: the robot drives the dialog fixture, the host
records what the fixture tells it. Other cases rely on both, so their faults
must show here first."""
import re
import shutil


def transcript(out):
    """Transcript lines without their time stamps."""
    return [re.sub(r"^\[\s*\d+ ms\] ", "", line) for line in out.splitlines() if line.startswith("[")]


def robot(ctx, steps, target=None, deadline=30):
    args = [ctx.tool("robot"), f"/deadline:{deadline}"] + steps
    if target is not None:
        args += ["--", ctx.winpath(ctx.tool("dlgfixture"))] + target
    return ctx.wine(args, timeout=deadline + 30)


def reads(lines):
    """The controls of each `read`, by id: {id: line}."""
    out = []
    for line in lines:
        if line.startswith("window "):
            out.append({})
        elif line.startswith("  control"):
            out[-1][int(re.search(r" id=(-?\d+)", line).group(1))] = line
    return out


def test_robot_drives_a_dialog_as_a_person(ctx):
    log = ctx.work / "robot.log"
    r = robot(ctx, [f"/log:{ctx.winpath(log)}", "wait:Fixture Dialog|class=#32770", "read", "type:11|hello",
                    "expect:changes: 5 text: hello", "type:13|secret", "read", "click:OK", "msgbox:Keep|Yes"],
              ["dialog"])
    lines = transcript(r.stdout)
    assert r.returncode == 6, r.stdout  # the fixture's exit code: Yes in its question box
    assert log.read_text().splitlines() == r.stdout.splitlines()
    before, after = reads(lines)
    assert 'control @2 class=Edit id=11 text="" visible enabled focus' in before[11], before
    assert 'text="OK" visible enabled default' in before[1], before
    assert 'text="Never" visible disabled' in before[3], before
    # keystrokes, not one text change: one EN_CHANGE per character
    assert 'text="changes: 5 text: hello"' in after[12], after
    assert after[13].endswith('text="secret" visible enabled focus password'), after
    assert 'msgbox title="Fixture Question" text="Keep \\"hello\\"?" buttons= "Yes" "No" "Cancel"' in lines
    assert lines[-1] == "robot exit 6"


def test_robot_keys_and_set_text(ctx):
    r = robot(ctx, ["wait:~Fixture", "set:@2|abc", "expect:changes: 1 text: abc",
                    "key:Enter", "msgbox:abc|Cancel",        # Enter presses the default button
                    "wait:Fixture Dialog", "key:Tab", "key:Tab", "read",  # Tab moves on, to OK
                    "key:Escape"], ["dialog"])
    assert r.returncode == 2, r.stdout  # Escape ends the dialog with IDCANCEL
    (controls,) = reads(transcript(r.stdout))
    assert "focus" not in controls[11] and 'text="OK" visible enabled focus default' in controls[1], controls


def test_robot_finds_windows_of_processes_its_target_starts(ctx):
    # robot -> host -> fixture, as when the robot drives a setup started by the host
    host = ["--", ctx.winpath(ctx.tool("host")), "--", ctx.winpath(ctx.tool("dlgfixture")), "dialog"]
    steps = ["wait:Fixture Dialog", "type:11|abc", "text:12|changes: 3 text: abc", "state:11|focus",
             "state:Never|disabled", "key:Tab", "state:13|focus", "click:OK", "msgbox:abc|No"]
    r = ctx.wine([ctx.tool("robot"), "/deadline:30"] + steps + host, timeout=60)
    assert r.returncode == 7, r.stdout  # the fixture's code, passed on by the host
    r = ctx.wine([ctx.tool("robot"), "/deadline:30", "wait:Fixture Dialog", "text:12|nope|timeout=0.3"] + host,
                 timeout=60)
    assert r.returncode == 201 and 'it shows "changes: 0"' in r.stdout, r.stdout
    # the host and the fixture it started are both ended
    ended = re.search(r"ended the target: a step failed \((\d+) process", r.stdout)
    assert ended and int(ended.group(1)) >= 2, r.stdout


def test_robot_failures_end_the_target_with_a_distinct_code(ctx):
    cases = [
        (["wait:Fixture Dialog", "click:Never"], ["dialog"], 200, "the button is disabled"),
        (["wait:Fixture Dialog", "click:Missing"], ["dialog"], 200, 'no button "Missing"'),
        (["wait:Fixture Dialog", "wait:No Such Window|timeout=0.5"], ["dialog"], 201, 'timed out waiting for the window "No Such Window"'),
        (["wait:Fixture Dialog", "expect:never shown|timeout=0.3"], ["dialog"], 201, "timed out"),
        (["wait:Fixture Dialog", "absent:Type a name"], ["dialog"], 200, "is shown"),
        (["wait:Fixture Dialog", "msgbox:|Retry|timeout=0.3"], ["dialog"], 201, "a message box"),
        (["wait:Fixture Dialog", "type:99|x"], ["dialog"], 200, 'no control "99"'),
        (["bogus:1"], ["dialog"], 202, 'unknown step "bogus"'),
        (["wait:Fixture Dialog|colour=red"], ["dialog"], 202, "unknown option"),
        (["wait:Fixture Dialog", "sleep:60000"], ["dialog"], 204, "deadline"),
        (["wait:Fixture Dialog"], ["show", "100"], 200, "ended before showing"),
    ]
    for steps, target, code, reason in cases:
        r = robot(ctx, steps, target, deadline=3 if code == 204 else 20)
        assert r.returncode == code, (steps, r.stdout)
        assert reason in r.stdout, (steps, r.stdout)
        if code in (200, 201, 204) and target[0] == "dialog":
            assert "ended the target: a step failed" in r.stdout, r.stdout
        if code in (200, 201) and target[0] == "dialog":  # what was still on screen
            assert 'open window class=#32770 title="Fixture Dialog" texts= "Type a name:"' in r.stdout, r.stdout
    r = ctx.wine([ctx.tool("robot"), "/deadline:5", "--", "C:\\no\\such\\program.exe"], timeout=30)
    assert r.returncode == 203 and "cannot start" in r.stdout, r.stdout


def test_robot_records_how_long_a_window_is_visible(ctx):
    # The fixture's timer runs from before the window shows: a busy machine
    # sees it later, never longer than the timer plus a few polls.
    r = robot(ctx, ["watch:Fixture Timer", "wait:Fixture Timer", "gone|timeout=5"], ["show", "2000"])
    assert r.returncode == 3, r.stdout
    lines = transcript(r.stdout)
    gone = next(l for l in lines if l.startswith("gone "))
    watch = next(l for l in lines if l.startswith("watch "))
    for line in (gone, watch):
        visible = int(re.search(r"visible=(\d+) ms", line).group(1))
        assert 1000 <= visible <= 2300, line


def test_robot_selects_a_folder_in_the_shell_browser(ctx):
    name = "uxrobot-" + ctx.work.name
    folder = ctx.drive_c(name, "Pick Me")
    folder.mkdir(parents=True)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    path = f"C:\\{name}\\Pick Me"
    for style in (["browse"], ["browse", "edit"]):  # the old dialog, and the new one with an edit box
        r = robot(ctx, [f"folder:{path}|ok", "msgbox:Chosen|OK"], style)
        assert r.returncode == 0, r.stdout
        assert f'text="Chosen: {path}"'.replace("\\", "\\\\") in r.stdout, r.stdout
    r = robot(ctx, [f"folder:{path}|cancel"], ["browse"])
    assert r.returncode == 1, r.stdout
    r = robot(ctx, [f"folder:C:\\{name}\\Not There|ok|timeout=3"], ["browse"])
    assert r.returncode == 200 and 'no item for "Not There"' in r.stdout, r.stdout


def test_host_records_and_answers_notifications(ctx):
    def host(script):
        r = ctx.wine([ctx.tool("host"), "/deadline:20"] + script + ["--", ctx.winpath(ctx.tool("dlgfixture"))],
                     timeout=60)
        notes = [tuple(m.groups()) for m in re.finditer(r"code=(\d+) lparam=(-?\d+) (sent|posted) reply=(\S+)",
                                                         r.stdout)]
        return r.returncode, notes

    def progress(way, upto, reply="-"):
        return [("0", str(p), way, reply if way == "sent" else "-") for p in range(0, upto + 1, 10)]

    # Without taking over cancelling, progress is posted; the transcript
    # keeps the order in which the program issued sent and posted messages.
    code, notes = host([])
    assert code == 0
    assert notes == ([("1", "0", "sent", "0"), ("4", "0", "posted", "-")] + progress("posted", 100) +
                     [("5", "0", "posted", "-"), ("2", "0", "sent", "0"), ("8", "0", "sent", "0"),
                      ("10", "0", "posted", "-")]), notes
    # Taking over: progress is sent; the reply at 40 % cancels.
    code, notes = host(["reply:1=1", "cancel-at:40"])
    assert code == 1, notes
    assert notes[:7] == ([("1", "0", "sent", "1"), ("4", "0", "posted", "-")] + progress("sent", 30, "0") +
                         [("0", "40", "sent", "1")]), notes
    assert notes[7] == ("5", "0", "posted", "-")
    # Replies per code: the licence question answered and declined.
    code, notes = host(["reply:2=1", "reply:3=0"])
    assert code == 2 and ("3", "0", "sent", "0") in notes, notes
