"""Helpers of the setup-screen tests: pictures of the window, its fixed places, one run.

The setup window is borderless and centred on the 1920 x 1080 Xvfb screen at (570, 295);
the coordinates here are window coordinates unless a name says otherwise.
"""
import os
import shutil
import subprocess
import time
import unittest

import harness
import screen_grab

WINDOW_TITLE = "Orvelund Diegimo Programa"
PICKER_TITLE = "Pasirinkite Orvelund diegimo aplanką"
UNINSTALL_QUESTION = "Orvelund Šalinimas"  # the uninstaller's confirmation box
ORIGIN = (570, 295)
WIDTH, HEIGHT = 780, 490

LARGE_EXE = harness.BUILD / "tests" / "OrvelundSetupScreenLarge.exe"
LARGE_PACK = harness.BUILD / "tests" / "screen_large.pak"
NO_HERO_EXE = harness.BUILD / "tests" / "OrvelundSetupScreenNoHero.exe"
SHOTS = harness.BUILD / "screen-shots" / os.environ.get("ORVELUND_TEST_NAME", "")

# Centres of the fixed controls.
CLOSE_BUTTON = (736 + 16, 8 + 14)
MINIMISE_BUTTON = (698 + 16, 8 + 14)
ACTION_BUTTON = (504 + 105, 396 + 22)
# The flow layout with the pack's fonts and the theme's spacing puts the folder field,
# "Naršyti..." and the three check boxes here (from a capture of the ready phase).
FOLDER_FIELD = (48, 201, 607, 231)  # x0, y0, x1, y1 (exclusive)
BROWSE_BUTTON = (673, 216)
CHECKBOX_BOXES = [(48, 250, 81, 283), (48, 291, 81, 324), (48, 332, 81, 365)]
ERROR_LINE = (48, 258, 732, 284)
# The column of the check boxes (25 x 120 pixels) and the card's colour around them.
CHECK_BOX_COLUMN = (52, 250, 77, 370)
CARD_BACKGROUND = (15, 18, 28)


class Picture:
    """An RGBA picture: a PNG file decoded by ImageMagick, or a grab of the screen (its
    pixels as read, kept as the PNG file `path`)."""

    def __init__(self, path, size=None, data=None):
        self.path = path
        if data is not None:
            self.width, self.height = size
            self.data = data
            return
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True,
                              capture_output=True, text=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        self.data = subprocess.run(["convert", str(path), "-depth", "8", "rgba:-"], check=True,
                                   capture_output=True).stdout

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return tuple(self.data[i:i + 3])

    def pixels(self, box):
        x0, y0, x1, y1 = box
        return [self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]

    def count(self, box, predicate):
        return sum(1 for p in self.pixels(box) if predicate(p))


def near(actual, expected, tolerance=6):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


def is_gold(p):
    """The action button's gold (0.86, 0.65, 0.22), plain or hovered."""
    return near(p, (219, 166, 56), 12) or near(p, (245, 191, 77), 12)


def is_check_mark(p):
    return near(p, (250, 204, 64), 30)


def is_error_red(p):
    return p[0] > 170 and p[1] < 130 and p[2] < 130


def is_bright_text(p):
    return min(p) > 150


def checked_boxes(picture):
    return [picture.count(box, is_check_mark) > 20 for box in CHECKBOX_BOXES]


def park_pointer():
    """Moves the pointer off the window, so that no control is drawn hovered."""
    harness.xdotool("mousemove", 0, 0)
    time.sleep(0.1)


def point_at(at):
    """Moves the pointer to a window position without clicking."""
    harness.xdotool("mousemove", ORIGIN[0] + at[0], ORIGIN[1] + at[1])


def click_screen(x, y):
    """Clicks at screen coordinates. (A synchronous pointer move waits for a motion event,
    which never comes when the pointer is already there; a short pause lets the window
    draw a frame with the control hovered instead.)"""
    harness.xdotool("mousemove", x, y)
    time.sleep(0.15)
    harness.xdotool("click", 1)


