"""What an uninstall removes, by how the folder came to be: a folder the installation created
goes whole, the launcher's downloads included; in a folder it did not create (an earlier
installation in a shared folder, a copy of an installation, an installation made before
folders carried the ownership record) only what the product wrote there goes, then the
folders that became empty, and the box names the folder that still holds files. A protected
folder is never an installation, on either side. A reinstall at once after an uninstall keeps
its own uninstaller. Links into a sibling whose name differs only by a trailing dot or space
never lead the uninstaller out of the folder.
"""
import shutil
import time
import unittest

import harness
from uninstall_support import (CONFIRM, DONE, INSTALLED, REMOVED, REMOVED_TEXT, YES, Run,
                            UninstallCase, install, partly_removed_text, user_state, wait_gone,
                            wait_removals_done)

RECORD = "UninstallOrvelund.id"
DOWNLOAD = {"downloads/patch-1.2.bin": b"patch the launcher fetched"}


def installed_as_clean(test, folder, extra=None):
    """The folder holds exactly the payload, the uninstaller copy, its record when `owned`, and
    `extra`."""
    files = harness.files_under(folder)
    test.assertTrue(files.pop("UninstallOrvelund.exe") == harness.SETUP_EXE.read_bytes(),
                    "the uninstaller is not a copy of the installer")
    files.pop(RECORD, None)
    test.assertEqual(sorted(files), sorted({**harness.files_under(harness.PAYLOAD), **(extra or {})}))


class ByOwnership(UninstallCase):
    def test_owned_adopted_and_recordless_folders(self):
        # (what, how the folder is made, what stays in it, the box's text)
        def created(folder):
            install(folder)

        def recordless(folder):
            # An installation made before folders carried the record: adopted.
            install(folder)
            (folder / RECORD).unlink()

        def copied(folder):
            # A copy of an installation, its record included: the record names the original.
            original = folder.parent / "original"
            install(original)
            shutil.copytree(original, folder, symlinks=True)
            harness.clean_user_state()
            harness.reg_delete()
            shutil.rmtree(original)
            install(folder)  # registers the copy; the folder is an earlier installation

        cases = (
            ("created by the installation", created, {}, REMOVED_TEXT),
            ("installed before folders had a record", recordless, DOWNLOAD, None),
            ("a copy of another installation", copied, DOWNLOAD, None),
        )
        for what, make, stays, text in cases:
            with self.subTest(what):
                harness.clean_user_state()
                folder = harness.scratch("ownership-" + make.__name__) / "Orvelund"
                make(folder)
                harness.put_files(folder, DOWNLOAD)
                run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
                self.assert_box(run, DONE, text or partly_removed_text(harness.win_path(folder)))
                self.assert_removed(run)
                wait_removals_done()
                if stays:
                    self.assertEqual(harness.files_under(folder), stays)
                else:
                    self.assertTrue(wait_gone(folder), f"{folder} is still there")

    def test_an_earlier_installation_in_a_shared_folder(self):
        # An earlier version installed with --dir C:\Games: its uninstaller and launcher at the
        # top, beside another game's saves. The new installation updates it in place and owns
        # only what it writes there.
        games = harness.scratch("ownership-shared") / "Games"
        harness.put_files(games, {"Other/save.dat": b"another game's save", "notes.txt": b"mano"})
        shutil.copyfile(harness.SETUP_EXE, games / "UninstallOrvelund.exe")
        shutil.copyfile(harness.PAYLOAD / "OrvelundLauncher.exe", games / "OrvelundLauncher.exe")
        code, out = harness.silent_install(games)
        self.assertEqual(code, 0, out)
        self.assertFalse((games / RECORD).exists(), "a folder it did not create is not its own")
        installed_as_clean(self, games, {"Other/save.dat": b"", "notes.txt": b""})
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(games))
        run = self.uninstall_yes(games / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(games)))
        self.assert_removed(run)
        wait_removals_done()
        self.assertEqual(harness.files_under(games),
                         {"Other/save.dat": b"another game's save", "notes.txt": b"mano"})


