"""One setup window and one installation at a time; the uninstaller is never held back."""
import shutil
import time
import unittest

import harness
import setup_screen_support as screen

CONFIRM = screen.UNINSTALL_QUESTION


class OneCopy(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.root = harness.scratch("window-once-" + self._testMethodName)
        self.folder = self.root / "Orvelund"
        self.runs = []
        self.procs = []

    def tearDown(self):
        for run in self.runs:
            run.kill()
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
        harness.clean_user_state()
        shutil.rmtree(self.root, ignore_errors=True)

    def open_window(self, exe=harness.SETUP_EXE, *args):
        run = screen.SetupRun(exe, "--dir", harness.win_path(self.folder), "--no-launch", *args)
        self.runs.append(run)
        return run

    def start(self, *args, exe=harness.SETUP_EXE):
        proc = harness.start(exe, *args)
        self.procs.append(proc)
        return proc

    def test_second_start_brings_the_first_window_to_the_front_and_ends_with_0(self):
        first = self.open_window()
        # Another program's window over the setup window.
        self.start(exe="notepad")  # Wine's own
        cover_window = harness.wait_window(".*Notepad.*", timeout=60)
        self.assertIsNotNone(cover_window)
        harness.xdotool("windowmove", cover_window, 500, 250)
        harness.xdotool("windowsize", cover_window, 900, 600)
        harness.xdotool("windowfocus", cover_window)
        self.assertIsNotNone(screen.wait_picture(lambda p: not screen.card_title_shown(p), timeout=10,
                                                 what="the setup window was not covered"),
                             "the setup window was not covered")

        second = self.start()
        self.assertEqual(second.wait(timeout=60), 0)
        front = screen.wait_picture(screen.card_title_shown, timeout=10, name="brought_to_front_live.png",
                                    what="the first window was not brought to the front")
        self.assertIsNotNone(front, "the first window was not brought to the front")
        shutil.copy(front.path, screen.shot_path("second_start_brings_first_to_front.png"))
        self.assertEqual(harness.find_windows(screen.WINDOW_TITLE), [first.window])
        self.assertIsNone(first.proc.poll())
        # The first window still works: it installs and closes.
        screen.park_pointer()
        first.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120))
        first.click(screen.ACTION_BUTTON)
        self.assertEqual(first.wait_exit(timeout=30), 0)

    def test_a_start_after_the_window_closed_opens_a_window(self):
        first = self.open_window()
        first.click(screen.CLOSE_BUTTON)
        self.assertEqual(first.wait_exit(timeout=30), 0)
        again = self.open_window()
        self.assertEqual(harness.find_windows(screen.WINDOW_TITLE), [again.window])

    def test_capture_runs_beside_an_open_window(self):
        self.open_window()
        picture = screen.capture(harness.SETUP_EXE, name="capture_beside_window.png")
        self.assertTrue(screen.is_gold(picture.pixel(510, 402)))
        self.assertEqual(len(harness.find_windows(screen.WINDOW_TITLE)), 1)

    def test_silent_run_waits_for_the_window_installation(self):
        window = self.open_window(screen.LARGE_EXE, "--no-shortcuts", "--no-registry")
        window.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.installing_shown, timeout=30))
        silent_folder = self.root / "Silent"
        silent = self.start(*harness.silent_arguments(silent_folder, "--no-shortcuts", "--no-registry"))
        self.assertEqual(silent.wait(timeout=300), 0)
        # The silent run wrote its first file only after the window's installation had
        # written its last one.
        window_last = (self.folder / "UninstallOrvelund.exe").stat().st_ctime
        silent_first = min(p.stat().st_ctime for p in silent_folder.rglob("*") if p.is_file())
        self.assertGreaterEqual(silent_first, window_last)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=60))
        self.assertEqual(harness.files_under(silent_folder)["OrvelundLauncher.exe"],
                         (harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes())

    def test_window_installation_waits_for_a_silent_run_and_says_so(self):
        window = self.open_window()
        silent_folder = self.root / "Silent"
        silent = self.start(*harness.silent_arguments(silent_folder, "--no-shortcuts", "--no-registry"),
                            exe=screen.LARGE_EXE)
        self.assertTrue(harness.wait_for(lambda: silent_folder.exists(), timeout=60,
                                         what="the silent run did not start installing"),
                        "the silent run did not start installing")
        window.click(screen.ACTION_BUTTON)
        waiting = screen.wait_picture(screen.installing_shown, timeout=30, name="waiting_live.png")
        self.assertIsNotNone(waiting)
        # Whether the silent run is still installing is told by its last file (its uninstaller,
        # renamed into place last), not by its process: the run lets go of the one-installation
        # lock before its process has ended (64 ms later on a quiet machine), and in between the
        # window's installation has begun. The window's folder is looked at first: when the
        # silent run's last file is not there after it, it was not there before it either.
        window_began = self.folder.exists()
        if not (silent_folder / "UninstallOrvelund.exe").exists():
            shutil.copy(waiting.path, screen.shot_path("waiting_for_other_install.png"))
            self.assertFalse(window_began, "the window installed beside the silent run")
        self.assertEqual(silent.wait(timeout=300), 0)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120))
        silent_last = (silent_folder / "UninstallOrvelund.exe").stat().st_ctime
        window_first = min(p.stat().st_ctime for p in self.folder.rglob("*") if p.is_file())
        self.assertGreaterEqual(window_first, silent_last)

    def test_uninstaller_runs_while_a_window_is_open(self):
        self.open_window()
        uninstall = self.start("--uninstall")
        box = harness.wait_window(CONFIRM, timeout=60, what="the uninstaller was held back")
        self.assertIsNotNone(box, "the uninstaller was held back")
        harness.press_key(box, "n")  # No: nothing is removed
        self.assertEqual(uninstall.wait(timeout=60), 0)
        self.assertEqual(len(harness.find_windows(screen.WINDOW_TITLE)), 1)


if __name__ == "__main__":
    harness.main()
