"""Free space before the first write: an installation onto a disk with too little room is
refused before anything is created on it; one with exactly enough room, and one over an
earlier installation of the same files on a nearly full disk, succeed."""
import os
import shutil
import unittest

import harness
import setup_screen_support as screen

TINY_EXE = harness.BUILD / "tests" / "OrvelundSetupTiny.exe"
TINY_PACK = harness.BUILD / "tests" / "tiny.pak"
TINY_FILES_EXE = harness.BUILD / "tests" / "OrvelundSetupTinyFiles.exe"
TINY_FILES_PACK = harness.BUILD / "tests" / "tiny_files.pak"
SMALL_DISK = harness.PREFIX / "dosdevices" / "t:"   # 1 MiB
SPACE_DISK = harness.PREFIX / "dosdevices" / "s:"   # 8 MiB
MIB = 1 << 20


def free_bytes(disk):
    st = os.statvfs(disk)
    return st.f_bavail * st.f_frsize


def page_size(disk):
    return os.statvfs(disk).f_frsize


def taken(size, unit):
    """What a file of `size` bytes takes on a disk of allocation unit `unit`."""
    return (size + unit - 1) // unit * unit


def needed_on(disk, pack, exe):
    """The room an installation of `pack` by `exe` into a new folder of the disk asks for:
    every file in whole allocation units, one unit for each folder it makes and one for the
    ownership record, and 1 MiB."""
    unit = page_size(disk)
    sizes = screen.pack_file_sizes(pack)
    folders = {"/".join(name.split("/")[:i]) for name in sizes
               for i in range(1, name.count("/") + 1)}
    return (sum(taken(s, unit) for s in sizes.values()) + taken(exe.stat().st_size, unit)
            + (len(folders) + 1) * unit + unit + MIB)


def reinstall_needed_on(disk, exe):
    """The room the same installation again asks for: its files take what they took, but the
    uninstaller copy is written whole beside the one it replaces; and 1 MiB."""
    return taken(exe.stat().st_size, page_size(disk)) + MIB


def empty_disk(disk):
    for item in disk.iterdir():
        if item.is_dir() and not item.is_symlink():
            shutil.rmtree(item)
        else:
            item.unlink()


def user_state_absent(test):
    test.assertIsNone(harness.reg_query())
    test.assertFalse(harness.desktop_shortcut().exists())
    test.assertFalse(harness.start_menu_shortcut().exists())


