"""The installed uninstaller is a full copy of the setup program. Run without --uninstall,
as scripts try other installers' uninstallers with /S, the copy that the installed-programs
record registers repairs its own installation in place and keeps the one record naming it,
whatever name and folder that file is started from (a hard link elsewhere is the same file);
with --dir it installs there, and any other copy of the program (the same file name
elsewhere) installs into the default folder as before: the choice is by file identity."""
import os
import shutil
import unittest

import harness


class UninstallerCopy(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.default = harness.profile_dir() / "AppData" / "Local" / "Orvelund"
        shutil.rmtree(self.default, ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.default, True)
        self.root = harness.scratch("uninstaller_copy_" + self._testMethodName)
        self.folder = self.root / "Zaidimai" / "Orvelund"
        code, out = harness.silent_install(self.folder)
        self.assertEqual(code, 0, out)
        self.record = harness.reg_query()
        self.assertEqual(self.record["InstallLocation"], ("REG_SZ", harness.win_path(self.folder)))

    def expect_whole_installation(self, folder):
        files = harness.files_under(folder)
        uninstaller = files.pop("UninstallOrvelund.exe", None)
        # A folder the installer made holds its ownership record.
        self.assertTrue(files.pop("UninstallOrvelund.id", b"").startswith(b"Orvelund installation"))
        self.assertEqual(sorted(files), sorted(harness.files_under(harness.PAYLOAD)))
        for name, data in harness.files_under(harness.PAYLOAD).items():
            self.assertTrue(files[name] == data, "differs from the payload: " + name)
        self.assertTrue(uninstaller == harness.SETUP_EXE.read_bytes(), "the uninstaller is not the setup program")

    def test_run_with_S_repairs_its_installation_in_place_and_keeps_one_record(self):
        (self.folder / "launcher_assets" / "launcher_icon.png").unlink()
        (self.folder / "OrvelundClient.exe").write_bytes(b"damaged")
        code, out = harness.run(self.folder / "UninstallOrvelund.exe", "/S", "--no-launch")
        self.assertEqual(code, 0, out)
        self.expect_whole_installation(self.folder)
        self.assertFalse(self.default.exists(), "a second copy was installed into the default folder")
        self.assertEqual(harness.reg_query(), self.record)

    def test_another_name_of_the_registered_file_repairs_its_installation(self):
        # The installed uninstaller hard-linked into another folder under another name: the
        # same file, so the run repairs the registered installation where it is.
        tools = self.root / "tools"
        tools.mkdir()
        repair = tools / "Repair.exe"
        os.link(self.folder / "UninstallOrvelund.exe", repair)
        (self.folder / "OrvelundClient.exe").write_bytes(b"damaged")
        code, out = harness.run(repair, "/S", "--no-launch")
        self.assertEqual(code, 0, out)
        self.expect_whole_installation(self.folder)
        self.assertEqual(sorted(p.name for p in tools.iterdir()), ["Repair.exe"],
                         "a second installation was made beside the link")
        self.assertFalse(self.default.exists(), "a second copy was installed into the default folder")
        self.assertEqual(harness.reg_query(), self.record)

    def test_with_dir_it_installs_there(self):
        other = self.root / "Kitur" / "Orvelund"
        code, out = harness.run(self.folder / "UninstallOrvelund.exe", "/S", "--dir", harness.win_path(other),
                                "--no-launch")
        self.assertEqual(code, 0, out)
        self.expect_whole_installation(other)
        self.assertEqual(harness.reg_query()["InstallLocation"], ("REG_SZ", harness.win_path(other)))

    def test_another_copy_of_the_same_name_installs_into_the_default_folder(self):
        downloads = self.root / "Downloads"
        downloads.mkdir()
        copy = downloads / "UninstallOrvelund.exe"
        shutil.copyfile(self.folder / "UninstallOrvelund.exe", copy)
        code, out = harness.run(copy, "/S", "--no-launch")
        self.assertEqual(code, 0, out)
        self.expect_whole_installation(self.default)
        self.expect_whole_installation(self.folder)


if __name__ == "__main__":
    harness.main()
