"""Shared steps of the uninstaller's end-to-end tests: its boxes and their texts, a run
answered through them, the deferred removals it starts, and what an installation leaves
outside its folder.

What Wine does with the deferred removal: cmd.exe runs `ping 127.0.0.1 -n 2`, which really
pauses, about 1.1 seconds, then deletes the retired copy (again after each such pause while it
is still there, ten times at most) and then the empty folder. A running
program's own file cannot be deleted, so the interpreter is let run only after the
completion box is closed; until then it is held suspended, and ends with the uninstaller.
The interpreter inherits the Unix output of the Wine process, so the tests wait for the
uninstaller's process and never for the end of its output.
"""
import time
import unittest
from pathlib import Path

import harness

CONFIRM = "Orvelund Šalinimas"  # the confirmation's caption, and that of the warnings
DONE = "Orvelund"
YES = "Return"  # the default button of the confirmation
NO = "n"        # the No button's accelerator
BOX_TEXT = harness.BUILD / "tests" / "box_text.exe"
BUSY_PROGRAM = harness.BUILD / "tests" / "busy_program.exe"

CONFIRM_TEXT = "Ar tikrai norite ištrinti Orvelund iš šio kompiuterio?"
REMOVED_TEXT = "Orvelund sėkmingai pašalintas."
UNINSTALLING_TEXT = ("Vyksta Orvelund šalinimas. Palaukite, kol jis baigsis, tada bandykite dar "
                     "kartą.")
IN_USE_TEXT = ("Orvelund vis dar veikia arba jo failai naudojami. Uždarykite žaidimą ir "
               "paleidiklį, tada bandykite dar kartą.")


def partly_removed_text(folder):
    return (f"Orvelund pašalintas, tačiau dalis failų liko aplanke: {folder}. "
            "Ištrinkite juos patys.")


def not_installation_text(folder):
    return f"Šis aplankas nėra Orvelund diegimo aplankas, todėl nieko neištrinta: {folder}"


def box_texts(caption):
    """Texts of the visible message boxes with this caption."""
    code, out = harness.run(BOX_TEXT, caption, timeout=60)
    # Its exit code names a start or an end that Wine cut short (-9: killed by the server).
    assert code == 0, "box_text.exe ended with %d: %s" % (code, out or "no output")
    return [line for line in out.splitlines() if line]


def removals():
    """(command line, Unix working folder) of each deferred removal running in this test
    run's Wine prefix."""
    return [(" ".join(argv).strip(), cwd) for _, argv, cwd in harness.prefix_processes()
            if "del /f /q" in " ".join(argv)]


def removal_processes():
    """Command lines of the deferred removals running in this test run's Wine prefix."""
    return [cmdline for cmdline, _ in removals()]


def wait_removals_done(timeout=30):
    """Waits until no deferred removal of this prefix runs any more; the test fails, with
    the removals still there, when one outlives `timeout` seconds (one runs about 1.1 s, and at
    most about 11 s while something holds the copy)."""
    harness.wait_for(lambda: not removal_processes(), timeout=timeout,
                     what="the deferred removals to end", found=removal_processes)


def user_state():
    """What an installation leaves outside its folder: (desktop link, start-menu link,
    start-menu folder, registration key) as present or not."""
    return (harness.desktop_shortcut().exists(), harness.start_menu_shortcut().exists(),
            harness.start_menu_shortcut().parent.exists(), harness.reg_query() is not None)


INSTALLED = (True, True, True, True)
REMOVED = (False, False, False, False)
# While the completion box is open: shortcuts gone, the record still there. It goes last,
# once the box is closed (just before the copy takes its retired name), so that an uninstall
# stopped before can be run again.
RECORD_LAST = (False, False, False, True)


def install(folder, *args):
    """Installs silently into folder (a Unix path) and checks that the installation is there;
    returns its uninstaller."""
    code, out = harness.silent_install(folder, *args)
    assert code == 0, (f"silent installation failed ({code}): {out or 'no output'}; "
                       f"{harness.describe_world()}")
    assert (folder / "UninstallOrvelund.exe").is_file()
    assert (folder / "OrvelundLauncher.exe").is_file()
    assert user_state() == INSTALLED, user_state()
    return folder / "UninstallOrvelund.exe"


