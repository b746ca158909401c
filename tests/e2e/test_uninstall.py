"""The uninstaller under Wine: confirmation, removal of shortcuts, registration and the
installation folder, and the folders it must never remove.

What Wine does with the deferred removal: cmd.exe runs `ping 127.0.0.1 -n 3`, which really
pauses, about 2.2 seconds, then `rmdir /s /q` removes the folder. A running program's own
file cannot be deleted (rmdir then leaves the folder with that file in it), so the
interpreter is started only after the completion box is closed. Under Xvfb without a window
manager a closed message box takes 2 seconds to return (Wine waits for the window to be
withdrawn). The interpreter inherits the Unix output of the Wine process, so the tests wait
for the uninstaller's process and never for the end of its output.
"""
import os
import shutil
import time
import unittest
from pathlib import Path

import harness

CONFIRM = "Orvelund Šalinimas"
DONE = "Orvelund"
YES = "Return"  # the default button of the confirmation
NO = "n"        # the No button's accelerator


def removals():
    """(command line, Unix working folder) of each deferred removal running in this test
    run's Wine prefix."""
    found = []
    marker = ("WINEPREFIX=" + str(harness.PREFIX)).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmdline = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = f.read().split(b"\0")
            cwd = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if marker in environ and "rmdir" in cmdline:
            found.append((cmdline.strip(), cwd))
    return found


def removal_processes():
    """Command lines of the deferred removals running in this test run's Wine prefix."""
    return [cmdline for cmdline, _ in removals()]


def wait_removals_done(timeout=30):
    """Waits until no deferred removal of this prefix runs any more."""
    return harness.wait_for(lambda: not removal_processes(), timeout=timeout)


def user_state():
    """What an installation leaves outside its folder: (desktop link, start-menu link,
    start-menu folder, registration key) as present or not."""
    return (harness.desktop_shortcut().exists(), harness.start_menu_shortcut().exists(),
            harness.start_menu_shortcut().parent.exists(), harness.reg_query() is not None)


INSTALLED = (True, True, True, True)
REMOVED = (False, False, False, False)


def install(folder):
    """Installs silently into folder (a Unix path) and checks that the installation is there."""
    code, out = harness.run(harness.SETUP_EXE, "--silent", "--dir", harness.win_path(folder),
                            "--no-launch")
    assert code == 0, f"silent installation failed ({code}): {out}"
    assert (folder / "UninstallOrvelund.exe").is_file()
    assert (folder / "OrvelundLauncher.exe").is_file()
    assert user_state() == INSTALLED, user_state()
    return folder / "UninstallOrvelund.exe"


class Run:
    """One uninstaller run answered through its message boxes."""

    def __init__(self, exe, *args, env=None):
        self.proc = harness.start(exe, "--uninstall", *args, env=env)
        self.state_at_done = None      # user_state() while the completion box is open
        self.removals_at_done = None   # removal processes while the completion box is open
        self.removals_at_end = None    # removal processes right after the uninstaller ended
        self.removal_dirs = None       # their working folders
        self.ended_at = None

    def answer(self, key):
        box = harness.wait_window(CONFIRM, timeout=60)
        assert box is not None, "the confirmation box did not appear"
        assert self.proc.poll() is None
        harness.press_key(box, key)

    def finish_after_yes(self):
        box = harness.wait_window(DONE, timeout=60)
        assert box is not None, "the completion box did not appear"
        self.state_at_done = user_state()
        self.removals_at_done = removal_processes()
        harness.press_key(box, "Return")
        return self.wait()

    def wait(self):
        self.proc.wait(timeout=60)
        self.ended_at = time.monotonic()
        # A removal started by the run is still in its pause now.
        found = removals()
        self.removals_at_end = [cmdline for cmdline, _ in found]
        self.removal_dirs = [Path(cwd).resolve() for _, cwd in found]
        self.proc.stdout.close()
        return self.proc.returncode


def wait_gone(path, timeout=30):
    return harness.wait_for(lambda: not path.exists(), timeout=timeout)


