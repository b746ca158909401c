"""The setup window under Wine and Xvfb: capture mode, position, dragging, closing from the
system, and a run without Direct3D."""
import ctypes
import ctypes.util
import os
import re
import statistics
import subprocess
import time
import unittest

import harness
from window_close import ask_to_close
import setup_screen_support as screen
from window_pictures import differing_pixels, png_size

TITLE = "Orvelund Diegimo Programa"


def drag(x0, y0, x1, y1):
    harness.xdotool("mousemove", "--sync", x0, y0)
    time.sleep(0.3)
    harness.xdotool("mousedown", 1)
    time.sleep(0.3)
    for i in range(1, 6):
        harness.xdotool("mousemove", x0 + (x1 - x0) * i // 5, y0 + (y1 - y0) * i // 5)
        time.sleep(0.1)
    time.sleep(0.3)
    harness.xdotool("mouseup", 1)
    time.sleep(0.5)


class CaptureMode(unittest.TestCase):
    def test_four_frames_one_picture_no_input(self):
        out = harness.scratch("window-capture") / "deeper" / "setup.png"
        # Wine's Direct3D traces name every presentation.
        code, output = harness.run(harness.SETUP_EXE, "--capture-out", harness.win_path(out),
                                   env={"WINEDEBUG": "-all,trace+dxgi"}, timeout=120)
        self.assertEqual(code, 0)
        presents = re.findall(r"d3d11_swapchain_Present .*sync_interval 1, flags 0", output)
        self.assertEqual(len(presents), 4)
        self.assertEqual(png_size(out), (780, 490))
        self.assertEqual([p.name for p in out.parent.iterdir()], ["setup.png"])
        self.assertEqual(harness.find_windows(TITLE), [])

    def test_picture_is_drawn_and_the_same_every_run(self):
        folder = harness.scratch("window-capture-twice")
        pictures = []
        for name in ("one.png", "two.png"):
            code, _ = harness.run(harness.SETUP_EXE, "--capture-out",
                                  harness.win_path(folder / name), timeout=120)
            self.assertEqual(code, 0)
            pictures.append(folder / name)
        self.assertEqual(differing_pixels(*pictures), 0)
        # Not an empty (black) buffer.
        self.assertGreater(differing_pixels(pictures[0], "xc:black[780x490]"), 100000)

    @unittest.skipUnless(os.environ.get("ORVELUND_MEASURE"), "timing runs on request only")
    def test_wall_time(self):
        folder = harness.scratch("window-capture-timing")
        times = []
        for i in range(5):
            start = time.monotonic()
            code, _ = harness.run(harness.SETUP_EXE, "--capture-out",
                                  harness.win_path(folder / ("%d.png" % i)), timeout=120)
            times.append(time.monotonic() - start)
            self.assertEqual(code, 0)
        print("capture wall times:", ["%.2f" % t for t in times],
              "median %.2f s" % statistics.median(times))


class InteractiveWindow(unittest.TestCase):
    def setUp(self):
        # Under Wine on Xvfb the window very rarely never maps (seen once in a few dozen
        # runs, not reproduced in isolation). That start is reported with the program's
        # output and tried once more, so that this test keeps judging the window itself.
        for attempt in range(2):
            self.proc = harness.start(harness.SETUP_EXE)
            self.window = harness.wait_window(TITLE, timeout=60)
            if self.window is not None:
                break
            self.proc.kill()
            output, _ = self.proc.communicate(timeout=30)
            print("the setup window did not appear (attempt %d); its output:\n%s"
                  % (attempt + 1, output.decode("utf-8", "replace")[-4000:]))
        self.assertIsNotNone(self.window, "the setup window did not appear")
        time.sleep(1.0)

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)
        self.proc.stdout.close()

    def test_centred_draggable_by_its_band_and_closed_by_the_system(self):
        self.assertEqual(harness.window_geometry(self.window), (570, 295, 780, 490))

        # A press in the card (client 130, 105) does not move the window.
        drag(700, 400, 800, 450)
        self.assertEqual(harness.window_geometry(self.window)[:2], (570, 295))
        # The caption band (client 10, 10) moves it.
        drag(580, 305, 680, 355)
        self.assertEqual(harness.window_geometry(self.window)[:2], (670, 345))

        ask_to_close(self.window)
        self.assertEqual(self.proc.wait(timeout=60), 0)
        self.assertEqual(harness.find_windows(TITLE), [])


class ScreenSampler:
    """Reads single pixels of the X screen directly (about a millisecond each)."""

    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.c_void_p
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x = x
        self.display = x.XOpenDisplay(None)
        self.root = x.XDefaultRootWindow(self.display)

    def pixel(self, sx, sy):
        image = self.x.XGetImage(self.display, self.root, sx, sy, 1, 1, 0xFFFFFF, 2)  # ZPixmap
        value = self.x.XGetPixel(image, 0, 0)
        return (value >> 16) & 255, (value >> 8) & 255, value & 255

    def close(self):
        self.x.XCloseDisplay(self.display)