def shot_path(name):
    SHOTS.mkdir(parents=True, exist_ok=True)
    return SHOTS / name


def capture(exe, *args, name="capture.png"):
    """Runs the installer in capture mode; returns the decoded picture."""
    path = shot_path(name)
    if path.exists():
        path.unlink()
    park_pointer()
    code, out = harness.run(exe, "--capture-out", harness.win_path(path), *args, timeout=120)
    assert code == 0, out
    assert path.exists(), "no capture written: " + out
    return Picture(path)


def grab_window(name="grab.png"):
    """A screenshot of the window's part of the Xvfb screen."""
    path = shot_path(name)
    data = screen_grab.grab_rgba(ORIGIN[0], ORIGIN[1], WIDTH, HEIGHT)
    screen_grab.write_png(path, WIDTH, HEIGHT, data)
    return Picture(path, (WIDTH, HEIGHT), data)


def wait_picture(predicate, timeout=60.0, name="grab.png", what=None, found=None):
    """Grabs the window until predicate(picture) holds and returns that picture; the test
    fails, naming the last picture grabbed (kept as `name`), when it never does."""
    return harness.wait_for(lambda: (lambda p: p if predicate(p) else None)(grab_window(name)),
                            timeout=timeout, interval=0.05,
                            what=what or "a picture of the window where %s" % harness.describe(predicate),
                            found=found or (lambda: "the last picture " + str(shot_path(name))))


def installing_shown(p):
    # The disabled "DIEGIAMA..." button is no longer gold.
    return not is_gold(p.pixel(510, 402)) and p.count(ERROR_LINE, is_error_red) == 0


def ready_block_gone(p):
    # The ready view's three check boxes (with either font) cover a third or more of this
    # column; every later view leaves nearly all of it card.
    return p.count(CHECK_BOX_COLUMN, lambda c: near(c, CARD_BACKGROUND, 8)) > 2200


def finished_shown(p):
    # The ready view's action button is gold as well: a picture taken before the window took
    # the click must not count as the end.
    return is_gold(p.pixel(510, 402)) and is_gold(p.pixel(708, 434)) and ready_block_gone(p)


def put_at_origin(window):
    """Moves the window to the screen's centre, as a user would, when the window manager has
    mapped it elsewhere. The installer creates it centred (the window tests check where it
    shows); now and then, on a loaded machine, openbox places a new window at (0, 0) in
    spite of the position Wine gives it, and every picture and click here is at the centre."""
    at = harness.window_geometry(window)[:2]
    if at == ORIGIN:
        return
    print("the window manager mapped the setup window at %s: moved to %s" % (at, ORIGIN),
          flush=True)
    harness.xdotool("windowmove", window, *ORIGIN)
    harness.wait_for(lambda: harness.window_geometry(window)[:2] == ORIGIN, timeout=30,
                     what="the setup window moved to %s" % (ORIGIN,),
                     found=lambda: "the window at %s" % (harness.window_geometry(window),))


