"""The real installer's silent run: files, uninstaller, registration, shortcuts, launch."""
import re
import shutil
import unittest

import harness
import shell_link

HUGE_ENTRY_EXE = harness.BUILD / "tests" / "OrvelundSetupHugeEntry.exe"
DESCRIPTION = "Orvelund \u2014 Rizeveriro Varovidoza MMORPG"
SMALL_DISK = harness.PREFIX / "dosdevices" / "t:"


def product_website_url():
    settings = (harness.BUILD / "generated" / "build_settings.h").read_text("utf-8")
    return re.search(r'product_website_url = L"([^"]*)"', settings).group(1)


def payload_files():
    return harness.files_under(harness.PAYLOAD)


def estimated_size_kib(folder):
    """What the installed folder takes, as the record counts it: every file's bytes (the
    pack's files, the uninstaller copy, the ownership record) summed, in whole KiB, at least
    1024."""
    total = sum(len(data) for data in harness.files_under(folder).values())
    return max(total >> 10, 1024)


def same_path(a, b):
    return a.rstrip("\\").lower() == b.rstrip("\\").lower()


class SilentInstall(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.dir = harness.scratch("silent_" + self._testMethodName)
        self.folder = self.dir / "Orvelund"
        self.win_folder = harness.win_path(self.folder)

    def install(self, *args, env=None, exe=harness.SETUP_EXE, launch=False):
        code, _ = harness.silent_install(self.win_folder, *args, exe=exe, launch=launch, env=env)
        return code

    def expect_installed_files(self, files=None):
        files = dict(harness.files_under(self.folder) if files is None else files)
        uninstaller = files.pop("UninstallOrvelund.exe", None)
        # A folder the installation created is its own: the record names it.
        record = files.pop("UninstallOrvelund.id", b"")
        self.assertTrue(record.startswith(b"Orvelund installation folder\r\n"), record)
        self.assertEqual(sorted(files), sorted(payload_files()))
        for name, data in payload_files().items():
            self.assertTrue(files[name] == data, "differs from the payload: " + name)
        self.assertTrue(uninstaller == harness.SETUP_EXE.read_bytes(),
                        "the uninstaller is not a copy of the installer")

    def expect_registration(self):
        values = harness.reg_query()
        self.assertIsNotNone(values, "no registration record")
        launcher = self.win_folder + "\\OrvelundLauncher.exe"
        uninstaller = self.win_folder + "\\UninstallOrvelund.exe"
        expected = {
            "DisplayName": ("REG_SZ", "Orvelund"),
            "Publisher": ("REG_SZ", "Orvelund"),
            "DisplayVersion": ("REG_SZ", "1.0.0"),
            "InstallLocation": ("REG_SZ", self.win_folder),
            "DisplayIcon": ("REG_SZ", launcher + ",0"),
            "UninstallString": ("REG_SZ", '"' + uninstaller + '" --uninstall'),
            "URLInfoAbout": ("REG_SZ", product_website_url()),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
            "EstimatedSize": ("REG_DWORD", hex(estimated_size_kib(self.folder))),
        }
        self.assertEqual(values, expected)

    def expect_shortcut(self, path):
        self.assertTrue(path.is_file(), "missing shortcut " + str(path))
        link = shell_link.read(path)
        launcher = self.win_folder + "\\OrvelundLauncher.exe"
        self.assertTrue(same_path(link["target"], launcher), link["target"])
        self.assertEqual(link["working_dir"], self.win_folder)
        self.assertEqual(link["description"], DESCRIPTION)
        self.assertEqual(link["icon"], launcher)
        self.assertEqual(link["icon_index"], 0)
        self.assertIsNone(link["arguments"])

    def test_full_installation(self):
        self.assertEqual(self.install(), 0)
        self.expect_installed_files()
        self.expect_registration()
        self.expect_shortcut(harness.desktop_shortcut())
        self.expect_shortcut(harness.start_menu_shortcut())

    def test_short_silent_option_into_a_lithuanian_folder(self):
        self.folder = self.dir / "\u017daidimai \u0161ilti" / "Orvelund"
        self.win_folder = harness.win_path(self.folder)
        code, _ = harness.run(harness.SETUP_EXE, "/S", "--dir", self.win_folder, "--no-launch",
                              "--no-shortcuts", "--no-registry")
        self.assertEqual(code, 0)
        self.expect_installed_files()

    def test_no_shortcuts(self):
        self.assertEqual(self.install("--no-shortcuts"), 0)
        self.expect_installed_files()
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertFalse(harness.start_menu_shortcut().exists())
        self.expect_registration()

    def test_no_registry(self):
        self.assertEqual(self.install("--no-registry"), 0)
        self.expect_installed_files()
        self.assertIsNone(harness.reg_query())
        self.expect_shortcut(harness.desktop_shortcut())
        self.expect_shortcut(harness.start_menu_shortcut())

    def test_launcher_started_in_its_folder_without_arguments(self):
        record = self.dir / "launch.txt"
        code = self.install("--no-shortcuts", "--no-registry", launch=True,
                            env={"ORVELUND_LAUNCH_RECORD": harness.win_path(record)})
        self.assertEqual(code, 0)
        lines = harness.wait_for(
            lambda: record.is_file() and record.read_text("utf-8").splitlines(), timeout=30, what="the launcher did not start")
        self.assertTrue(lines, "the launcher did not start")
        cwd, command_line = lines[0], lines[1]
        self.assertTrue(same_path(cwd, self.win_folder), cwd)
        launcher = self.win_folder + "\\OrvelundLauncher.exe"
        if command_line.startswith('"'):
            program, rest = command_line[1:].split('"', 1)
        else:
            program, _, rest = command_line.partition(" ")
        self.assertTrue(same_path(program, launcher), command_line)
        self.assertEqual(rest.strip(), "", "the launcher got arguments: " + command_line)

    def test_no_launch_starts_nothing(self):
        record = self.dir / "launch.txt"
        code = self.install("--no-shortcuts", "--no-registry",
                            env={"ORVELUND_LAUNCH_RECORD": harness.win_path(record)})
        self.assertEqual(code, 0)
        harness.stays_false(record.exists, 3, what="the launcher was started")

    def test_second_installation_overwrites_pack_files_and_keeps_others(self):
        self.assertEqual(self.install("--no-shortcuts", "--no-registry"), 0)
        # Damage the installation and add the user's own files.
        (self.folder / "OrvelundClient.exe").write_bytes(b"old client " * 100000)
        # An older, longer uninstaller: still the product's setup program, which makes the
        # folder an earlier installation.
        (self.folder / "UninstallOrvelund.exe").write_bytes(
            harness.SETUP_EXE.read_bytes() + b"old uninstaller " * 300000)
        (self.folder / "launcher_assets" / "launcher_icon.png").unlink()
        (self.folder / "saves").mkdir()
        (self.folder / "saves" / "player.sav").write_bytes(b"level 12")
        (self.folder / "launcher_assets" / "cache.bin").write_bytes(b"cache")

        self.assertEqual(self.install("--no-shortcuts", "--no-registry"), 0)

        files = harness.files_under(self.folder)
        self.assertEqual(files.pop("saves/player.sav"), b"level 12")
        self.assertEqual(files.pop("launcher_assets/cache.bin"), b"cache")
        self.expect_installed_files(files)

    def test_failed_installation_exits_2(self):
        blocker = self.dir / "file"
        blocker.write_bytes(b"a file, not a folder")
        self.win_folder = harness.win_path(blocker)
        self.assertEqual(self.install(), 2)
        self.assertEqual(blocker.read_bytes(), b"a file, not a folder")
        self.assertIsNone(harness.reg_query())
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertFalse(harness.start_menu_shortcut().exists())

    @unittest.skipUnless(SMALL_DISK.exists(), "drive T: (the small disk) is not mounted")
    def test_full_disk_exits_2(self):
        target = SMALL_DISK / "orvelund-e2e"
        shutil.rmtree(target, ignore_errors=True)
        self.addCleanup(shutil.rmtree, target, True)
        self.win_folder = "T:\\orvelund-e2e"
        self.assertEqual(self.install(), 2)
        self.assertFalse(target.exists(), "the space is asked before the folder is made")
        self.assertIsNone(harness.reg_query())
        self.assertFalse(harness.desktop_shortcut().exists())

    @unittest.skipUnless(shutil.which("prlimit"), "prlimit is not available")
    def test_allocation_failure_exits_2(self):
        # With 128 MiB of data memory the program starts, but the 256 MiB buffer of the
        # pack's second entry cannot be had: the run must end as a failed installation,
        # not with an abnormal end of the process.
        code, out = harness.silent_install(self.win_folder, "--no-shortcuts", "--no-registry",
                                           exe=HUGE_ENTRY_EXE,
                                           prefix=["prlimit", "--data=%d" % (128 << 20)])
        self.assertEqual(code, 2, out)
        self.assertTrue((self.folder / "OrvelundLauncher.exe").is_file())
        self.assertFalse((self.folder / "big.bin").exists())
        # The same installer with memory enough succeeds (and leaves 256 MiB to remove).
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.assertEqual(self.install("--no-shortcuts", "--no-registry", exe=HUGE_ENTRY_EXE), 0)
        self.assertEqual((self.folder / "big.bin").stat().st_size, 256 << 20)


if __name__ == "__main__":
    harness.main()
