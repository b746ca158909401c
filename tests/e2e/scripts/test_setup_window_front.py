"""A second start brings the open setup window to the front: over another program's window
that has the focus, out of the taskbar when minimised, and never a capture run's window."""
import shutil
import time

import harness
import setup_screen_support as screen

PROBE = harness.BUILD / "tests" / "window_probe.exe"
SETUP_CLASS = "OrvelundSetupClass"

# The area of the setup window that another program's window covers.
COVER_AT, COVER_SIZE = (500, 250), (900, 600)


def probe(*args):
    code, out = harness.run(PROBE, *args, timeout=60)
    assert code == 0, out
    return [line.split("\t") for line in out.splitlines() if line]


def foreground_class():
    """The window class of the foreground window, as the window system sees it."""
    lines = probe("foreground")
    return lines[0][0] if lines else None


def setup_windows():
    """[class, "visible" or "hidden", ("minimised")] of each window with the setup title."""
    return probe("list", screen.WINDOW_TITLE)


class FrontOnSecondStart(screen.ScreenRunCase):
    scratch_prefix = "window-front-"
    def setUp(self):
        super().setUp()
        self.procs = []
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--dir", harness.win_path(self.root / "Orvelund"),
                                    "--no-launch")

    def tearDown(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
            proc.stdout.close()
        super().tearDown()

    def start(self, *args, exe=harness.SETUP_EXE):
        proc = harness.start(exe, *args)
        self.procs.append(proc)
        return proc

    def cover_with_another_program(self):
        """Wine's Notepad over the setup window, with the keyboard focus."""
        if not hasattr(self, "cover"):
            self.start(exe="notepad")
            self.cover = harness.wait_window(".*Notepad.*", timeout=60)
            self.assertIsNotNone(self.cover, "no Notepad window")
            harness.xdotool("windowmove", self.cover, *COVER_AT)
            harness.xdotool("windowsize", self.cover, *COVER_SIZE)
        # A click into it activates it, as a user's would (outside the setup window's place).
        harness.click(COVER_AT[0] + COVER_SIZE[0] - 20, COVER_AT[1] + COVER_SIZE[1] - 20)
        harness.xdotool("windowraise", self.cover)
        harness.xdotool("windowfocus", "--sync", self.cover)
        self.assertIsNotNone(screen.wait_picture(lambda p: not screen.card_title_shown(p), timeout=10,
                                                 what="the setup window was not covered"),
                             "the setup window was not covered")
        self.assertTrue(harness.wait_for(lambda: foreground_class() != SETUP_CLASS, timeout=10,
                                         what="the setup window stayed in the foreground"),
                        "the setup window stayed in the foreground")

    def second_start_brings_the_window_to_the_front(self, picture_name):
        second = self.start()
        self.assertEqual(second.wait(timeout=60), 0)
        front = screen.wait_picture(screen.card_title_shown, timeout=10, name=picture_name + "_live.png",
                                    what="the open window was not brought to the front")
        self.assertIsNotNone(front, "the open window was not brought to the front")
        shutil.copy(front.path, screen.shot_path(picture_name + ".png"))
        self.assertEqual(len(harness.find_windows(screen.WINDOW_TITLE)), 1)
        self.assertIsNone(self.run_.proc.poll())

    def assert_window_in_the_foreground(self):
        self.assertTrue(harness.wait_for(lambda: foreground_class() == SETUP_CLASS, timeout=10,
                                         what="the setup window in the foreground",
                                         found=lambda: "a %s" % foreground_class()),
                        "the foreground window is a %s" % foreground_class())

    def test_over_another_programs_focused_window(self):
        self.cover_with_another_program()
        self.second_start_brings_the_window_to_the_front("front_over_another_program")
        self.assert_window_in_the_foreground()

    def test_minimised_window_is_restored(self):
        self.run_.click(screen.MINIMISE_BUTTON)
        self.assertTrue(harness.wait_for(lambda: setup_windows() == [[SETUP_CLASS, "visible", "minimised"]],
                                         timeout=10, what="the window was not minimised"), "the window was not minimised")
        self.cover_with_another_program()
        self.second_start_brings_the_window_to_the_front("front_restored")
        self.assertEqual(setup_windows(), [[SETUP_CLASS, "visible"]])
        self.assert_window_in_the_foreground()

    def test_capture_run_beside_the_window_is_passed_over(self):
        # A capture run's window exists for a second or so, never shown. Second starts made
        # while one is there still bring the open window to the front. Each round starts a
        # few capture runs a moment apart and a second start once the first capture window
        # is there; a round counts only when a capture window was still there after the
        # second start had ended (the capture runs may all end before it looks).
        counted = 0
        hidden = lambda: any(w[1] == "hidden" for w in setup_windows())
        for round_ in range(8):
            self.cover_with_another_program()
            shots = [screen.shot_path("capture_beside_%d_%d.png" % (round_, i)) for i in range(3)]
            captures = []
            for shot in shots:
                if shot.exists():
                    shot.unlink()
                captures.append(self.start("--capture-out", harness.win_path(shot)))
                if len(captures) == 1:
                    self.assertTrue(harness.wait_for(hidden, timeout=60, interval=0.02,
                                                     what="no capture window"), "no capture window")
                    second = self.start()
                else:
                    time.sleep(0.3)
            self.assertEqual(second.wait(timeout=60), 0)
            if hidden():
                counted += 1
            front = screen.wait_picture(screen.card_title_shown, timeout=10, name="front_beside_capture_live.png",
                                        what="round %d: the open window was not brought to the front" % round_)
            self.assertIsNotNone(front, "round %d: the open window was not brought to the front" % round_)
            # One visible setup window: the capture runs' never show (X may report the raised
            # window a moment after its picture is there).
            visible = harness.wait_for(lambda: harness.find_windows(screen.WINDOW_TITLE), timeout=5)
            self.assertEqual(len(visible or []), 1)
            self.assert_window_in_the_foreground()
            for capture, shot in zip(captures, shots):
                self.assertEqual(capture.wait(timeout=120), 0)
                self.assertTrue(shot.exists(), "a capture run wrote no picture")
            if counted >= 2:
                break
        self.assertGreater(counted, 0, "no second start overlapped a capture run")

if __name__ == "__main__":
    harness.main()