class SilentSpace(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)

    def install(self, exe, win_folder):
        return harness.silent_install(win_folder, exe=exe)

    @unittest.skipUnless(SMALL_DISK.exists(), "drive T: (the small disk) is not mounted")
    def test_too_little_room_creates_nothing_on_the_disk(self):
        disk = SMALL_DISK.resolve()
        empty_disk(disk)
        self.addCleanup(empty_disk, disk)
        for exe in (harness.SETUP_EXE, TINY_EXE):
            with self.subTest(exe.name):
                code, out = self.install(exe, "T:\\Žaidimai\\Orvelund")
                self.assertEqual(code, 2, out)
                self.assertEqual(list(disk.iterdir()), [], "something was created on the disk")
                user_state_absent(self)

    @unittest.skipUnless(SPACE_DISK.exists(), "drive S: (the free-space disk) is not mounted")
    def test_exactly_enough_room_and_an_earlier_installation_on_a_nearly_full_disk(self):
        disk = SPACE_DISK.resolve()
        empty_disk(disk)
        self.addCleanup(empty_disk, disk)
        page = page_size(disk)
        sizes = screen.pack_file_sizes(TINY_PACK)
        needed = needed_on(disk, TINY_PACK, TINY_EXE)
        # The disk counts whole pages: the least room it can have that is enough.
        enough = (needed + page - 1) // page * page
        filler = disk / "filler.bin"

        def leave_free(amount):
            with open(filler, "wb") as f:  # emptied first: its room is free again
                f.write(b"\xA5" * (free_bytes(disk) - amount))
            self.assertEqual(free_bytes(disk), amount, "the disk cannot be filled to the page")

        folder = disk / "Orvelund"
        leave_free(enough - page)
        code, out = self.install(TINY_EXE, "S:\\Orvelund")
        self.assertEqual(code, 2, out)
        self.assertEqual(sorted(p.name for p in disk.iterdir()), ["filler.bin"])
        user_state_absent(self)

        leave_free(enough)
        code, out = self.install(TINY_EXE, "S:\\Orvelund")
        self.assertEqual(code, 0, out)
        installed = harness.files_under(folder)
        self.assertEqual(installed["UninstallOrvelund.exe"], TINY_EXE.read_bytes())
        self.assertEqual({n: len(installed[n]) for n in sizes}, sizes)

        # Room for the same installation again, not for a second one beside it: the files it
        # replaces free their room, all but the uninstaller's, whose copy is whole beside it
        # before it takes its place.
        again = reinstall_needed_on(disk, TINY_EXE)
        leave_free((again + page - 1) // page * page)
        self.assertLess(again, needed)
        code, out = self.install(TINY_EXE, "S:\\Second")
        self.assertEqual(code, 2, out)
        self.assertFalse((disk / "Second").exists())
        code, out = self.install(TINY_EXE, "S:\\Orvelund")
        self.assertEqual(code, 0, out)
        self.assertEqual(harness.files_under(folder), installed)
        self.assertEqual(harness.reg_query()["InstallLocation"], ("REG_SZ", "S:\\Orvelund"))

    @unittest.skipUnless(SPACE_DISK.exists(), "drive S: (the free-space disk) is not mounted")
    def test_a_reinstall_is_refused_where_the_uninstallers_copy_would_not_fit_beside_it(self):
        # The same installation again on a disk 1.5 MiB from full: every file it replaces
        # frees what the new one takes, but the uninstaller copy is written beside the old
        # one. Refused before the first write; the disk as it was, no copy left behind.
        disk = SPACE_DISK.resolve()
        empty_disk(disk)
        self.addCleanup(empty_disk, disk)
        code, out = self.install(TINY_EXE, "S:\\Orvelund")
        self.assertEqual(code, 0, out)
        filler = disk / "filler.bin"
        with open(filler, "wb") as f:
            f.write(b"\xA5" * (free_bytes(disk) - 3 * MIB // 2))
        self.assertEqual(free_bytes(disk), 3 * MIB // 2, "the disk cannot be filled to the page")
        self.assertGreater(reinstall_needed_on(disk, TINY_EXE), 3 * MIB // 2)
        before = harness.snapshot(disk / "Orvelund")
        installed = harness.files_under(disk / "Orvelund")
        record = harness.reg_query()

        code, out = self.install(TINY_EXE, "S:\\Orvelund")

        self.assertEqual(code, 2, out)
        self.assertEqual(free_bytes(disk), 3 * MIB // 2)
        self.assertFalse((disk / "Orvelund" / "UninstallOrvelund.exe.new").exists(),
                         "the uninstaller's copy was left beside it")
        self.assertEqual(harness.snapshot(disk / "Orvelund"), before)
        self.assertEqual(harness.files_under(disk / "Orvelund"), installed)
        self.assertEqual(harness.reg_query(), record)

    @unittest.skipUnless(SPACE_DISK.exists(), "drive S: (the free-space disk) is not mounted")
    def test_many_small_files_are_counted_as_the_disk_keeps_them(self):
        # 1,000 files of 100 bytes: 100 KB of bytes, but a whole page each on this disk. Room
        # for their bytes (and the uninstaller and the margin) is not room for them.
        disk = SPACE_DISK.resolve()
        empty_disk(disk)
        self.addCleanup(empty_disk, disk)
        sizes = screen.pack_file_sizes(TINY_FILES_PACK)
        bytes_only = sum(sizes.values()) + TINY_FILES_EXE.stat().st_size + MIB
        needed = needed_on(disk, TINY_FILES_PACK, TINY_FILES_EXE)
        self.assertGreater(needed, taken(bytes_only + MIB, page_size(disk)))
        filler = disk / "filler.bin"

        def leave_free(amount):
            with open(filler, "wb") as f:
                f.write(b"\xA5" * (free_bytes(disk) - amount))
            self.assertEqual(free_bytes(disk), amount, "the disk cannot be filled to the page")

        # Room for every byte with 1 MiB to spare, but not for the pages the files take.
        leave_free(taken(bytes_only + MIB, page_size(disk)))
        code, out = self.install(TINY_FILES_EXE, "S:\\Orvelund")
        self.assertEqual(code, 2, out)
        self.assertEqual(sorted(p.name for p in disk.iterdir()), ["filler.bin"])
        user_state_absent(self)

        leave_free(needed)
        code, out = self.install(TINY_FILES_EXE, "S:\\Orvelund")
        self.assertEqual(code, 0, out)
        installed = harness.files_under(disk / "Orvelund")
        self.assertEqual({n: len(installed[n]) for n in sizes}, sizes)
        self.assertEqual(installed["UninstallOrvelund.exe"], TINY_FILES_EXE.read_bytes())


@unittest.skipUnless(SMALL_DISK.exists(), "drive T: (the small disk) is not mounted")
class WindowSpace(screen.ScreenRunCase):
    def test_too_little_room_shows_the_failed_phase(self):
        disk = SMALL_DISK.resolve()
        empty_disk(disk)
        self.addCleanup(empty_disk, disk)
        self.install_until_failed(harness.SETUP_EXE, "--dir", "T:\\Orvelund", "--no-launch",
                                  keep_as="phase_failed_no_space.png")
        self.assertEqual(list(disk.iterdir()), [])
        user_state_absent(self)


if __name__ == "__main__":
    harness.main()
