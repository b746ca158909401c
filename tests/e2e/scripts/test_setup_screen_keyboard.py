"""The setup window from the keyboard alone: Tab, Space, Enter and Escape sent by xdotool."""
import shutil
import time

import harness
import setup_screen_support as screen
from setup_screen_support import FRAMES, framed

NEGATIVE_WAIT = 3.0


def only(index):
    return [i == index for i in range(len(FRAMES))]


class KeyboardInstall(screen.ScreenRunCase):
    scratch_prefix = "screen-keys-"

    def setUp(self):
        super().setUp()
        self.folder = self.root / "Orvelund"
        self.record = self.root / "launch-record.txt"
        self.env = {"ORVELUND_LAUNCH_RECORD": harness.win_path(self.record)}

    def start(self, exe, *args):
        screen.park_pointer()
        self.run_ = screen.SetupRun(exe, "--dir", harness.win_path(self.folder), *args, env=self.env)
        harness.xdotool("windowfocus", "--sync", self.run_.window)
        return self.run_

    def key(self, name):
        harness.xdotool("key", "--clearmodifiers", name)
        time.sleep(0.15)

    def key_with(self, modifier, name):
        """Presses a key while holding a modifier down, as a person does: xdotool's own
        chord sends both within microseconds, and under load Wine then now and then hands
        the window the key without the modifier."""
        harness.xdotool("keydown", modifier)
        time.sleep(0.15)
        harness.xdotool("key", name)
        time.sleep(0.15)
        harness.xdotool("keyup", modifier)
        time.sleep(0.15)

    def wait_framed(self, expected, name):
        picture = screen.wait_picture(lambda p: framed(p) == expected, timeout=10, name=name,
                                      what="focus frames %s, expected %s"
                             % (framed(screen.grab_window(name)), expected))
        self.assertIsNotNone(picture, "focus frames %s, expected %s"
                             % (framed(screen.grab_window(name)), expected))
        return picture

    def test_tab_space_and_enter_install_without_the_mouse(self):
        run = self.start(harness.SETUP_EXE)
        self.assertEqual(framed(screen.grab_window("keys_none.png")), only(-1))

        self.key("Tab")
        shot = self.wait_framed(only(0), "keys_tab_field_live.png")
        shutil.copy(shot.path, screen.shot_path("keys_focus_folder_field.png"))
        self.key("Tab")
        self.wait_framed(only(1), "keys_tab_browse_live.png")
        self.key("Tab")
        self.wait_framed(only(2), "keys_tab_desktop_live.png")
        self.key("Tab")
        self.wait_framed(only(3), "keys_tab_start_menu_live.png")
        self.key("space")  # clears "Sukurti Start Menu nuorodą"
        self.assertIsNotNone(screen.wait_picture(lambda p: screen.checked_boxes(p) == [True, False, True],
                                                 timeout=10))
        self.key("Tab")
        self.wait_framed(only(4), "keys_tab_launch_live.png")
        self.key("space")  # clears the launch
        self.key("Tab")
        shot = self.wait_framed(only(5), "keys_tab_action_live.png")
        shutil.copy(shot.path, screen.shot_path("keys_focus_action_button.png"))
        self.assertEqual(screen.checked_boxes(shot), [True, False, False])
        # Shift+Tab goes back to the last check box, Tab forward again.
        self.key_with("shift", "Tab")
        self.wait_framed(only(4), "keys_shift_tab_live.png")
        self.key("Tab")
        self.wait_framed(only(5), "keys_tab_action_again_live.png")

        self.key("Return")
        done = screen.wait_picture(screen.finished_shown, timeout=120, name="keys_succeeded_live.png",
                                   what="Enter on the focused button did not install")
        self.assertIsNotNone(done, "Enter on the focused button did not install")
        shutil.copy(done.path, screen.shot_path("keys_succeeded.png"))
        files = harness.files_under(self.folder)
        self.assertEqual(files["OrvelundLauncher.exe"], (harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes())
        self.assertTrue(harness.desktop_shortcut().exists())
        self.assertFalse(harness.start_menu_shortcut().exists())

        self.key("Return")  # "UŽBAIGTI IR PALEISTI", with the launch cleared: only closes
        self.assertEqual(run.wait_exit(timeout=30), 0)
        time.sleep(NEGATIVE_WAIT)
        self.assertFalse(self.record.exists(), "the launcher was started")

    def test_enter_with_nothing_focused_installs_and_then_finishes(self):
        run = self.start(harness.SETUP_EXE, "--no-shortcuts")
        self.key("Return")
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=120,
                                                 what="Enter did not install"),
                             "Enter did not install")
        self.assertTrue((self.folder / "UninstallOrvelund.exe").is_file())
        self.key("Return")  # starts the launcher and closes
        self.assertEqual(run.wait_exit(timeout=30), 0)
        self.assertIsNotNone(screen.file_text_after(self.record, timeout=30,
                                                    what="the launcher was not started"), "the launcher was not started")

    def test_escape_closes_when_ready(self):
        run = self.start(harness.SETUP_EXE)
        self.key("Escape")
        self.assertEqual(run.wait_exit(timeout=30), 0)
        self.assertFalse(self.folder.exists())
        self.assertFalse(run.window_shown())

    def test_escape_is_ignored_while_installing(self):
        run = self.start(screen.LARGE_EXE)
        self.key("Return")
        self.assertIsNotNone(screen.wait_picture(screen.installing_shown, timeout=30))
        self.key("Escape")
        self.assertIsNotNone(screen.wait_picture(screen.finished_shown, timeout=180,
                                                 what="the window did not stay until the end of the installation"),
                             "the window did not stay until the end of the installation")
        self.assertIsNone(run.proc.poll())
        self.assertTrue((self.folder / "UninstallOrvelund.exe").is_file())
        self.key("Escape")  # now it closes, without starting the launcher
        self.assertEqual(run.wait_exit(timeout=30), 0)
        time.sleep(NEGATIVE_WAIT)
        self.assertFalse(self.record.exists(), "the launcher was started")


if __name__ == "__main__":
    harness.main()