class SetupRun:
    """One interactive run of an installer, with its window on the Xvfb screen."""

    def __init__(self, exe, *args, env=None):
        self.proc = harness.start(exe, *args, env=env)
        try:
            self.window = harness.wait_window(
                WINDOW_TITLE, timeout=60, found=lambda: "%s; the installer %s; %s" % (
                    harness.visible_window_titles(), self.state(), harness.describe_programs()))
            put_at_origin(self.window)
            # The first frames need the font atlas and pictures: wait for the card's title
            # (shaders compiled again, no cache: on a machine with every processor busy that
            # took up to half a minute).
            shot = "first_frames.png"

            def seen():
                try:
                    at = harness.window_geometry(self.window)
                except (KeyError, ValueError):
                    at = "unknown (the window is gone)"
                hints = subprocess.run(["xprop", "-id", str(self.window), "WM_NORMAL_HINTS"],
                                       capture_output=True, text=True).stdout
                tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                                      text=True).stdout
                print("the window's hints:", hints, "the screen's windows:", tree, flush=True)
                return "the last picture %s; the window at %s; the installer %s" % (
                    shot_path(shot), at, self.state())

            wait_picture(card_title_shown, timeout=60, name=shot,
                         what="the setup screen drawn (its card's title)", found=seen)
        except AssertionError:
            self.kill()
            raise

    def state(self):
        """Whether the installer runs, or how it ended, for a failure."""
        return "runs" if self.proc.poll() is None else "ended with %s" % self.proc.returncode

    def click(self, at):
        click_screen(ORIGIN[0] + at[0], ORIGIN[1] + at[1])

    def window_shown(self):
        return bool(harness.find_windows(WINDOW_TITLE))

    def wait_exit(self, timeout=120):
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        self.close_output()
        return self.proc.returncode

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.close_output()

    def close_output(self):
        if self.proc.stdout is not None and not self.proc.stdout.closed:
            self.proc.stdout.close()


def wait_field_settled(name, timeout=30):
    """The window's picture once its folder field looks the same in three grabs in a row a
    fifth of a second apart (while typed characters are still being taken, each grab shows
    more of them; the caret blinks about once a second). Kept as `name`."""
    seen = []

    def settled():
        picture = grab_window(name)
        seen.append(picture.pixels(FOLDER_FIELD))
        del seen[:-3]
        return picture if len(seen) == 3 and seen[0] == seen[1] == seen[2] else None

    return harness.wait_for(settled, timeout=timeout, interval=0.2,
                            what="the folder field to show every typed character",
                            found=lambda: "the last picture " + str(shot_path(name)))


