"""Captures of the setup screen's ready phase, probed at its fixed places."""
import unittest

import harness
import setup_screen_support as screen
from setup_screen_support import near

THEME_WINDOW_BG = (9, 11, 19)  # (0.035, 0.045, 0.075)
TITLE_BAR = (10, 13, 20)
THEME_BUTTON = (27, 37, 57)  # (0.11, 0.15, 0.23, 0.92) over the title bar
CLOSE_RED = (120, 33, 34)  # (0.55, 0.14, 0.14, 0.85) over the title bar

# Strips of the window outside the card and below the title bar, away from the rounded
# corners and the window's border.
OUTSIDE_CARD = [(4, 50, 30, 480), (750, 50, 776, 480), (40, 462, 740, 486), (40, 48, 740, 68)]


class ReadyLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.ready = screen.capture(harness.SETUP_EXE, name="ready.png")
        cls.no_hero = screen.capture(screen.NO_HERO_EXE, name="ready_no_hero.png")

    def test_title_band_and_gold_line(self):
        for picture in (self.ready, self.no_hero):
            for x, y in [(60, 3), (300, 5), (300, 40), (690, 30), (775, 20)]:
                self.assertTrue(near(picture.pixel(x, y), TITLE_BAR, 3), (x, y, picture.pixel(x, y)))
            # The line (212, 168, 74) at alpha 80 along y 44, over the full width.
            for x in (5, 390, 775):
                r, g, b = picture.pixel(x, 44)
                self.assertTrue(r > 60 and r - b > 25, (x, (r, g, b)))
                self.assertLess(picture.pixel(x, 47)[0], 30)

    def test_caption_buttons(self):
        p = self.ready
        # "_" in the theme's button colour over (698, 8, 32, 28), with a dark gap before
        # the red "X" over (736, 8, 32, 28).
        for x, y in [(703, 22), (725, 22), (714, 13)]:
            self.assertTrue(near(p.pixel(x, y), THEME_BUTTON, 8), (x, y, p.pixel(x, y)))
        for x, y in [(741, 22), (763, 22), (752, 12)]:
            self.assertTrue(near(p.pixel(x, y), CLOSE_RED, 8), (x, y, p.pixel(x, y)))
        for x, y in [(733, 22), (694, 22), (720, 3), (750, 40)]:
            self.assertTrue(near(p.pixel(x, y), TITLE_BAR, 3), (x, y, p.pixel(x, y)))
        # The glyphs: light "_" near the bottom, light "X" in the middle.
        self.assertGreater(p.count((704, 20, 724, 34), screen.is_bright_text), 3)
        self.assertGreater(p.count((742, 14, 762, 30), lambda q: min(q) > 140), 5)

    def test_icon_and_title_text(self):
        p = self.ready
        self.assertGreater(p.count((14, 9, 40, 35), lambda q: not near(q, TITLE_BAR, 10)), 100)
        # The gold title text (242, 201, 92) starts at x 50.
        gold_text = lambda q: q[0] > 150 and q[0] - q[2] > 80
        self.assertEqual(p.count((42, 12, 49, 32), gold_text), 0)
        self.assertGreater(p.count((50, 12, 260, 32), gold_text), 200)

    def test_card_border_and_inside(self):
        for picture in (self.ready, self.no_hero):
            # The 1-pixel gold border along x 34 and y 72 (faint: alpha 0.24), the card's
            # blue-black inside.
            for x, y in [(34, 250), (745, 250)]:
                r, g, b = picture.pixel(x, y)
                self.assertTrue(r > 40 and r - b > 12, (x, y, (r, g, b)))
            for x, y in [(390, 72), (390, 457)]:
                r, g, b = picture.pixel(x, y)
                self.assertTrue(r > 40 and r - b > 12, (x, y, (r, g, b)))
            self.assertTrue(near(picture.pixel(40, 250), (14, 17, 28), 3), picture.pixel(40, 250))

    def test_gold_action_button(self):
        p = self.ready
        x0, y0, w, h = 504, 396, 210, 44
        inside = [(x0 + 6, y0 + 5), (x0 + w - 6, y0 + h - 5), (x0 + 8, y0 + h // 2),
                  (x0 + w - 8, y0 + h // 2), (x0 + w // 2, y0 + 3)]
        for x, y in inside:
            self.assertTrue(screen.is_gold(p.pixel(x, y)), (x, y, p.pixel(x, y)))
        for x, y in [(x0 - 3, y0 + h // 2), (x0 + w + 3, y0 + h // 2), (x0 + w // 2, y0 - 3),
                     (x0 + w // 2, y0 + h + 3)]:
            self.assertFalse(screen.is_gold(p.pixel(x, y)), (x, y, p.pixel(x, y)))
        # Dark label text inside the button.
        self.assertGreater(p.count((x0 + 20, y0 + 12, x0 + w - 20, y0 + h - 12), lambda q: max(q) < 60), 100)

    def test_background_picture_under_its_gradient(self):
        # With the picture the strips outside the card carry its detail, dimmed by the
        # gradient; without it they are the theme's plain window background.
        for box in OUTSIDE_CARD:
            plain = self.no_hero.pixels(box)
            self.assertTrue(all(near(q, THEME_WINDOW_BG, 2) for q in plain), box)
        with_hero = [q for box in OUTSIDE_CARD for q in self.ready.pixels(box)]
        differing = sum(1 for q in with_hero if not near(q, THEME_WINDOW_BG, 2))
        self.assertGreater(differing, len(with_hero) // 4)
        # Dimmed: never brighter than a fifth of white at alpha 190 under a 130/255 veil.
        self.assertLess(max(max(q) for q in with_hero), 140)


class CommandLineInTheFields(unittest.TestCase):
    def test_cleared_flags_show_as_cleared_check_boxes(self):
        cases = [
            ((), [True, True, True]),
            (("--no-shortcuts",), [False, False, True]),
            (("--no-launch",), [True, True, False]),
            (("--no-shortcuts", "--no-launch", "--no-registry"), [False, False, False]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                picture = screen.capture(harness.SETUP_EXE, *args, name="flags.png")
                self.assertEqual(screen.checked_boxes(picture), expected)

    def test_dir_folder_shows_in_the_field(self):
        short = screen.capture(harness.SETUP_EXE, "--dir", "C:\\O", name="dir_short.png")
        long = screen.capture(harness.SETUP_EXE, "--dir", "D:\\Žaidimai\\Ąžuolynas\\Orvelund", name="dir_long.png")
        again = screen.capture(harness.SETUP_EXE, "--dir", "D:\\Žaidimai\\Ąžuolynas\\Orvelund", name="dir_again.png")
        empty = screen.capture(harness.SETUP_EXE, "--dir", "", name="dir_empty.png")
        text = lambda p: p.count(screen.FOLDER_FIELD, screen.is_bright_text)
        self.assertEqual(text(empty), 0)
        self.assertGreater(text(short), 20)
        self.assertGreater(text(long), 3 * text(short))
        self.assertEqual(long.pixels(screen.FOLDER_FIELD), again.pixels(screen.FOLDER_FIELD))
        # The text starts at the field's left padding.
        self.assertGreater(short.count((56, 206, 80, 226), screen.is_bright_text), 10)


if __name__ == "__main__":
    harness.main()
