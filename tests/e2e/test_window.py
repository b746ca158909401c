"""The setup window under Wine and Xvfb: capture mode, position, dragging, closing from the
system, and a run without Direct3D."""
import ctypes
import ctypes.util
import os
import re
import statistics
import time
import unittest

import harness
from window_pictures import differing_pixels, png_size

TITLE = "Orvelund Diegimo Programa"


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def ask_to_close(window):
    """Asks an X window to close the way a window manager or taskbar does (WM_DELETE_WINDOW)."""
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(None)
    event = _XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x.XSendEvent(display, int(window), 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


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


class NoGraphics(unittest.TestCase):
    def test_message_box_and_exit_code_3(self):
        out = harness.scratch("window-no-graphics") / "never.png"
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        proc = harness.start(harness.SETUP_EXE, "--capture-out", harness.win_path(out),
                             env={"WINEDLLOVERRIDES": (overrides + ";" if overrides else "")
                                  + "d3d11=d"})
        try:
            box = harness.wait_window("Orvelund", timeout=60)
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
