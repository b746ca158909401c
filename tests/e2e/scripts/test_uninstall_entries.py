"""Entries of an installation that an uninstall must see and remove like any other: read-only
files and folders, long paths, names ending in a dot or a space, and the uninstaller's own
current folder inside the installation.
"""
import os
import stat
import unittest

import harness
from uninstall_support import (DONE, REMOVED, REMOVED_TEXT, Run, UninstallCase, YES, install,
                            partly_removed_text, wait_gone)


class Entries(UninstallCase):
    def removed(self, run, folder):
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assert_removed(run)
        self.assertTrue(wait_gone(folder,
                                  what=f"{folder} is still there"), f"{folder} is still there")
        self.assertTrue(folder.parent.is_dir())

    def test_read_only_file_and_folder(self):
        folder = harness.scratch("entries-read-only") / "Orvelund"
        exe = install(folder)
        # As copied from a disc image: read-only files in a read-only folder (under Wine, a
        # file or folder without write permission).
        disc = folder / "disc"
        disc.mkdir()
        (disc / "intro.bik").write_bytes(b"video")
        os.chmod(disc / "intro.bik", stat.S_IRUSR | stat.S_IRGRP)
        os.chmod(disc, stat.S_IRUSR | stat.S_IXUSR)
        os.chmod(folder / "OrvelundClient.exe", stat.S_IRUSR)
        self.addCleanup(lambda: disc.exists() and os.chmod(disc, stat.S_IRWXU))
        self.removed(self.uninstall_yes(exe), folder)

    def test_a_path_longer_than_260_characters(self):
        folder = harness.scratch("entries-long") / "Orvelund"
        exe = install(folder)
        deep = folder / "saves"
        while len(harness.win_path(deep)) < 300:
            deep = deep / ("ilgas aplankas " + "x" * 20)
        deep.mkdir(parents=True)
        (deep / "slot.sav").write_bytes(b"save")
        self.assertGreater(len(harness.win_path(deep / "slot.sav")), 300)
        self.removed(self.uninstall_yes(exe), folder)

    def test_names_ending_in_a_dot_or_a_space(self):
        # Wine forms the final path of such a name without its dot or space; the uninstaller
        # opens every entry by its own name in the "\\?\" form, and takes it for the folder's
        # own only when that final path is exactly the walked path without them and the same
        # file does not also open through a twin name ("senas" beside "senas."). The folders
        # and files of such names go like any other; the twin is never taken for them.
        base = harness.scratch("entries-dots")
        folder = base / "Orvelund"
        exe = install(folder)
        for name in ("senas.", "mods.", "cfg ", "senas"):
            (folder / name).mkdir()
            (folder / name / "a.txt").write_bytes(name.encode())
        (folder / "tarpas ").write_bytes(b"b")
        (folder / "mods." / "deeper.").mkdir()
        (folder / "mods." / "deeper." / "b.txt").write_bytes(b"b")
        self.removed(self.uninstall_yes(exe), folder)

    def test_current_folder_inside_the_installation(self):
        folder = harness.scratch("entries-cwd") / "Orvelund"
        exe = install(folder)
        # Started from a console standing in a folder of the installation.
        run = Run(exe, cwd=folder / "launcher_assets")
        run.answer(YES)
        self.assertEqual(run.finish_after_yes(), 0)
        self.removed(run, folder)


if __name__ == "__main__":
    harness.main()
