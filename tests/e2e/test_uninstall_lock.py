"""One at a time: an uninstall started while an installation runs changes nothing and says
so; the installation then ends whole."""
import os
import signal
import unittest

import harness
from test_uninstall import CONFIRM, INSTALLED, UninstallCase, box_texts, install, user_state

HUGE_ENTRY_EXE = harness.BUILD / "tests" / "OrvelundSetupHugeEntry.exe"
INSTALLING_TEXT = ("Vyksta Orvelund diegimas. Palaukite, kol jis baigsis, tada bandykite dar "
                   "kartą.")


class DuringAnInstallation(UninstallCase):
    def test_uninstall_while_the_same_folder_is_being_installed(self):
        folder = harness.scratch("lock-during") / "Orvelund"
        exe = install(folder)
        before = harness.files_under(folder)
        # A second installation into the same folder, held still once it is writing (it holds
        # the installation lock from its first step to its last).
        setup = harness.start(HUGE_ENTRY_EXE, "--silent", "--dir", harness.win_path(folder),
                              "--no-launch")
        big = folder / "big.bin"
        self.assertTrue(harness.wait_for(big.exists, timeout=60), "the installation never wrote")
        os.kill(setup.pid, signal.SIGSTOP)
        try:
            uninstall = harness.start(exe, "--uninstall")
            box = harness.wait_window(CONFIRM, timeout=60)
            self.assertIsNotNone(box, "no box")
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