class ProtectedFolder(UninstallCase):
    def test_a_desktop_holding_an_uninstaller_copy(self):
        desktop = harness.desktop_dir()
        copy = desktop / "UninstallOrvelund.exe"
        notes = desktop / "notes.txt"
        shutil.copyfile(harness.SETUP_EXE, copy)
        notes.write_bytes(b"mano")
        self.addCleanup(lambda: [p.unlink() for p in (copy, notes) if p.exists()])
        own = desktop / "Orvelund"
        self.addCleanup(shutil.rmtree, own, True)
        # The installer never takes the desktop for an earlier installation: it installs into
        # an Orvelund folder inside it.
        code, out = harness.silent_install(desktop)
        self.assertEqual(code, 0, out)
        installed_as_clean(self, own)
        self.assertFalse((desktop / "OrvelundLauncher.exe").exists())
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(own))
        # The copy on the desktop removes its own file there and says that the desktop still
        # holds files; the desktop, the notes and the real installation stay.
        run = self.uninstall_yes(copy)
        self.assertEqual(run.caption, DONE)
        self.assertTrue(run.text.startswith("Orvelund pašalintas, tačiau dalis failų liko aplanke: "),
                        run.text)
        self.assertTrue(run.text.endswith("\\Desktop. Ištrinkite juos patys."), run.text)
        self.assertEqual(run.state_at_end, INSTALLED)
        wait_removals_done()
        self.assertFalse(copy.exists())
        self.assertEqual(notes.read_bytes(), b"mano")
        installed_as_clean(self, own)
        # The real one removes exactly its folder.
        run = self.uninstall_yes(own / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assert_removed(run)
        self.assertTrue(wait_gone(own))
        self.assertEqual(notes.read_bytes(), b"mano")


# When a silent reinstall starts after a confirmed uninstall, each a test: at once, or a moment
# later so that the uninstall's deferred removal (about 1 s after it ends) removes the folder
# while the reinstall looks at it, or has removed it before; or while the
# uninstall's box is open (None), when it waits.
REINSTALL_MOMENTS = (
    ("right after the uninstall", 0.0),
    ("0.6 s after the uninstall", 0.6),
    ("1.2 s after the uninstall", 1.2),
    ("1.8 s after the uninstall", 1.8),
    ("started while its box is open", None),
)


@harness.case_tests
class ReinstallRightAfter(UninstallCase):
    @harness.cases(REINSTALL_MOMENTS)
    def test_the_reinstall_keeps_its_uninstaller(self, row):
        when, delay = row
        folder = harness.scratch("reinstall-after") / "Orvelund"
        exe = install(folder)
        run = Run(exe)
        run.answer(YES)
        box = harness.wait_window(DONE, timeout=60)
        setup = None
        if delay is None:
            setup = harness.start_silent_install(folder)
            time.sleep(2)
            self.assertIsNone(setup.poll(), "the installation did not wait")
        harness.press_key(box, "Return")
        self.assertEqual(run.wait(), 0)
        if setup is None:
            time.sleep(delay)
            code, out = harness.silent_install(folder)
            self.assertEqual(code, 0, out)
        else:
            self.assertEqual(setup.wait(timeout=120), 0)
            setup.stdout.close()
        # Well after the uninstall's deferred removal has run.
        wait_removals_done()
        time.sleep(1)
        installed_as_clean(self, folder)
        self.assertTrue((folder / RECORD).is_file())
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query()["UninstallString"][1],
                         '"' + harness.win_path(folder) + '\\UninstallOrvelund.exe" --uninstall')


class TwinSiblings(UninstallCase):
    def test_links_into_a_sibling_named_with_a_trailing_dot_or_space(self):
        base = harness.scratch("twins")
        folder = base / "Orvelund"
        exe = install(folder)
        before = {}
        for i, name in enumerate(("Orvelund.", "Orvelund ")):
            sibling = base / name
            harness.put_files(sibling, {"save.dat": b"save %d" % i, f"own{i}.dat": b"own %d" % i})
            before[name] = harness.files_under(sibling)
            # A link of the same name as its target, and one of another name, at the top.
            (folder / "save.dat").unlink(missing_ok=True)
            (folder / "save.dat").symlink_to(sibling / "save.dat")
            (folder / f"link{i}.dat").symlink_to(sibling / f"own{i}.dat")
        run = self.uninstall_yes(exe)
        for name in before:
            self.assertEqual(harness.files_under(base / name), before[name], repr(name))
        # Wine cannot delete a link as such: the links stay, the box says so, the record stays.
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
        self.assertFalse((folder / "OrvelundClient.exe").exists())
        self.assertTrue((folder / "save.dat").is_symlink())
        self.assertIsNotNone(harness.reg_query())


class RetiredNamesTaken(UninstallCase):
    def test_the_copy_takes_a_free_name_and_no_user_file_goes(self):
        # A shared folder where the user keeps folders and files at the names the retired
        # uninstaller copy takes, "UninstallOrvelund-<n>.exe", for every process number the
        # uninstaller may have here: its copy takes another name, chosen before its box, and
        # the deferred removal deletes it; nothing of the user's goes.
        games = harness.scratch("retired-names") / "Games"
        users = {f"UninstallOrvelund-{n}.exe/keep.txt": b"mano" for n in range(4, 2048, 4)}
        users["UninstallOrvelund-1.exe"] = b"not a program"
        harness.put_files(games, {**users, "notes.txt": b"mano"})
        # An earlier installation there, which the new one updates in place.
        shutil.copyfile(harness.SETUP_EXE, games / "UninstallOrvelund.exe")
        shutil.copyfile(harness.PAYLOAD / "OrvelundLauncher.exe", games / "OrvelundLauncher.exe")
        code, out = harness.silent_install(games)
        self.assertEqual(code, 0, out)
        self.assertFalse((games / RECORD).exists(), "a folder it did not create is not its own")
        # One more, made after the installation: the uninstaller's own to leave.
        users["UninstallOrvelund-2.exe"] = b"not a program either"
        harness.put_files(games, {"UninstallOrvelund-2.exe": users["UninstallOrvelund-2.exe"]})
        run = self.uninstall_yes(games / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(games)))
        wait_removals_done()
        self.assertEqual(run.state_at_end, REMOVED, "the registration stayed")
        left = harness.files_under(games)
        self.assertEqual(sorted(set(left) - set(users) - {"notes.txt"}), [],
                         "the uninstaller's copy stayed")
        self.assertEqual(sorted(set(users) - set(left)), [], "the user's files went")
        self.assertEqual(left, {**users, "notes.txt": b"mano"})


if __name__ == "__main__":
    harness.main()