class UninstallCase(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()

    def tearDown(self):
        wait_removals_done()
        harness.clean_user_state()

    def uninstall_yes(self, exe, *args, env=None):
        run = Run(exe, *args, env=env)
        run.answer(YES)
        self.assertEqual(run.finish_after_yes(), 0)
        return run

    def assert_no_removal_started(self, run):
        self.assertEqual(run.removals_at_done, [])
        self.assertEqual(run.removals_at_end, [])


class ConfirmedRemoval(UninstallCase):
    def test_installation_is_removed(self):
        # Plain, with spaces, and with the interpreter's operators (literal in quotes).
        for name in ("Orvelund", "My Games/Orvelund Online", "A&B (1) ^x; y,z=1'"):
            with self.subTest(folder=name):
                harness.clean_user_state()
                folder = harness.scratch("uninstall-yes") / name
                exe = install(folder)
                run = self.uninstall_yes(exe)
                # Shortcuts, start-menu folder and registration go before the completion box;
                # the folder's removal starts once the box is closed.
                self.assertEqual(run.state_at_done, REMOVED)
                self.assertEqual(run.removals_at_done, [])
                self.assertEqual(len(run.removals_at_end), 1, run.removals_at_end)
                # The interpreter works in C:\, never inside the folder it removes.
                self.assertEqual(run.removal_dirs, [(harness.PREFIX / "drive_c").resolve()])
                self.assertTrue(wait_gone(folder), f"{folder} is still there")
                print(f"{name}: folder gone {time.monotonic() - run.ended_at:.1f} s "
                      f"after the uninstaller ended")
                self.assertTrue(folder.parent.exists())
                wait_removals_done()

    def test_start_menu_folder_with_another_file_stays(self):
        folder = harness.scratch("uninstall-menu") / "Orvelund"
        exe = install(folder)
        other = harness.start_menu_shortcut().parent / "Skaityk.txt"
        other.write_text("kita")
        self.uninstall_yes(exe)
        self.assertFalse(harness.start_menu_shortcut().exists())
        self.assertEqual(other.read_text(), "kita")
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertIsNone(harness.reg_query())
        self.assertTrue(wait_gone(folder))

    def test_folder_goes_however_long_the_completion_box_stays_open(self):
        folder = harness.scratch("uninstall-slow-reader") / "Orvelund"
        exe = install(folder)
        run = Run(exe)
        run.answer(YES)
        box = harness.wait_window(DONE, timeout=60)
        self.assertIsNotNone(box)
        # While the box is open nothing is counting down towards the removal, so the user may
        # read it as long as they like: the folder and the uninstaller are intact.
        self.assertEqual(removal_processes(), [])
        self.assertTrue((folder / "UninstallOrvelund.exe").is_file())
        harness.press_key(box, "Return")
        self.assertEqual(run.wait(), 0)
        self.assertTrue(wait_gone(folder))

    def test_already_removed_shortcuts_and_key(self):
        folder = harness.scratch("uninstall-bare") / "Orvelund"
        exe = install(folder)
        harness.clean_user_state()
        run = self.uninstall_yes(exe)
        self.assertEqual(run.state_at_done, REMOVED)
        self.assertTrue(wait_gone(folder))


class Refusal(UninstallCase):
    def test_no_changes_nothing(self):
        folder = harness.scratch("uninstall-no") / "Orvelund"
        exe = install(folder)
        before = harness.files_under(folder)
        registration = harness.reg_query()
        run = Run(exe)
        run.answer(NO)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(run.removals_at_end, [])
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        self.assertEqual(harness.files_under(folder), before)

    def test_only_the_uninstall_runs_with_silent_and_a_damaged_pack(self):
        folder = harness.scratch("uninstall-nopack") / "Orvelund"
        exe = install(folder)
        # The installed uninstaller without a pack, started with an installation's options.
        shutil.copyfile(harness.NO_PACK_EXE, exe)
        other = harness.scratch("uninstall-nopack-target") / "Orvelund"
        run = self.uninstall_yes(exe, "--silent", "--dir", harness.win_path(other), "--no-launch")
        # Exit code 0, not the damaged pack's 1; nothing installed into the other folder.
        self.assertEqual(run.state_at_done, REMOVED)
        self.assertFalse(other.exists())
        self.assertTrue(wait_gone(folder))

    def test_silent_uninstall_still_asks(self):
        folder = harness.scratch("uninstall-silent") / "Orvelund"
        exe = install(folder)
        run = Run(exe, "/S", "--silent")
        run.answer(NO)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(user_state(), INSTALLED)
        self.assertTrue((folder / "OrvelundLauncher.exe").is_file())


class FolderSafety(UninstallCase):
    """Started anywhere but from an installation's own folder, a confirmed run removes the
    shortcuts and the registration and leaves every file of the folder in place."""

    def run_from(self, folder, exe_name, launcher=True, env=None, exe_path=None):
        """Places the uninstaller (and the launcher) in folder with a user file, runs it, says
        Yes, and checks that only the shortcuts and the registration went."""
        folder.mkdir(parents=True, exist_ok=True)
        exe = folder / exe_name
        shutil.copyfile(harness.SETUP_EXE, exe)
        placed = [exe]
        if launcher:
            shutil.copyfile(harness.PAYLOAD / "OrvelundLauncher.exe",
                            folder / "OrvelundLauncher.exe")
            placed.append(folder / "OrvelundLauncher.exe")
        user_file = folder / "Mano užrašai.txt"
        user_file.write_text("nepamesk")
        placed.append(user_file)
        self.addCleanup(lambda: [p.unlink() for p in placed if p.exists()])
        before = harness.files_under(folder)
        install(harness.scratch("uninstall-safety") / "Orvelund")
        run = self.uninstall_yes(exe_path or exe, env=env)
        self.assertEqual(run.state_at_done, REMOVED)
        self.assert_no_removal_started(run)
        self.assertEqual(harness.files_under(folder), before)

    def test_installer_started_from_a_downloads_folder(self):
        folder = harness.scratch("uninstall-downloads")
        (folder / "nuotrauka.png").write_bytes(b"\x89PNG")
        self.run_from(folder, "OrvelundSetup.exe", launcher=False)

    def test_uninstaller_without_a_launcher_beside_it(self):
        self.run_from(harness.scratch("uninstall-nolauncher"), "UninstallOrvelund.exe",
                      launcher=False)

    def test_known_folders(self):
        profile = harness.profile_dir()
        for folder in (harness.desktop_dir(), profile / "Downloads", profile / "Documents",
                       profile, profile / "AppData" / "Local", harness.programs_dir()):
            with self.subTest(folder=str(folder.relative_to(harness.PREFIX))):
                self.assertTrue(folder.is_dir())
                self.run_from(folder, "UninstallOrvelund.exe")

    def test_drive_root(self):
        root = harness.scratch("uninstall-drive-root")
        drive = harness.PREFIX / "dosdevices" / "r:"
        if drive.is_symlink():
            drive.unlink()
        drive.symlink_to(root)
        self.addCleanup(drive.unlink)
        self.run_from(root, "UninstallOrvelund.exe", exe_path=r"R:\UninstallOrvelund.exe")

    def test_folder_name_with_percent_and_ampersand(self):
        # Expanded by the interpreter, this name would point at the decoy folder beside it.
        base = harness.scratch("uninstall-percent")
        decoy = base / "decoy"
        decoy.mkdir()
        (decoy / "svarbu.txt").write_text("svarbu")
        folder = base / "Orvelund & Co%ORVELUND_TAIL%"
        exe = install(folder)
        before = harness.files_under(base)
        run = self.uninstall_yes(exe, env={"ORVELUND_TAIL": "\\..\\decoy"})
        self.assertEqual(run.state_at_done, REMOVED)
        self.assert_no_removal_started(run)
        self.assertEqual(harness.files_under(base), before)


if __name__ == "__main__":
    harness.main()