class Run:
    """One uninstaller run answered through its message boxes."""

    def __init__(self, exe, *args, env=None, cwd=None):
        self.proc = harness.start(exe, "--uninstall", *args, env=harness.product_env(env),
                                  cwd=cwd)
        self.state_at_done = None      # user_state() while the completion box is open
        self.state_at_end = None       # user_state() once the uninstaller has ended
        self.removals_at_done = None   # removal processes while the completion box is open
        self.removals_at_end = None    # removal processes right after the uninstaller ended
        self.removal_dirs = None       # their working folders
        self.ended_at = None
        self.confirm_box = None
        self.caption = None            # the box after the confirmation: caption and text
        self.text = None

    def answer(self, key):
        try:
            box = harness.wait_window(CONFIRM, timeout=60, what="the confirmation box")
        except harness.WaitTimedOut as timed_out:
            if self.proc.poll() is None:
                raise self.proc.hung(60) from timed_out  # where it stands, with the stacks
            out = self.proc.communicate(timeout=30)[0].decode("utf-8", "replace")
            raise AssertionError("%s; the uninstaller ended with %s: %s; the world: %s" % (
                timed_out, self.proc.returncode, out.strip() or "no output",
                harness.describe_programs())) from None
        assert self.proc.poll() is None
        self.confirm_box = box
        harness.press_key(box, key)

    def next_box(self):
        """(caption, text) of the box that follows the confirmation, and its window."""
        def found():
            for caption in (DONE, CONFIRM):
                for box in harness.find_windows(caption):
                    if box == self.confirm_box:
                        continue
                    texts = [t for t in box_texts(caption) if t != CONFIRM_TEXT]
                    if texts:
                        return box, caption, texts[0]
            return None
        result = harness.wait_for(found, timeout=60, interval=0.1,
                                  what="a box after the confirmation",
                                  found=harness.visible_window_titles)
        assert result is not None, "no box followed the confirmation"
        return result

    def finish_after_yes(self):
        box, self.caption, self.text = self.next_box()
        self.state_at_done = user_state()
        self.removals_at_done = removal_processes()
        harness.press_key(box, "Return")
        return self.wait()

    def wait(self):
        self.proc.wait(timeout=60)
        self.ended_at = time.monotonic()
        # A removal started by the run is still in its pause now (about a second): looked
        # for first, before the registry and the shortcuts, which take a while on a busy machine.
        found = removals()
        self.removals_at_end = [cmdline for cmdline, _ in found]
        self.removal_dirs = [Path(cwd).resolve() for _, cwd in found]
        self.state_at_end = user_state()
        self.proc.stdout.close()
        return self.proc.returncode


def wait_gone(path, timeout=30, what=None):
    """Waits until `path` is gone; the test fails, with what is still there, when it stays."""
    def left():
        return sorted(harness.files_under(path)) if path.is_dir() else "the file"
    return harness.wait_for(lambda: not path.exists(), timeout=timeout,
                            what=what or f"{path} to go", found=left)


class UninstallCase(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()

    def tearDown(self):
        wait_removals_done()
        harness.clean_user_state()

    def uninstall_yes(self, exe, *args, env=None):
        run = Run(exe, *args, env=env)
        run.answer(YES)
        self.assertEqual(run.finish_after_yes(), 0)
        return run

    def assert_box(self, run, caption, text):
        self.assertEqual((run.caption, run.text), (caption, text))

    def assert_removed(self, run):
        """Shortcuts gone before the completion box, the record once it is closed."""
        self.assertEqual(run.state_at_done, RECORD_LAST)
        self.assertEqual(run.state_at_end, REMOVED)

    def assert_no_removal_started(self, run):
        self.assertEqual(run.removals_at_done, [])
        self.assertEqual(run.removals_at_end, [])
