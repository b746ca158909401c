"""A reinstall replaces every file or none. Read-only files of the installation are the
product's own: the checks before the first write make them writable; a file that cannot be
replaced is found before the first write, and nothing of the earlier installation changes.

The tests run as root, and Wine run by root writes through a read-only file as Windows
never would: these runs restart the prefix's wineserver, and run the installer, without the
capabilities that let root pass over file permissions (setpriv --bounding-set).
"""
import os
import stat
import subprocess
import unittest

import harness

DROPPED = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner"]


def restart_wineserver(prefix=()):
    """The prefix's wineserver ended and started again, under `prefix` (a command such as
    setpriv) when given; its output goes nowhere, as scripts/internal/isolated starts it."""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=harness.wine_env(), **quiet)
    subprocess.run(["wineserver", "-w"], env=harness.wine_env(), timeout=60, **quiet)
    subprocess.run([*prefix, "wineserver", "-p"], env=harness.wine_env(), check=True, **quiet)
    subprocess.run([*prefix, "wine", "cmd", "/c", "exit"], env=harness.wine_env(), timeout=120,
                   **quiet)


def install_without_root_rights(folder):
    return harness.silent_install(folder, prefix=DROPPED, timeout=300)


class ReadOnlyFiles(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.folder = harness.scratch("read-only") / "Orvelund"
        code, out = harness.silent_install(self.folder)
        self.assertEqual(code, 0, out)
        self.payload = harness.files_under(harness.PAYLOAD)
        # An older version's files: the launcher (written first) and the client.
        for name in ("OrvelundLauncher.exe", "OrvelundClient.exe"):
            (self.folder / name).write_bytes(b"older version of " + name.encode())
        restart_wineserver(DROPPED)
        self.addCleanup(restart_wineserver)

    def test_read_only_files_of_the_installation_are_replaced(self):
        for name in ("OrvelundClient.exe", "launcher_assets/launcher_icon.png"):
            os.chmod(self.folder / name, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        code, out = install_without_root_rights(self.folder)
        self.assertEqual(code, 0, out)
        files = harness.files_under(self.folder)
        for name, data in self.payload.items():
            self.assertTrue(files[name] == data, "not replaced: " + name)

    def test_a_file_that_cannot_be_replaced_stops_it_before_the_first_write(self):
        # Read-only and somebody else's: it can be neither made writable nor replaced.
        blocked = self.folder / "launcher_assets" / "launcher_icon.png"
        os.chmod(blocked, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        os.chown(blocked, 65534, 65534)
        self.addCleanup(lambda: os.chown(blocked, 0, 0))
        before = harness.files_under(self.folder)
        code, out = install_without_root_rights(self.folder)
        self.assertEqual(code, 2, out)
        # Nothing was written: the older launcher, written first in a run, is still there.
        self.assertEqual(harness.files_under(self.folder), before)


    def test_a_folder_that_takes_no_new_name_stops_it_before_the_first_write(self):
        # Its files writable, the folder itself not: the uninstaller's copy, written beside
        # the old one, cannot be created there. Found before the first write: the older
        # launcher and client stay, and nothing is left in the folder.
        os.chmod(self.folder, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP
                 | stat.S_IROTH | stat.S_IXOTH)
        self.addCleanup(os.chmod, self.folder, stat.S_IRWXU)
        before = harness.snapshot(self.folder)
        older = harness.files_under(self.folder)
        code, out = install_without_root_rights(self.folder)
        self.assertEqual(code, 2, out)
        self.assertEqual(harness.files_under(self.folder), older)
        self.assertEqual(harness.snapshot(self.folder), before)
        self.assertFalse((self.folder / "UninstallOrvelund.exe.new").exists())

    def test_a_sub_folder_that_takes_no_new_name_stops_it_before_the_first_write(self):
        # A file of the pack that is missing in a folder that takes no new name.
        (self.folder / "launcher_assets" / "launcher_icon.png").unlink()
        os.chmod(self.folder / "launcher_assets", stat.S_IRUSR | stat.S_IXUSR)
        self.addCleanup(os.chmod, self.folder / "launcher_assets", stat.S_IRWXU)
        before = harness.snapshot(self.folder)
        code, out = install_without_root_rights(self.folder)
        self.assertEqual(code, 2, out)
        self.assertEqual(harness.snapshot(self.folder), before)

if __name__ == "__main__":
    harness.main()
