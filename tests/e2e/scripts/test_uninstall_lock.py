"""One at a time: an uninstall started while an installation runs changes nothing and says
so; the installation then ends whole."""
import os
import signal
import unittest

import harness
from uninstall_support import CONFIRM, INSTALLED, UninstallCase, box_texts, install, user_state

HUGE_ENTRY_EXE = harness.BUILD / "tests" / "OrvelundSetupHugeEntry.exe"
HUGE_ENTRY_SIZE = 256 << 20  # big.bin, as tests/e2e/programs/silent_install.cmake packs it
INSTALLING_TEXT = ("Vyksta Orvelund diegimas. Palaukite, kol jis baigsis, tada bandykite dar "
                   "kartą.")


def ended(proc):
    """How a process that should still be running ended, or that it runs."""
    code = proc.poll()
    if code is None:
        return "the uninstaller still runs"
    output = proc.communicate(timeout=30)[0].decode("utf-8", "replace")
    return f"the uninstaller ended with {code}: " + output


class DuringAnInstallation(UninstallCase):
    def test_uninstall_while_the_same_folder_is_being_installed(self):
        # A second installation into the same folder, held still while it writes big.bin (it
        # holds the installation lock from its first step to its last). The stop must land
        # before big.bin is whole: later, the installation copies the uninstaller over the one
        # about to be started, and stopped half-way through that copy it leaves a truncated
        # file that it holds open unshared, which Wine cannot start (no box ever comes). Where
        # the stop landed too late, the installation is let finish and the case starts again
        # in a new folder.
        for attempt in range(5):
            folder = harness.scratch(f"lock-during-{attempt}") / "Orvelund"
            exe = install(folder)
            before = harness.files_under(folder)
            setup = harness.start_silent_install(folder, exe=HUGE_ENTRY_EXE)
            big = folder / "big.bin"
            self.assertTrue(harness.wait_for(big.exists, timeout=60, interval=0.01,
                                             what="the installation never wrote"),
                            "the installation never wrote")
            os.kill(setup.pid, signal.SIGSTOP)
            if big.stat().st_size < HUGE_ENTRY_SIZE:
                break
            print(f"stopped after big.bin was whole (attempt {attempt + 1}); again", flush=True)
            os.kill(setup.pid, signal.SIGCONT)
            self.assertEqual(setup.wait(timeout=120), 0)
            setup.stdout.close()
        else:
            self.fail("the installation was never stopped while it wrote big.bin")
        try:
            uninstall = harness.start(exe, "--uninstall")
            box = harness.wait_window(CONFIRM, timeout=60, what="the uninstaller's box",
                                     found=lambda: ended(uninstall))
            self.assertIsNotNone(box, "no box; " + ended(uninstall))
            self.assertEqual(box_texts(CONFIRM), [INSTALLING_TEXT])
            harness.press_key(box, "Return")
            self.assertEqual(uninstall.wait(timeout=60), 0)
            uninstall.stdout.close()
        finally:
            os.kill(setup.pid, signal.SIGCONT)
        self.assertEqual(setup.wait(timeout=120), 0)
        setup.stdout.close()
        # Nothing was removed: every earlier file is there, with the new one beside them.
        after = harness.files_under(folder)
        self.assertEqual(sorted(set(before) - set(after)), [])
        self.assertIn("big.bin", after)
        self.assertEqual(user_state(), INSTALLED)


if __name__ == "__main__":
    harness.main()
