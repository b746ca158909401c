"""The folder the installation uses, shown under the progress bar in every phase after the
start: where the folder rule put the game, and the folder of a failed installation."""
import os
import shutil

import harness
import setup_screen_support as screen

# The line's band in window pixels (card (34, 72) plus the line's place in the card), and
# its muted text colour (0.58, 0.65, 0.76).
FOLDER_LINE = (52, 356, 730, 378)
MUTED = (148, 166, 194)
# Where the longest (three-line) error text of a failed installation lies.
ERROR_ROOM = (48, 254, 732, 332)
# Where the phase pictures are kept; the folder named by ORVELUND_CAPTURES_DIR too.
KEEP_NAMES = ("folder_used_installing.png", "folder_used_succeeded.png", "folder_used_failed.png")


def is_muted_text(p):
    return screen.near(p, MUTED, 40)


def line_columns(picture):
    """The columns of the folder line's band that hold its text."""
    x0, y0, x1, y1 = FOLDER_LINE
    return [x for x in range(x0, x1)
            if any(is_muted_text(picture.pixel(x, y)) for y in range(y0, y1))]


class FolderUsed(screen.ScreenRunCase):
    scratch_prefix = "folder-used-"

    def keep(self, picture, name):
        shutil.copy(picture.path, screen.shot_path(name))
        extra = os.environ.get("ORVELUND_CAPTURES_DIR")
        if extra:
            os.makedirs(extra, exist_ok=True)
            shutil.copy(picture.path, os.path.join(extra, name))

    def assert_line_shown(self, picture, label):
        columns = line_columns(picture)
        self.assertGreater(len(columns), 150, label + ": no folder line")
        return columns

    def test_folder_chosen_by_the_rule_is_shown_while_installing_and_after(self):
        # A folder that holds somebody else's file: the game goes into a folder of its own
        # inside it, and that is the folder shown.
        typed = self.root / "Žaidimai"
        typed.mkdir()
        (typed / "kita.txt").write_text("kito žaidimo failas")
        self.run_ = screen.SetupRun(screen.LARGE_EXE, "--dir", harness.win_path(typed), "--no-launch")
        ready = screen.grab_window("folder_used_ready_live.png")
        self.assertLess(len(line_columns(ready)), 150, "a folder line before the start")
        self.run_.click(screen.ACTION_BUTTON)

        installing = screen.wait_picture(
            lambda p: screen.installing_shown(p) and len(line_columns(p)) > 150, timeout=30,
            name="folder_used_installing_live.png", what="no folder line while installing")
        self.assertIsNotNone(installing, "no folder line while installing")
        self.keep(installing, KEEP_NAMES[0])
        self.assertFalse((typed / "Orvelund" / "UninstallOrvelund.exe").exists(),
                         "installed before the picture")

        done = screen.wait_picture(screen.finished_shown, timeout=180, name="folder_used_succeeded_live.png",
                                   what="the finish button did not show")
        self.assertIsNotNone(done, "the finish button did not show")
        self.keep(done, KEEP_NAMES[1])
        # The same line, left where it was, ends inside the card.
        columns = self.assert_line_shown(done, "succeeded")
        self.assertEqual(columns, line_columns(installing))
        self.assertTrue((typed / "Orvelund" / "OrvelundLauncher.exe").is_file())
        self.assertEqual((typed / "kita.txt").read_text(), "kito žaidimo failas")
        self.run_.click(screen.ACTION_BUTTON)
        self.assertEqual(self.run_.wait_exit(timeout=30), 0)

    def test_failed_installation_shows_its_long_folder_cut_below_the_error(self):
        # A file where a folder of the path must go: the folder cannot be made. The path is
        # long enough for the error's three lines and for a cut in the middle of the line.
        blocker = self.root / "užimta"
        blocker.write_bytes(b"ne aplankas")
        folder = blocker / ("Labai ilgas aplanko pavadinimas " * 5).strip() / "Dar vienas lygis" / "Orvelund"
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--dir", harness.win_path(folder), "--no-launch")
        self.run_.click(screen.ACTION_BUTTON)
        failed = screen.wait_picture(
            lambda p: screen.finished_shown(p) and p.count(screen.ERROR_LINE, screen.is_error_red) > 100,
            timeout=60, name="folder_used_failed_live.png", what="no red error with the close button")
        self.assertIsNotNone(failed, "no red error with the close button")
        self.keep(failed, KEEP_NAMES[2])
        # The error takes its three lines; the folder line stays below them, whole, in
        # the card, and nothing red reaches it.
        third_error_line = (48, 306, 732, 330)
        self.assertGreater(failed.count(third_error_line, screen.is_error_red), 50, "the error is not three lines long")
        columns = self.assert_line_shown(failed, "failed")
        self.assertLess(max(columns), 729)
        self.assertGreater(max(columns), 650, "the cut line does not use the room")
        self.assertEqual(failed.count(FOLDER_LINE, screen.is_error_red), 0)
        self.run_.click(screen.ACTION_BUTTON)
        self.assertEqual(self.run_.wait_exit(timeout=30), 0)
        self.assertEqual(blocker.read_bytes(), b"ne aplankas")


if __name__ == "__main__":
    harness.main()
