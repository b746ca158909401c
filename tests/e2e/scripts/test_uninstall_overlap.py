"""Runs that overlap an uninstall end in one outcome, whatever the moment they start: an
installation started while the uninstaller asks, while it shows its result, or in the seconds
after it has ended (its deferred removal still to run) waits for the uninstall and its removal
to end, then installs whole at the folder it was given; a repair started from the uninstaller
that is being removed is refused, and the uninstall removes everything, as its box said.
"""
import time
import unittest

import harness
import setup_screen_support as screen
from uninstall_support import (CONFIRM, DONE, INSTALLED, REMOVED, REMOVED_TEXT, YES, Run,
                               UninstallCase, install, user_state, wait_gone, wait_removals_done)

RECORD = "UninstallOrvelund.id"
REPAIR_EXIT = 2  # the silent installation's failure

# When the second run starts: while the uninstaller's confirmation is open (answered Yes a
# second later), while its result box is open (closed a second later), or a given number of
# seconds after the uninstaller has ended, before its deferred removal (a 2-s pause) has run.
REINSTALL_MOMENTS = (
    ("while the confirmation is open", "confirmation"),
    ("while the result box is open", "result"),
    ("right after the uninstaller ends", 0.0),
    ("0.5 s after the uninstaller ends", 0.5),
    ("1 s after the uninstaller ends", 1.0),
)
# A repair runs from the uninstaller's own file, which is gone once the uninstaller has ended.
REPAIR_MOMENTS = (
    ("while the confirmation is open", "confirmation"),
    ("while the result box is open", "result"),
)


def uninstall_with(test, exe, moment, start):
    """Uninstalls through `exe`, answered Yes, and calls start() at `moment`; returns the
    uninstall's run and what start() returned. A run started while a box is open must still
    be running a second later, when the box is answered."""
    run = Run(exe)
    started = None

    def started_and_waits():
        harness.stays_false(lambda: started.poll() is not None, 1.0,
                            "the second run ended while the uninstaller's box was open",
                            found=lambda: started.communicate(timeout=30)[0].decode(
                                "utf-8", "replace"))

    if moment == "confirmation":
        harness.wait_window(CONFIRM, timeout=60, what="the uninstaller's confirmation")
        started = start()
        started_and_waits()
    run.answer(YES)
    box, run.caption, run.text = run.next_box()
    if moment == "result":
        started = start()
        started_and_waits()
    run.state_at_done = user_state()
    harness.press_key(box, "Return")
    test.assertEqual(run.wait(), 0)
    if started is None:
        time.sleep(moment)
        started = start()
    return run, started


def ended(proc):
    """Exit code and output of a started run, once it has ended."""
    out = proc.communicate(timeout=120)[0].decode("utf-8", "replace")
    return proc.returncode, out


@harness.case_tests
class ReinstallDuringUninstall(UninstallCase):
    @harness.cases(REINSTALL_MOMENTS)
    def test_the_reinstall_lands_in_the_folder_given(self, row):
        # A folder not named Orvelund: made by the installation when missing, but given a
        # folder of the product's own inside it when it exists holding anything. Its
        # uninstall leaves its retired copy in it until the deferred removal has run.
        when, moment = row
        folder = harness.scratch("overlap") / "a2"
        exe = install(folder)
        run, setup = uninstall_with(self, exe, moment,
                                    lambda: harness.start_silent_install(folder))
        self.assertEqual((run.caption, run.text), (DONE, REMOVED_TEXT))
        code, out = ended(setup)
        self.assertEqual(code, 0, out)
        wait_removals_done()
        self.assertFalse((folder / "Orvelund").exists(),
                         "the installation went into a folder of its own inside the one given")
        files = harness.files_under(folder)
        self.assertEqual(files.pop("UninstallOrvelund.exe"), harness.SETUP_EXE.read_bytes())
        self.assertIn(RECORD, files, "the folder the installation made is not recorded as its own")
        files.pop(RECORD)
        self.assertEqual(sorted(files), sorted(harness.files_under(harness.PAYLOAD)))
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(folder))


@harness.case_tests
class RepairDuringUninstall(UninstallCase):
    @harness.cases(REPAIR_MOMENTS)
    def test_the_repair_is_refused_and_nothing_stays(self, row):
        # The registered uninstaller started as an installer repairs its own installation;
        # started while that installation is being removed, it cannot copy itself any more.
        when, moment = row
        folder = harness.scratch("overlap-repair") / "Orvelund"
        exe = install(folder)
        run, repair = uninstall_with(self, exe, moment,
                                     lambda: harness.start(exe, "/S", "--no-launch"))
        self.assertEqual((run.caption, run.text), (DONE, REMOVED_TEXT))
        code, out = ended(repair)
        self.assertEqual(code, REPAIR_EXIT, out)
        wait_removals_done()
        # What the box said: nothing of the installation stays, inside its folder or out.
        self.assertTrue(wait_gone(folder))
        self.assertEqual(user_state(), REMOVED)


class RepairWindowDuringUninstall(UninstallCase):
    def test_the_window_tells_the_refusal_and_installs_nothing(self):
        # The repair's window opened while the uninstall's result box is open, its install
        # button pressed: it waits for the uninstall, then tells why nothing is installed.
        folder = harness.scratch("overlap-window") / "Orvelund"
        exe = install(folder)
        run = Run(exe)
        run.answer(YES)
        box, run.caption, run.text = run.next_box()
        self.assertEqual((run.caption, run.text), (DONE, REMOVED_TEXT))
        window = screen.SetupRun(exe, "--no-launch")
        self.addCleanup(window.kill)
        window.click(screen.ACTION_BUTTON)
        harness.stays_false(
            lambda: window.proc.poll() is not None or (folder / "OrvelundLauncher.exe").exists(),
            1.0, "the repair did not wait for the uninstall", found=window.state)
        # The box lies under the setup window: raised through the window manager first.
        harness.xdotool("windowactivate", "--sync", box)
        harness.press_key(box, "Return")
        self.assertEqual(run.wait(), 0)
        failed = screen.wait_failed_phase("refused.png")
        self.assertIsNotNone(failed, "no red error with the close button")
        # Back to the setup window, closed from the keyboard ("UŽDARYTI" is the action of the
        # failed phase): a click right after the window manager's raise was now and then not
        # taken by the window on a loaded machine.
        harness.xdotool("windowactivate", "--sync", window.window)
        harness.press_key(window.window, "Return")
        self.assertEqual(window.wait_exit(timeout=30), 0)
        wait_removals_done()
        # Nothing was installed again: the uninstall's result stands. (The window held its
        # own file, the uninstaller's retired copy, while the removal ran: that file may stay.)
        left = [name for name in (harness.files_under(folder) if folder.exists() else [])
                if not name.startswith("UninstallOrvelund-")]
        self.assertEqual(left, [])
        self.assertEqual(user_state(), REMOVED)


if __name__ == "__main__":
    harness.main()
