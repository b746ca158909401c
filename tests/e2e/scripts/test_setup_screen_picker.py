"""The folder picker: the system's real folder dialog opens over the setup window."""
import unittest

import harness
import setup_screen_support as screen


class FolderPicker(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.folder = harness.scratch("screen-picker") / "Pasirinktas" / "Orvelund"
        self.folder.parent.mkdir(parents=True)
        self.run_ = screen.SetupRun(harness.SETUP_EXE, "--dir", harness.win_path(self.folder),
                                    "--no-launch", "--no-shortcuts", "--no-registry")

    def tearDown(self):
        self.run_.kill()
        harness.clean_user_state()

    def test_cancelling_the_dialog_leaves_the_field_unchanged(self):
        screen.park_pointer()
        before = screen.grab_window("picker_before.png")
        self.assertGreater(before.count(screen.FOLDER_FIELD, screen.is_bright_text), 50)

        self.run_.click(screen.BROWSE_BUTTON)
        dialog = harness.wait_window(screen.PICKER_TITLE, timeout=60,
                                     what="no dialog titled " + screen.PICKER_TITLE)
        self.assertIsNotNone(dialog, "no dialog titled " + screen.PICKER_TITLE)
        screen.shot_path("picker_dialog.png")
        harness.screenshot(screen.shot_path("picker_dialog.png"))
        harness.press_key(dialog, "Escape")
        self.assertTrue(harness.wait_for(lambda: not harness.find_windows(screen.PICKER_TITLE), timeout=30,
                                         what="the dialog did not close"),
                        "the dialog did not close")

        screen.park_pointer()
        after = screen.wait_picture(lambda p: p.pixels(screen.FOLDER_FIELD) == before.pixels(screen.FOLDER_FIELD),
                                    timeout=10, name="picker_after.png", what="the folder field changed")
        self.assertIsNotNone(after, "the folder field changed")
        # The field still names the same folder: the installation goes there.
        self.run_.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120))
        self.assertTrue((self.folder / "UninstallOrvelund.exe").is_file())
        self.run_.click(screen.ACTION_BUTTON)
        self.assertEqual(self.run_.wait_exit(timeout=30), 0)

    def pick_and_install(self, chosen):
        """Picks `chosen` in the dialog, installs into what the field then names, and closes."""
        before = screen.grab_window("picker_before.png")
        self.run_.click(screen.BROWSE_BUTTON)
        dialog = harness.wait_window(screen.PICKER_TITLE, timeout=60,
                                     what="no dialog titled " + screen.PICKER_TITLE)
        self.assertIsNotNone(dialog, "no dialog titled " + screen.PICKER_TITLE)
        xdotool_focus_and_type(dialog, harness.win_path(chosen))
        harness.press_key(dialog, "Return")
        self.assertTrue(harness.wait_for(lambda: not harness.find_windows(screen.PICKER_TITLE), timeout=30,
                                         what="the dialog did not close"),
                        "the dialog did not close")
        screen.park_pointer()
        after = screen.wait_picture(lambda p: p.pixels(screen.FOLDER_FIELD) != before.pixels(screen.FOLDER_FIELD),
                                    timeout=10, name="picker_picked.png", what="the folder field kept its text")
        self.assertIsNotNone(after, "the folder field kept its text")
        self.run_.click(screen.ACTION_BUTTON)
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120))
        self.run_.click(screen.ACTION_BUTTON)
        self.assertEqual(self.run_.wait_exit(timeout=30), 0)

    def test_a_confirmed_parent_folder_gets_the_product_folder(self):
        chosen = self.folder.parent.parent / "Kitas"
        chosen.mkdir()
        self.pick_and_install(chosen)
        self.assertTrue((chosen / "Orvelund" / "UninstallOrvelund.exe").is_file())
        self.assertFalse(self.folder.exists())

    def test_a_folder_named_orvelund_in_another_letter_case_is_used_as_it_is(self):
        # The same rule as a folder typed with --dir: the product's folder name in any case.
        chosen = self.folder.parent.parent / "orvelund"
        chosen.mkdir()
        self.pick_and_install(chosen)
        self.assertTrue((chosen / "UninstallOrvelund.exe").is_file())
        self.assertFalse((chosen / "Orvelund").exists())
        self.assertFalse(self.folder.exists())


def xdotool_focus_and_type(window, text):
    """Types into the dialog's file-name field, which has the keyboard focus when it opens."""
    harness.xdotool("windowfocus", "--sync", window)
    harness.xdotool("type", "--delay", 20, text)


if __name__ == "__main__":
    harness.main()
