"""Links inside an installation under Wine (Unix symbolic links): whatever they lead to
outside the installation is never touched, even a sibling folder whose name the text of a
path cannot tell from the installation's own ("ORVELUND", "Orvelund ", "Orvelund.").
"""
import shutil
import unittest

import harness
from uninstall_support import (DONE, INSTALLED, REMOVED_TEXT, UninstallCase, install,
                            partly_removed_text, user_state, wait_gone)

SIBLINGS = ("ORVELUND", "Orvelund ", "Orvelund.")


class LinksToSiblings(UninstallCase):
    def test_links_into_case_space_and_dot_siblings(self):
        base = harness.scratch("links-siblings")
        folder = base / "Orvelund"
        exe = install(folder)
        for i, name in enumerate(SIBLINGS):
            sibling = base / name
            (sibling / "saves").mkdir(parents=True)
            (sibling / "saves" / "slot.sav").write_bytes(b"save %d" % i)
            (sibling / "game.exe").write_bytes(b"MZ sibling %d" % i)
            # A link to one of its files, one to a folder of it, one to the sibling itself,
            # at the top and deeper down.
            (folder / f"slot{i}.sav").symlink_to(sibling / "saves" / "slot.sav")
            (folder / "launcher_assets" / f"game{i}.exe").symlink_to(sibling / "game.exe")
            (folder / f"saves{i}").symlink_to(sibling / "saves")
            (folder / f"whole{i}").symlink_to(sibling)
        before = {name: harness.files_under(base / name) for name in SIBLINGS}
        registration = harness.reg_query()
        run = self.uninstall_yes(exe)
        for name in SIBLINGS:
            self.assertEqual(harness.files_under(base / name), before[name], repr(name))
        # Wine cannot delete a link as such: the links stay and the box says so; the
        # installation's own files are gone, its launcher, shortcuts and record stay.
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
        self.assert_no_removal_started(run)
        self.assertTrue((folder / "slot0.sav").is_symlink())
        self.assertFalse((folder / "OrvelundClient.exe").exists())
        self.assertTrue((folder / "OrvelundLauncher.exe").is_file())
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        # Once the links are gone, the next run removes the rest.
        for link in [p for p in folder.rglob("*") if p.is_symlink()]:
            link.unlink()
        run = self.uninstall_yes(exe)
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assertTrue(wait_gone(folder))
        for name in SIBLINGS:
            self.assertEqual(harness.files_under(base / name), before[name], repr(name))


class LinksLeadingNowhere(UninstallCase):
    def test_a_dangling_link_and_a_loop(self):
        # Wine lists neither to Windows programs; the uninstaller asks the file system whether
        # the folder is empty before it says it is removed.
        for where in ("", "launcher_assets/"):
            with self.subTest(where=where or "top"):
                harness.clean_user_state()
                # On the prefix's own drive, the volume of the uninstaller's TEMP folder, which
                # the emptiness question needs (the scratch folder may be on another one).
                games = harness.PREFIX / "drive_c" / "Games"
                shutil.rmtree(games, ignore_errors=True)
                folder = games / "Orvelund"
                exe = install(folder)
                outside = harness.scratch("links-nowhere-outside")
                (outside / "keep.txt").write_bytes(b"keep")
                (folder / f"{where}dangling").symlink_to(outside / "gone" / "save.sav")
                (folder / f"{where}loop").symlink_to(folder / f"{where}loop")
                run = self.uninstall_yes(exe)
                self.assert_box(run, DONE, partly_removed_text(r"C:\Games\Orvelund"))
                self.assert_no_removal_started(run)
                self.assertIsNotNone(harness.reg_query())  # the record stays for another run
                self.assertTrue((folder / "UninstallOrvelund.exe").is_file())
                self.assertFalse((folder / "OrvelundClient.exe").exists())
                self.assertEqual(harness.files_under(outside), {"keep.txt": b"keep"})
                (folder / f"{where}dangling").unlink()
                (folder / f"{where}loop").unlink()
                run = self.uninstall_yes(exe)
                self.assert_box(run, DONE, REMOVED_TEXT)
                self.assertTrue(wait_gone(folder))


if __name__ == "__main__":
    harness.main()
