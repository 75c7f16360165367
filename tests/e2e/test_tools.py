"""The test helpers themselves: the robot drives the dialog fixture, the host
records what the fixture tells it. Other cases rely on both, so their faults
must show here first."""
import pathlib
import re
import shutil
import subprocess

from e2e_tools import robot, host, host_command


def running(word):
    """Is a live process's command line holding this word? (Wine keeps it.)"""
    for cmdline in pathlib.Path("/proc").glob("[0-9]*/cmdline"):
        try:
            if word in cmdline.read_bytes().replace(b"\0", b" ").decode(errors="replace"):
                return True
        except OSError:
            pass
    return False


def fixture(ctx, *args):
    return [ctx.tool("dlgfixture")] + list(args)


def test_robot_drives_a_dialog_as_a_person(ctx):
    log = ctx.work / "robot.log"
    r = robot(ctx, ["wait:Fixture Dialog|class=#32770", "read", "type:11|hello", "expect:changes: 5 text: hello",
                    "type:13|secret", "read", "click:OK", "msgbox:Keep|Yes"], fixture(ctx, "dialog"), log=log)
    assert r.code == 6, r.stdout  # the fixture's exit code: Yes in its question box
    assert log.read_text().splitlines() == r.stdout.splitlines()
    before, after = r.reads()
    assert 'control @2 class=Edit id=11 text="" visible enabled focus' in before[11], before
    assert 'text="OK" visible enabled default' in before[1], before
    assert 'text="Never" visible disabled' in before[3], before
    # keystrokes, not one text change: one EN_CHANGE per character
    assert 'text="changes: 5 text: hello"' in after[12], after
    assert after[13].endswith('text="secret" visible enabled focus password'), after
    assert r.msgboxes() == [("Fixture Question", 'Keep \\"hello\\"?')]
    assert r.lines[-1] == "robot exit 6"


def test_robot_keys_and_set_text(ctx):
    r = robot(ctx, ["wait:~Fixture", "set:@2|abc", "expect:changes: 1 text: abc",
                    "key:Enter", "msgbox:abc|Cancel",                 # Enter presses the default button
                    "wait:Fixture Dialog", "key:Tab", "key:Tab", "read",  # Tab moves on, to OK
                    "key:Escape"], fixture(ctx, "dialog"))
    assert r.code == 2, r.stdout  # Escape ends the dialog with IDCANCEL
    (controls,) = r.reads()
    assert "focus" not in controls[11] and 'text="OK" visible enabled focus default' in controls[1], controls


def test_robot_finds_windows_of_processes_its_target_starts(ctx):
    # robot -> host -> fixture, as when the robot drives a setup started by the host
    under_host = host_command(ctx, [], fixture(ctx, "dialog"))
    r = robot(ctx, ["wait:Fixture Dialog", "type:11|abc", "text:12|changes: 3 text: abc", "state:11|focus",
                    "state:Never|disabled", "key:Tab", "state:13|focus", "click:OK", "msgbox:abc|No"], under_host)
    assert r.code == 7, r.stdout  # the fixture's code, passed on by the host
    r = robot(ctx, ["wait:Fixture Dialog", "text:12|nope|timeout=0.3"], under_host)
    assert r.code == 201 and 'it shows "changes: 0"' in r.stdout, r.stdout
    # the fixture the host started is ended too, not only the host
    wnd = re.search(r"dlgfixture\.exe /wnd:(\d+)", r.stdout).group(1)
    assert "ended the target: a step failed" in r.stdout
    assert not running(f"/wnd:{wnd}"), r.stdout


