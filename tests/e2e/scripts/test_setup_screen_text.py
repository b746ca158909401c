"""Long texts on the setup screen: an error naming a long folder wraps inside the card,
long server addresses stop before the action button."""
import shutil
import unittest

import harness
import setup_screen_support as screen
from setup_screen_support import near

LONG_ADDRESSES_EXE = harness.BUILD / "tests" / "OrvelundSetupScreenLongAddresses.exe"
CARD_CONTENT_RIGHT = 732   # the card (34 + 712) less its padding of 14
CARD_BORDER_X = 745
FOOTER_SEPARATOR_Y = 390
ERROR_TOP = screen.ERROR_LINE[1]


def red_rows(picture, x0, x1, y0, y1):
    return [y for y in range(y0, y1) if any(screen.is_error_red(picture.pixel(x, y)) for x in range(x0, x1))]


def line_count(rows):
    """How many separate bands of rows (text lines) there are."""
    return sum(1 for i, y in enumerate(rows) if i == 0 or y - rows[i - 1] > 2)


class LongError(screen.ScreenRunCase):
    scratch_prefix = "screen-text-"

    def failed_picture(self, folder, name):
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--dir", harness.win_path(folder), "--no-launch")
        self.run_.click(screen.ACTION_BUTTON)
        failed = screen.wait_picture(
            lambda p: screen.finished_shown(p) and p.count(screen.ERROR_LINE, screen.is_error_red) > 100,
            timeout=60, name=name + "_live.png", what="no red error with the close button")
        self.assertIsNotNone(failed, "no red error with the close button")
        shutil.copy(failed.path, screen.shot_path(name + ".png"))
        return failed

    def assert_inside_the_card(self, picture):
        # Nothing red between the content edge and the card's border, nor below the error
        # down to the footer.
        self.assertEqual(red_rows(picture, CARD_CONTENT_RIGHT + 1, CARD_BORDER_X, 240, FOOTER_SEPARATOR_Y), [])
        for y in range(240, FOOTER_SEPARATOR_Y, 7):
            self.assertFalse(screen.is_error_red(picture.pixel(CARD_BORDER_X + 5, y)), y)
        self.assertTrue(screen.finished_shown(picture))

    def test_an_error_with_a_long_folder_wraps_inside_the_card(self):
        taken = self.root / "užimtas failas"
        taken.write_bytes(b"not a folder")
        folder = taken / "Labai ilgas aplanko pavadinimas" / "Žaidimai ir programos" / "Orvelund"
        picture = self.failed_picture(folder, "error_wrapped")
        rows = red_rows(picture, 48, CARD_CONTENT_RIGHT + 1, ERROR_TOP - 4, FOOTER_SEPARATOR_Y)
        self.assertIn(line_count(rows), (2, 3), rows)
        self.assert_inside_the_card(picture)
        # The first line reaches towards the content edge: the text wraps there, not earlier.
        first_line = [y for y in rows if y < rows[0] + 18]
        self.assertTrue(red_rows(picture, CARD_CONTENT_RIGHT - 120, CARD_CONTENT_RIGHT + 1,
                                 first_line[0], first_line[-1] + 1))

    def test_an_error_too_long_for_three_lines_is_cut(self):
        taken = self.root / "taken"
        taken.write_bytes(b"not a folder")
        folder = taken
        for i in range(8):
            folder = folder / ("Labai ilgas aplanko pavadinimas numeris %d" % i)
        picture = self.failed_picture(folder / "Orvelund", "error_cut")
        rows = red_rows(picture, 48, CARD_CONTENT_RIGHT + 1, ERROR_TOP - 4, FOOTER_SEPARATOR_Y)
        self.assertEqual(line_count(rows), 3, rows)
        self.assert_inside_the_card(picture)


class LongAddresses(unittest.TestCase):
    def test_footer_stops_before_the_action_button(self):
        picture = screen.capture(LONG_ADDRESSES_EXE, name="footer_long_addresses.png")
        footer_text = lambda q: near(q, (148, 166, 194), 40) and q[2] > q[0] + 20  # (0.58, 0.65, 0.76)
        # The footer's row runs up to the last few pixels before the button, not under it.
        self.assertGreater(picture.count((440, 400, 494, 426), footer_text), 20)
        self.assertEqual(picture.count((495, 400, 504, 426), footer_text), 0)
        x0, y0, w, h = 504, 396, 210, 44
        for x, y in [(x0 + 6, y0 + 5), (x0 + w - 6, y0 + h - 5), (x0 + 8, y0 + h // 2)]:
            self.assertTrue(screen.is_gold(picture.pixel(x, y)), (x, y, picture.pixel(x, y)))
        self.assertEqual(picture.count((x0 + w + 2, 400, CARD_BORDER_X - 1, 426), footer_text), 0)
        # The rest of the screen is the product's own.
        product = screen.capture(harness.SETUP_EXE, name="footer_product.png")
        differing = [(x, y) for y in range(0, 490, 3) for x in range(0, 780, 3)
                     if not (40 <= x < 500 and 398 <= y < 430) and picture.pixel(x, y) != product.pixel(x, y)]
        self.assertEqual(differing, [])


if __name__ == "__main__":
    harness.main()
