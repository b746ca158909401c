"""The real installer's silent run with hostile entry names, a full disk during the
uninstaller copy, and folders given relative, rooted or with a trailing space."""
import os
import shutil
import unittest
from pathlib import Path

import harness
import hostile_names
import shell_link

HOSTILE_EXE = harness.BUILD / "tests" / "OrvelundSetupHostileNames.exe"
TINY_EXE = harness.BUILD / "tests" / "OrvelundSetupTiny.exe"
DEVICE_SCRATCH = Path(os.environ.get("ORVELUND_DEVICE_SCRATCH", "/nonexistent"))
SMALL_DISK = harness.PREFIX / "dosdevices" / "t:"


def device_links():
    """{device: where the prefix's link points}, for every device of the table."""
    links = {}
    for name in hostile_names.DEVICES:
        link = harness.PREFIX / "dosdevices" / name
        links[name] = os.path.realpath(link) if os.path.islink(link) else None
    return links


class HostileNames(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        # Nothing may run unless every device of the table is a scratch file: an
        # unguarded build would write to the host's serial and parallel ports.
        expected = {name: str((DEVICE_SCRATCH / name).resolve()) for name in hostile_names.DEVICES}
        self.assertEqual(device_links(), expected,
                         "the prefix's ports are not mapped to scratch files (scripts/test)")
        for name in hostile_names.DEVICES:
            (DEVICE_SCRATCH / name).write_bytes(b"")
        self.dir = harness.scratch("paths_hostile")

    def test_unsafe_names_write_nothing_and_the_others_are_installed(self):
        folder = self.dir / "Orvelund"
        code, out = harness.silent_install(folder, "--no-shortcuts", "--no-registry", exe=HOSTILE_EXE)
        written = {name: (DEVICE_SCRATCH / name).read_bytes() for name in hostile_names.DEVICES}
        self.assertEqual({k: v for k, v in written.items() if v}, {},
                         "entries were written into devices")
        self.assertEqual(code, 0, out)

        expected = {}
        for index, (name, landing) in enumerate(hostile_names.ROWS):
            if landing is not None:
                expected[landing] = hostile_names.content(index)
        files = harness.files_under(self.dir)
        launcher = files.pop("Orvelund/OrvelundLauncher.exe", None)
        uninstaller = files.pop("Orvelund/UninstallOrvelund.exe", None)
        files.pop("Orvelund/UninstallOrvelund.id", None)
        self.assertEqual(files, {"Orvelund/" + k: v for k, v in expected.items()})
        self.assertTrue(launcher == (harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes(),
                        "the launcher was overwritten or is missing")
        self.assertTrue(uninstaller == HOSTILE_EXE.read_bytes(), "the uninstaller is not a copy")


class UninstallerCopy(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)

    @unittest.skipUnless(SMALL_DISK.exists(), "drive T: (the small disk) is not mounted")
    def test_no_room_for_the_copy_exits_2_before_any_file(self):
        target = SMALL_DISK / "orvelund-copy"
        shutil.rmtree(target, ignore_errors=True)
        self.addCleanup(shutil.rmtree, target, True)
        # The payload fits the 1 MiB disk; the installer's own copy does not, and the
        # space it needs is asked before the first file.
        self.assertGreater(TINY_EXE.stat().st_size, 1 << 20)
        code, out = harness.silent_install("T:\\orvelund-copy", exe=TINY_EXE)
        self.assertEqual(code, 2, out)
        self.assertFalse(target.exists())
        self.assertIsNone(harness.reg_query())
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertFalse(harness.start_menu_shortcut().exists())

    def test_installing_again_from_the_installed_uninstaller(self):
        # The installed copy is a whole installer: run into its own folder, it is its own
        # uninstaller already and the installation succeeds.
        folder = harness.scratch("paths_again") / "Orvelund"
        win_folder = harness.win_path(folder)
        args = harness.silent_arguments(folder, "--no-shortcuts")
        self.assertEqual(harness.run(TINY_EXE, *args)[0], 0)
        code, out = harness.run(folder / "UninstallOrvelund.exe", *args)
        self.assertEqual(code, 0, out)
        self.assertEqual((folder / "UninstallOrvelund.exe").read_bytes(), TINY_EXE.read_bytes())
        self.assertEqual(harness.reg_query()["InstallLocation"], ("REG_SZ", win_folder))


class GivenFolders(unittest.TestCase):
    """--dir forms that are not full paths, from a known current folder."""

    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)

    def expect_installation(self, folder, win_folder):
        self.assertTrue((folder / "OrvelundLauncher.exe").is_file(), "not installed in " + win_folder)
        self.assertTrue((folder / "UninstallOrvelund.exe").is_file())
        values = harness.reg_query()
        launcher = win_folder + "\\OrvelundLauncher.exe"
        self.assertEqual(values["InstallLocation"], ("REG_SZ", win_folder))
        self.assertEqual(values["UninstallString"],
                         ("REG_SZ", '"' + win_folder + '\\UninstallOrvelund.exe" --uninstall'))
        self.assertEqual(values["DisplayIcon"], ("REG_SZ", launcher + ",0"))
        for path in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
            link = shell_link.read(path)
            self.assertEqual(link["target"].lower(), launcher.lower())
            self.assertEqual(link["working_dir"], win_folder)
            self.assertEqual(link["icon"], launcher)

    def install(self, given, cwd):
        code, out = harness.silent_install(given, exe=TINY_EXE, cwd=cwd)
        self.assertEqual(code, 0, out)

    def test_relative_folder_is_taken_from_the_current_folder(self):
        here = harness.scratch("paths_relative")
        self.install("Games\\Orvelund", here)
        folder = here / "Games" / "Orvelund"
        self.expect_installation(folder, harness.win_path(folder))

    def test_trailing_space_and_dot_are_dropped(self):
        here = harness.scratch("paths_trailing")
        folder = here / "Orvelund"
        self.install(harness.win_path(folder) + " .", here)
        self.expect_installation(folder, harness.win_path(folder))
        self.assertEqual([p.name for p in here.iterdir()], ["Orvelund"])

    def test_rooted_folder_lands_on_the_current_drive(self):
        # The current folder on drive C: of the prefix: "\\name" is that drive's root.
        drive_c = harness.PREFIX / "drive_c"
        here = drive_c / "orvelund-cwd"
        shutil.rmtree(here, ignore_errors=True)
        here.mkdir()
        self.addCleanup(shutil.rmtree, here, True)
        folder = drive_c / "orvelund-rooted"
        shutil.rmtree(folder, ignore_errors=True)
        self.addCleanup(shutil.rmtree, folder, True)
        self.install("\\orvelund-rooted", here)
        self.expect_installation(folder, "C:\\orvelund-rooted")


if __name__ == "__main__":
    harness.main()