def install_by_typing(folder, *args, shots="typed"):
    """Installs through the window of the tests' installer, `folder` (a Unix path) typed into
    the folder field, and closes it once finished. Returns what went wrong, or None (a wait
    that runs out fails the test at once)."""
    run = SetupRun(harness.SETUP_EXE, "--no-launch", *args)
    try:
        run.click(((FOLDER_FIELD[0] + FOLDER_FIELD[2]) // 2,
                   (FOLDER_FIELD[1] + FOLDER_FIELD[3]) // 2))
        harness.xdotool("key", "--clearmodifiers", "ctrl+a", "BackSpace")
        harness.xdotool("type", "--delay", 20, harness.win_path(folder))
        # The window takes the typed characters a few per frame (the click below comes after
        # them in its queue): the picture of the field once it has caught up.
        wait_field_settled(f"{shots}_folder.png")
        run.click(ACTION_BUTTON)
        harness.wait_for(lambda: harness.reg_query() is not None, timeout=120,
                         what="the installed-programs record")
        wait_picture(finished_shown, timeout=60, name=f"{shots}_done.png",
                     what="the window showing the finished installation")
        run.click(ACTION_BUTTON)
        code = run.wait_exit(timeout=30)
        return None if code == 0 else f"the window ended with {code}"
    finally:
        run.kill()


def file_text_after(path, timeout, what=None):
    """The file's text once it exists; the test fails when it is not written within timeout."""
    harness.wait_for(lambda: path.exists() and path.stat().st_size > 0, timeout=timeout,
                     what=what or f"{path} to be written")
    time.sleep(0.1)
    return path.read_text(encoding="utf-8")


def pack_file_sizes(pack):
    """{name: raw size} of a pack's entries, from the pack tool's listing."""
    out = subprocess.run([str(harness.HOST_TOOLS / "orvelund-pack"), "list", str(pack)],
                         check=True, capture_output=True, text=True).stdout
    files = {}
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0].isdigit() and not parts[2].endswith(" entries"):
            files[parts[2]] = int(parts[0])
    return files


def large_pack_files():
    """{name: size} of the large payload."""
    return pack_file_sizes(LARGE_PACK)


def wait_failed_phase(name):
    """The window's picture once it shows a failed installation (a red error line and the
    close button), or None."""
    return wait_picture(lambda p: finished_shown(p) and p.count(ERROR_LINE, is_error_red) > 100,
                        timeout=60, name=name)


class ScreenRunCase(unittest.TestCase):
    """A test with one setup-window run at a time (`run_`, killed at the end), a scratch
    folder of its own (`root`, removed at the end) and clean user state around it."""
    scratch_prefix = "screen-"

    def setUp(self):
        harness.clean_user_state()
        self.root = harness.scratch(self.scratch_prefix + self._testMethodName)
        self.run_ = None

    def install_until_failed(self, exe, *args, keep_as):
        """Starts an installation in the window, waits for its failed phase, keeps that
        picture under `keep_as` and closes the window ("UŽDARYTI", exit code 0)."""
        self.run_ = SetupRun(exe, *args)
        self.run_.click(ACTION_BUTTON)
        failed = wait_failed_phase("failed_live.png")
        self.assertIsNotNone(failed, "no red error with the close button")
        shutil.copy(failed.path, shot_path(keep_as))
        self.run_.click(ACTION_BUTTON)
        self.assertEqual(self.run_.wait_exit(timeout=30), 0)
        return failed

    def hold_installations(self, folder):
        """Holds the one-installation rule with an uninstaller whose question stays open, so
        that the window's installation into `folder` waits, its worker running, until the
        returned release ends that uninstaller: a click, a close or a reader's press then
        lands during the installation however fast the disk writes. (The question lies under
        the setup window, out of the keys' reach: the release kills the uninstaller, and the
        system lets go of its lock.)"""
        uninstall = harness.start(harness.SETUP_EXE, "--uninstall")
        self.addCleanup(lambda: uninstall.poll() is None and (uninstall.kill(), uninstall.wait()))
        self.assertIsNotNone(harness.wait_window(UNINSTALL_QUESTION, timeout=60,
                                                 what="no uninstall question"),
                             "no uninstall question")

        def release():
            self.assertFalse(folder.exists(), "the installation did not wait")
            uninstall.kill()
            uninstall.wait(timeout=60)

        return release

    def tearDown(self):
        if self.run_ is not None:
            self.run_.kill()
        harness.clean_user_state()
        shutil.rmtree(self.root, ignore_errors=True)


# The focus frame of each item in the Tab order.
FOCUS_GOLD = (212, 168, 74)  # the focus frame (0.83, 0.66, 0.29)

# For each item in the Tab order, a strip just outside one of its edges where its focus
# frame (2 pixels wide, 3 to 5 pixels outside the item) runs: above the folder field,
# "Naršyti..." and the action button, left of the check boxes (which stand close together).
FIELD_FRAME = (300, FOLDER_FIELD[1] - 7, 301, FOLDER_FIELD[1])
BROWSE_FRAME = (BROWSE_BUTTON[0], FOLDER_FIELD[1] - 7, BROWSE_BUTTON[0] + 1,
                FOLDER_FIELD[1])
CHECKBOX_FRAMES = [(box[0] - 7, (box[1] + box[3]) // 2, box[0], (box[1] + box[3]) // 2 + 1)
                   for box in CHECKBOX_BOXES]
ACTION_FRAME = (609, 396 - 7, 610, 396)
FRAMES = [FIELD_FRAME, BROWSE_FRAME] + CHECKBOX_FRAMES + [ACTION_FRAME]


def is_focus_gold(p):
    return near(p, FOCUS_GOLD, 24)


def framed(picture):
    """Which of the Tab order's items show the focus frame."""
    return [picture.count(strip, is_focus_gold) > 0 for strip in FRAMES]


def card_title_shown(picture):
    """The card's gold title, as the setup window's own test for being drawn on top."""
    return picture.count((48, 90, 340, 115), lambda q: near(q, (242, 204, 92), 20)) > 50
