"""The window's fonts and pictures with packs that lack or damage them (UI variants built by
ui_variants.cmake): each shortfall falls back, and the window still opens and draws.

Wine has no C:\\Windows\\Fonts\\segoeui.ttf, so the system-font fallback of the body text
finds nothing there: without the pack's regular font the bold font becomes the default
font, and without both fonts the library's built-in font (without the Lithuanian letters)
draws everything."""
import subprocess
import unittest

import harness
from window_pictures import differing_pixels, png_size

VARIANTS = harness.BUILD / "tests"

# Regions of the 780 x 490 picture.
ICON = "30x30+12+8"       # the program icon in the title band
HERO = "700x22+40+462"    # background picture below the card
TITLE = "300x30+45+80"    # the card's title, drawn with the title font
BODY = "400x20+45+120"    # the first line of body text, drawn with the default font


class UiResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = harness.scratch("window-resources")
        cls.pictures = {}

    def capture(self, variant):
        if variant not in self.pictures:
            exe = harness.SETUP_EXE if variant == "product" else VARIANTS / (
                "OrvelundSetupUi%s.exe" % variant)
            out = self.folder / (variant + ".png")
            proc = harness.start(exe, "--capture-out", harness.win_path(out))
            try:
                output, _ = proc.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                proc.kill()
                output, _ = proc.communicate()
                self.fail("%s did not end; its output:\n%s" % (
                    variant, output.decode("utf-8", "replace")[-4000:]))
            self.assertEqual(proc.returncode, 0, variant)
            self.assertEqual(png_size(out), (780, 490), variant)
            self.pictures[variant] = out
        return self.pictures[variant]

    def test_each_fallback_changes_only_what_it_should(self):
        # True: the region looks exactly as with the whole set of resources.
        cases = [
            ("NoRegularFont", {ICON: True, HERO: True, TITLE: True, BODY: False}),
            ("NoFonts", {ICON: True, HERO: True, TITLE: False, BODY: False}),
            ("DamagedHero", {ICON: True, HERO: False, TITLE: True}),
            ("CaseNames", {ICON: False, HERO: False, TITLE: False, BODY: False}),
        ]
        reference = self.capture("Reference")
        for variant, regions in cases:
            picture = self.capture(variant)
            for region, same in regions.items():
                with self.subTest(variant=variant, region=region):
                    differing = differing_pixels(reference, picture, region)
                    if same:
                        self.assertEqual(differing, 0)
                    else:
                        self.assertGreater(differing, 50)

    def test_first_of_duplicated_names_counts(self):
        cases = [
            ("DuplicateGoodFirst", "Reference"),
            ("DuplicateDamagedFirst", "DamagedHero"),
            # The window of the real product pack looks like the one of its four entries.
            ("product", "Reference"),
        ]
        for variant, looks_like in cases:
            with self.subTest(variant=variant):
                self.assertEqual(
                    differing_pixels(self.capture(looks_like), self.capture(variant)), 0)

    def test_built_in_font_without_any_pack_font(self):
        # Both font-less variants draw their text with the same (built-in) font.
        self.assertEqual(
            differing_pixels(self.capture("NoFonts"), self.capture("CaseNames"), TITLE), 0)


if __name__ == "__main__":
    harness.main()
