"""Interactive installations through the setup window, driven with the pointer and keys."""
import shutil
import subprocess
import time
import unittest

import harness
import setup_screen_support as screen
from setup_screen_support import near
from window_close import ask_to_close

TEAL = (46, 212, 191)  # the progress bar's fill (0.18, 0.83, 0.75)
PROGRESS_BAR = (48, 218, 731, 244)
NEGATIVE_WAIT = 3.0  # how long a launcher that should not start is given to show up


def close_hovered(picture):
    return near(picture.pixel(741, 22), (191, 46, 46), 8)  # (0.75, 0.18, 0.18)


def bar_fill_end(picture):
    """The rightmost column of the progress bar's row that shows the teal fill, or -1."""
    y = (PROGRESS_BAR[1] + PROGRESS_BAR[3]) // 2
    columns = [x for x in range(PROGRESS_BAR[0], PROGRESS_BAR[2]) if near(picture.pixel(x, y), TEAL, 30)]
    return max(columns) if columns else -1


class InteractiveInstall(screen.ScreenRunCase):
    scratch_prefix = "screen-install-"  # removed at the end: the large payload's half gigabyte

    def setUp(self):
        super().setUp()
        self.folder = self.root / "Žaidimai" / "Orvelund"
        self.record = self.root / "launch-record.txt"
        self.env = {"ORVELUND_LAUNCH_RECORD": harness.win_path(self.record)}

    def start(self, exe, *args):
        self.run_ = screen.SetupRun(exe, "--dir", harness.win_path(self.folder), *args, env=self.env)
        return self.run_

    def keep(self, picture, name):
        """Keeps a phase's picture under a stable name in the build tree."""
        shutil.copy(picture.path, screen.shot_path(name))

    def assert_large_payload_installed(self):
        for name, size in screen.large_pack_files().items():
            path = self.folder / name
            self.assertTrue(path.is_file(), name)
            self.assertEqual(path.stat().st_size, size, name)
        self.assertEqual((self.folder / "UninstallOrvelund.exe").read_bytes(),
                         screen.LARGE_EXE.read_bytes())

    def assert_no_launch(self):
        time.sleep(NEGATIVE_WAIT)
        self.assertFalse(self.record.exists(), "the launcher was started")

    def test_install_shows_progress_and_finish_starts_the_launcher(self):
        run = self.start(screen.LARGE_EXE)
        self.keep(screen.grab_window("ready_live.png"), "phase_ready.png")
        run.click(screen.ACTION_BUTTON)

        # The first frames after the click may show the pressed button or a bar still at 0:
        # wait for the progress view with some fill. Whether the installation had ended is
        # looked at before each picture is taken: on a busy machine taking the picture lasts
        # long enough for the installation to end after the frame it shows.
        uninstaller = self.folder / "UninstallOrvelund.exe"

        def progress_picture():
            installed_before = uninstaller.exists()
            p = screen.grab_window("installing_live.png")
            if screen.installing_shown(p) and bar_fill_end(p) >= PROGRESS_BAR[0]:
                return p, installed_before
            return None

        found = harness.wait_for(progress_picture, timeout=30, interval=0.05,
                                 what="the progress view did not show with a filling bar")
        self.assertIsNotNone(found, "the progress view did not show with a filling bar")
        installing, installed_before = found
        self.assertFalse(installed_before, "installed before the first picture")
        self.keep(installing, "phase_installing.png")
        fill = bar_fill_end(installing)
        self.assertLess(fill, 700, "the bar is already full while installing")
        # The options are gone: no check box is drawn in the progress view.
        self.assertEqual(screen.checked_boxes(installing), [False, False, False])

        done = screen.wait_picture(screen.finished_shown, timeout=180, name="succeeded_live.png",
                                   what="the finish button did not show")
        self.assertIsNotNone(done, "the finish button did not show")
        self.keep(done, "phase_succeeded.png")
        self.assertGreater(bar_fill_end(done), 720)
        self.assertEqual(done.count(screen.ERROR_LINE, screen.is_error_red), 0)
        self.assert_large_payload_installed()
        self.assertTrue(harness.desktop_shortcut().exists())
        self.assertFalse(self.record.exists(), "the launcher started before the finish button")

        run.click(screen.ACTION_BUTTON)
        self.assertEqual(run.wait_exit(), 0)
        text = screen.file_text_after(self.record, timeout=30, what="the launcher was not started")
        self.assertIsNotNone(text, "the launcher was not started")
        working_folder, command_line = text.splitlines()[:2]
        self.assertEqual(working_folder.lower(), harness.win_path(self.folder).lower())
        self.assertTrue(command_line.strip().strip('"').lower().endswith("orvelundlauncher.exe"), command_line)

    def test_cleared_launch_check_box_makes_the_finish_button_only_close(self):
        run = self.start(harness.SETUP_EXE)
        run.click(((screen.CHECKBOX_BOXES[2][0] + screen.CHECKBOX_BOXES[2][2]) // 2,
                   (screen.CHECKBOX_BOXES[2][1] + screen.CHECKBOX_BOXES[2][3]) // 2))
        cleared = screen.wait_picture(lambda p: screen.checked_boxes(p) == [True, True, False], timeout=10,
                                      what="the launch check box did not clear")
        self.assertIsNotNone(cleared, "the launch check box did not clear")
        run.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120))
        self.assertEqual(harness.files_under(self.folder)["OrvelundLauncher.exe"],
                         (harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes())
        run.click(screen.ACTION_BUTTON)  # still "UŽBAIGTI IR PALEISTI"
        self.assertEqual(run.wait_exit(timeout=30), 0)
        self.assert_no_launch()

    def test_close_button_waits_for_the_installation_then_closes_without_launching(self):
        release = self.hold_installations(self.folder)
        run = self.start(screen.LARGE_EXE)
        run.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.installing_shown, timeout=30))
        run.click(screen.CLOSE_BUTTON)
        time.sleep(1)
        self.assertIsNone(run.proc.poll(), "the close button closed the window while it installed")
        release()
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=180,
                                                 what="the window did not stay until the end of the installation"),
                             "the window did not stay until the end of the installation")
        self.assertIsNone(run.proc.poll())
        self.assert_large_payload_installed()

        run.click(screen.CLOSE_BUTTON)
        self.assertEqual(run.wait_exit(timeout=30), 0)
        self.assert_no_launch()

    def test_failed_installation_shows_the_error_and_closes(self):
        self.folder = self.root / "taken"
        self.folder.write_bytes(b"not a folder")
        run = self.start(harness.SETUP_EXE)
        run.click(screen.ACTION_BUTTON)
        failed = screen.wait_picture(
            lambda p: screen.finished_shown(p) and p.count(screen.ERROR_LINE, screen.is_error_red) > 100,
            timeout=60, name="failed_live.png", what="no red error with the close button")
        self.assertIsNotNone(failed, "no red error with the close button")
        self.keep(failed, "phase_failed.png")
        # The bar stays at the folder step's 2 %.
        self.assertLess(bar_fill_end(failed), 80)
        run.click(screen.ACTION_BUTTON)  # "UŽDARYTI"
        self.assertEqual(run.wait_exit(timeout=30), 0)
        self.assertEqual(self.folder.read_bytes(), b"not a folder")
        self.assertIsNone(harness.reg_query())
        self.assert_no_launch()

    def test_closing_through_the_system_waits_for_the_worker(self):
        release = self.hold_installations(self.folder)
        run = self.start(screen.LARGE_EXE)
        # While the frame loop runs, the close button lights up under the pointer.
        screen.point_at(screen.CLOSE_BUTTON)
        self.assertIsNotNone(screen.wait_picture(lambda p: close_hovered(p), timeout=5))
        run.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.installing_shown, timeout=30))
        harness.press_key(run.window, "alt+F4")
        # The loop has ended: the button no longer reacts, while the installation goes on.
        # (Wine keeps the destroyed window's last picture on the X screen until the
        # process releases its swap chain, after the worker has been joined.)
        time.sleep(0.2)
        screen.point_at(screen.CLOSE_BUTTON)
        time.sleep(0.2)
        self.assertFalse(close_hovered(screen.grab_window("after_system_close.png")),
                         "the window still draws")
        time.sleep(1)
        self.assertIsNone(run.proc.poll(), "the process ended before its worker")
        release()
        self.assertEqual(run.wait_exit(timeout=180), 0)
        self.assertFalse(run.window_shown())
        self.assert_large_payload_installed()
        self.assertIsNotNone(harness.reg_query())
        self.assert_no_launch()

    def test_minimised_window_goes_on_until_the_end_and_closes_through_the_system(self):
        # Minimised, the window presents at once without the vertical sync, and the loop
        # pauses between its frames: the worker still finishes, and the loop still answers.
        run = self.start(screen.LARGE_EXE)
        run.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.installing_shown, timeout=30))
        run.click(screen.MINIMISE_BUTTON)
        self.assertTrue(harness.wait_for(lambda: harness.reg_query() is not None, timeout=180,
                                         what="the installation did not finish while the window was minimised"),
                        "the installation did not finish while the window was minimised")
        self.assert_large_payload_installed()
        self.assertIsNone(run.proc.poll())
        ask_to_close(run.window)
        self.assertEqual(run.wait_exit(timeout=60), 0)
        self.assert_no_launch()

    @unittest.skipUnless(shutil.which("prlimit"), "prlimit is not available")
    def test_allocation_failure_on_the_worker_shows_the_failed_phase(self):
        # Enough data memory for the window, but not for the 256 MiB buffer of the pack's
        # second entry: the worker's exception must end as a failed installation on the
        # screen, and the process must still close normally. (The window itself needs about
        # 200 to 250 MiB here with single-threaded llvmpipe, about 330 MiB with its threads.)
        exe = harness.BUILD / "tests" / "OrvelundSetupHugeEntry.exe"
        proc = subprocess.Popen(
            ["prlimit", "--data=%d" % (400 << 20), "wine", str(exe), "--dir", harness.win_path(self.folder),
             "--no-launch", "--no-shortcuts", "--no-registry"],
            env=harness.wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertIsNotNone(harness.wait_window(screen.WINDOW_TITLE, timeout=60))
        self.assertIsNotNone(screen.wait_picture(lambda p: screen.is_gold(p.pixel(510, 402)), timeout=30,
                                                 what="the ready phase was not drawn"),
                             "the ready phase was not drawn")
        screen.click_screen(screen.ORIGIN[0] + screen.ACTION_BUTTON[0], screen.ORIGIN[1] + screen.ACTION_BUTTON[1])
        # This pack carries no fonts: the texts are in the built-in font, one line higher.
        failed = screen.wait_picture(
            lambda p: screen.finished_shown(p) and p.count((48, 236, 732, 262), screen.is_error_red) > 100,
            timeout=60, name="failed_allocation_live.png", what="no red error with the close button")
        self.assertIsNotNone(failed, "no red error with the close button")
        self.keep(failed, "phase_failed_allocation.png")
        self.assertTrue((self.folder / "OrvelundLauncher.exe").is_file())
        self.assertFalse((self.folder / "UninstallOrvelund.exe").exists())
        screen.click_screen(screen.ORIGIN[0] + screen.ACTION_BUTTON[0], screen.ORIGIN[1] + screen.ACTION_BUTTON[1])
        self.assertEqual(proc.wait(timeout=60), 0)


if __name__ == "__main__":
    harness.main()