def test_robot_attaches_to_a_window_by_caption(ctx):
    # a program the robot did not start: any process's window counts
    started = subprocess.Popen(["wine", str(ctx.tool("dlgfixture")), "dialog"], stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        script = ctx.work / "steps.txt"  # steps from a file: one a line, comments skipped
        script.write_text("# started elsewhere\nwait:Fixture Dialog\n  type:11|x y\n\nclick:Cancel\ngone\n")
        r = robot(ctx, ["@" + ctx.winpath(script)], deadline=30)
        assert r.code == 0 and "target exited" not in r.stdout, r.stdout
        assert started.wait(timeout=30) == 2  # the fixture saw Cancel
    finally:
        if started.poll() is None:
            started.kill()


def test_robot_failures_end_the_target_with_a_distinct_code(ctx):
    shown = "wait:Fixture Dialog"
    cases = [
        ([shown, "click:Never"], "dialog", 200, "the button is disabled"),
        ([shown, "click:Missing"], "dialog", 200, 'no button "Missing"'),
        ([shown, "wait:No Such Window|timeout=0.5"], "dialog", 201, 'timed out waiting for the window "No Such Window"'),
        ([shown, "expect:never shown|timeout=0.3"], "dialog", 201, "timed out"),
        ([shown, "absent:Type a name"], "dialog", 200, "is shown"),
        ([shown, "msgbox:|Retry|timeout=0.3"], "dialog", 201, "a message box"),
        ([shown, "type:99|x"], "dialog", 200, 'no control "99"'),
        (["bogus:1"], "dialog", 202, 'unknown step "bogus"'),
        (["wait:Fixture Dialog|colour=red"], "dialog", 202, "unknown option"),
        ([shown, "sleep:60000"], "dialog", 204, "deadline"),
        ([shown], "show", 200, "ended before showing"),
    ]
    for steps, mode, code, reason in cases:
        r = robot(ctx, steps, fixture(ctx, mode, "100"), deadline=3 if code == 204 else 20)
        assert r.code == code, (steps, r.stdout)
        assert reason in r.failure(), (steps, r.stdout)
        if code in (200, 201, 204) and mode == "dialog":
            assert "ended the target: a step failed" in r.stdout, r.stdout
        if code in (200, 201) and mode == "dialog":  # what was still on screen
            assert 'open window class=#32770 title="Fixture Dialog" texts= "Type a name:"' in r.stdout, r.stdout
    r = robot(ctx, [], ["C:\\no\\such\\program.exe"], deadline=5)
    assert r.code == 203 and "cannot start" in r.stdout, r.stdout


def test_robot_records_how_long_a_window_is_visible(ctx):
    # The fixture's timer runs from before the window shows: a busy machine
    # sees it later, never longer than the timer plus a few polls.
    r = robot(ctx, ["watch:Fixture Timer", "wait:Fixture Timer", "gone|timeout=5"], fixture(ctx, "show", "2000"))
    assert r.code == 3, r.stdout
    gone = [l for l in r.lines if l.startswith("gone ")]
    watch = [l for l in r.lines if l.startswith("watch ")]
    assert len(gone) == 1 and len(watch) == 1, r.stdout
    for line in gone + watch:
        visible = int(re.search(r"visible=(\d+) ms", line).group(1))
        assert 1000 <= visible <= 2300, line


def test_robot_selects_a_folder_in_the_shell_browser(ctx):
    name = "uxrobot-" + ctx.work.name
    ctx.drive_c(name, "Pick Me").mkdir(parents=True)
    ctx.on_cleanup(lambda: shutil.rmtree(ctx.drive_c(name), ignore_errors=True))
    path = f"C:\\{name}\\Pick Me"
    for style in (["browse"], ["browse", "edit"]):  # the old dialog, and the new one with an edit box
        r = robot(ctx, [f"folder:{path}|ok", "msgbox:Chosen|OK"], fixture(ctx, *style))
        assert r.code == 0, r.stdout
        assert r.msgboxes() == [("Fixture Result", "Chosen: " + path.replace("\\", "\\\\"))], r.stdout
    r = robot(ctx, [f"folder:{path}|cancel"], fixture(ctx, "browse"))
    assert r.code == 1, r.stdout
    r = robot(ctx, [f"folder:C:\\{name}\\Not There|ok|timeout=3"], fixture(ctx, "browse"))
    assert r.code == 200 and 'no item for "Not There"' in r.failure(), r.stdout


def test_host_records_and_answers_notifications(ctx):
    def progress(way, upto, reply=None):
        return [(0, p, way, reply if way == "sent" else None) for p in range(0, upto + 1, 10)]

    # Without taking over cancelling, progress is posted; the transcript
    # keeps the order in which the program issued sent and posted messages.
    h = host(ctx, [], fixture(ctx))
    assert h.code == 0, h.stdout
    assert h.notes == ([(1, 0, "sent", 0), (4, 0, "posted", None)] + progress("posted", 100) +
                       [(5, 0, "posted", None), (2, 0, "sent", 0), (8, 0, "sent", 0), (10, 0, "posted", None)])
    assert h.codes() == [1, 4, 0, 5, 2, 8, 10]
    # Taking over: progress is sent; the reply at 40 % cancels.
    h = host(ctx, ["reply:1=1", "cancel-at:40"], fixture(ctx))
    assert h.code == 1, h.stdout
    assert h.notes[:8] == ([(1, 0, "sent", 1), (4, 0, "posted", None)] + progress("sent", 30, 0) +
                           [(0, 40, "sent", 1), (5, 0, "posted", None)]), h.notes
    # Replies per code: the licence question answered and declined.
    h = host(ctx, ["reply:2=1", "reply:3=0"], fixture(ctx))
    assert h.code == 2 and (3, 0, "sent", 0) in h.notes, h.notes