CLEAR_COLOUR = (8, 10, 18)  # (0.03, 0.04, 0.07), the window class's background brush


class FirstPicture(unittest.TestCase):
    """The window is shown right after its first frame has been presented, over a
    background brush in the clear colour, so that it never stands empty and black while
    the device, the fonts and the pictures are made (0.3 to 0.8 s)."""

    def test_shown_after_the_first_presentation(self):
        log = harness.scratch("window-first-picture") / "trace.txt"
        with open(log, "wb") as out:
            proc = subprocess.Popen(["wine", str(harness.SETUP_EXE)], stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=subprocess.STDOUT,
                                    env=harness.wine_env({"WINEDEBUG": "-all,trace+dxgi,+win"}))
            try:
                window = harness.wait_window(TITLE, timeout=60,
                                             what="the setup window did not appear")
                self.assertIsNotNone(window, "the setup window did not appear")
                ask_to_close(window)
                self.assertEqual(proc.wait(timeout=60), 0)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait(timeout=30)
        lines = log.read_text(errors="replace").splitlines()
        presents = [i for i, line in enumerate(lines) if "d3d11_swapchain_Present" in line]
        shows = [i for i, line in enumerate(lines)
                 if "show_window" in line and "cmd=" in line and "cmd=0," not in line]
        self.assertTrue(presents and shows, "no presentation or no show in the trace")
        self.assertLess(presents[0], shows[0], "the window was shown before its first frame")

    def test_from_its_mapping_on_the_window_shows_the_brush_then_its_screen(self):
        # Wine maps the X window at once and puts the Direct3D frames on it a few frames
        # later; until then the brush's colour shows (after the X server's first black
        # for as long as Wine takes to answer the exposure).
        sampler = ScreenSampler()
        proc = harness.start(harness.SETUP_EXE)
        try:
            deadline = time.monotonic() + 60
            while not harness.find_windows(TITLE):
                self.assertLess(time.monotonic(), deadline, "the setup window did not appear")
                self.assertIsNone(proc.poll(), "the installer ended")
                time.sleep(0.002)
            mapped = time.monotonic()
            samples = []
            # Until the screen has shown for a while (on a busy machine its first frame may
            # come seconds after the mapping), at most 60 s.
            gold_since = None
            while time.monotonic() - mapped < 60.0:
                now = time.monotonic() - mapped
                p = sampler.pixel(screen.ORIGIN[0] + 510, screen.ORIGIN[1] + 401)
                samples.append((now, p))
                if screen.is_gold(p):
                    gold_since = now if gold_since is None else gold_since
                    if now - gold_since > 0.5:
                        break
                else:
                    gold_since = None
            first = screen.grab_window("first_map.png")
        finally:
            sampler.close()
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=30)
            proc.stdout.close()
        runs = []
        for t, p in samples:
            kind = ("gold" if screen.is_gold(p) else "brush" if screen.near(p, CLEAR_COLOUR, 3)
                    else "black" if max(p) < 3 else repr(p))
            if not runs or runs[-1][1] != kind:
                runs.append((round(t * 1000), kind))
        kinds = [kind for _, kind in runs]
        # Before the screen, the X server's black at most for as long as Wine takes to answer
        # the exposure, and the brush. With a window manager the request to paint that
        # follows the mapping may come after the first frame has reached the screen: the
        # brush then shows once more, until the next frame, and never stays.
        first_gold = kinds.index("gold") if "gold" in kinds else len(kinds)
        self.assertIn(kinds[:first_gold], [["brush"], ["black", "brush"], ["black"]], runs)
        self.assertIn(kinds[first_gold:], [["gold"], ["gold", "brush", "gold"]], runs)
        if len(kinds) - first_gold == 3:
            self.assertLess(runs[first_gold + 2][0] - runs[first_gold + 1][0], 100,
                            "the brush stayed over the screen")
        print("after mapping (ms, colour of the action button):", runs)
        self.assertTrue(screen.is_gold(first.pixel(510, 401)))


class NoGraphics(unittest.TestCase):
    def test_message_box_and_exit_code_3(self):
        out = harness.scratch("window-no-graphics") / "never.png"
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        proc = harness.start(harness.SETUP_EXE, "--capture-out", harness.win_path(out),
                             env={"WINEDLLOVERRIDES": (overrides + ";" if overrides else "")
                                  + "d3d11=d"})
        try:
            box = harness.wait_window("Orvelund", timeout=60, what="no message box")
            self.assertIsNotNone(box, "no message box")
            self.assertIsNone(proc.poll(), "the process must wait for the box")
            self.assertEqual(harness.find_windows(TITLE), [], "the empty window stays")
            harness.press_key(box, "Return")
            self.assertEqual(proc.wait(timeout=60), 3)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=30)
            proc.stdout.close()
        self.assertFalse(out.exists())


if __name__ == "__main__":
    harness.main()
