"""Which folder an installation takes, and what a later uninstall may touch: the folder is
the product's own from the first day, so whatever is put beside it later survives, and a copy
of the uninstaller started anywhere else owns nothing of a real installation.
"""
import shutil
import subprocess
import time
import unittest

import harness
import pe_resources
import setup_screen_support as screen
from uninstall_support import (CONFIRM, DONE, INSTALLED, REMOVED, REMOVED_TEXT, UninstallCase,
                            install, not_installation_text, partly_removed_text, user_state,
                            wait_gone, wait_removals_done)

OTHER_GAME = {"Kitas žaidimas/game.exe": b"MZ other game", "Kitas žaidimas/saves/1.sav": b"1"}
SAVES = {"saves/slot1.sav": b"level 12", "settings.ini": b"[video]\nfullscreen=1\n"}


class FolderMadeAgain(UninstallCase):
    def test_a_folder_made_again_with_its_installation_copied_back_keeps_the_saves(self):
        # The installation folder deleted and made again at its path (Wine on ext4 gives it
        # its old file id at once), the installation and its record copied back from a copy
        # kept beside it, saves added: not the folder the installer made, so its uninstall
        # takes the product's files only and leaves the saves and the folder.
        base = harness.scratch("ownership-remade")
        folder = base / "Orvelund"
        install(folder)
        kept = base / "kept"
        shutil.copytree(folder, kept)
        old_inode = folder.stat().st_ino
        shutil.rmtree(folder)
        folder.mkdir()
        print("the folder made again has", "its old inode" if folder.stat().st_ino == old_inode
              else "another inode", flush=True)
        # Copied back a few seconds after the record was written, as any restore comes.
        written = (kept / "UninstallOrvelund.id").stat().st_mtime
        time.sleep(max(0.0, written + 4 - time.time()))
        shutil.copytree(kept, folder, dirs_exist_ok=True)
        harness.put_files(folder, SAVES)
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
        self.assert_removed(run)
        wait_removals_done()
        self.assertEqual(harness.files_under(folder), SAVES)


class StoppedUninstall(UninstallCase):
    def test_a_folder_left_with_only_the_uninstaller_is_the_installations_own_again(self):
        # What an uninstall stopped just before its copy takes its retired name leaves: the
        # product's uninstaller alone in the folder, no registration. The installer run again
        # takes the folder as its own, as a clean installation does (its record written).
        folder = harness.scratch("ownership-stopped") / "Orvelund"
        exe = install(folder)
        for path in folder.iterdir():
            if path.name != "UninstallOrvelund.exe":
                shutil.rmtree(path) if path.is_dir() else path.unlink()
        harness.clean_user_state()
        install(folder)
        self.assertTrue((folder / "UninstallOrvelund.id").is_file(),
                        "no ownership record: " + ", ".join(sorted(p.name for p in folder.iterdir())))
        run = self.uninstall_yes(exe)
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assertTrue(wait_gone(folder))


class FolderGivenEmpty(UninstallCase):
    def uninstall_and_check(self, given, later):
        """The installation went into given/Orvelund; `later` (files put into `given` after
        the installation) and `given` itself survive its uninstall."""
        folder = given / "Orvelund"
        self.assertTrue((folder / "UninstallOrvelund.exe").is_file())
        self.assertFalse((given / "OrvelundLauncher.exe").exists())
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(folder))
        harness.put_files(given, later)
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assert_removed(run)
        self.assertTrue(wait_gone(folder))
        self.assertEqual(harness.files_under(given), later)

    def test_an_empty_folder_later_shared(self):
        games = harness.scratch("ownership-empty") / "Games"
        games.mkdir()
        code, out = harness.silent_install(games)
        self.assertEqual(code, 0, out)
        self.uninstall_and_check(games, OTHER_GAME)

    def test_an_empty_folder_named_orvelund_is_used_as_it_is(self):
        folder = harness.scratch("ownership-named") / "orvelund"
        folder.mkdir()
        install(folder)
        self.assertFalse((folder / "Orvelund").exists())
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assertTrue(wait_gone(folder))

    def empty_known_folder(self, name):
        """The known folder `name` of the prefix, made empty for the test."""
        profile = harness.profile_dir()
        users = harness.PREFIX / "drive_c" / "users"
        folder = {
            "Saved Games": profile / "Saved Games",
            "Public Documents": users / "Public" / "Documents",
            "SendTo": profile / "AppData" / "Roaming" / "Microsoft" / "Windows" / "SendTo",
            "Documents": profile / "Documents",
        }[name]
        folder.mkdir(parents=True, exist_ok=True)
        self.assertEqual(list(folder.iterdir()), [], f"{name} is not empty in the prefix")
        self.addCleanup(lambda: [shutil.rmtree(p) if p.is_dir() else p.unlink()
                                 for p in folder.iterdir()])
        return folder

    def known_folder_round_trips(self, name):
        """The empty known folder given as --dir, then typed into the window's field: each time
        the installation goes into an Orvelund folder inside it, and its uninstall leaves the
        known folder and what was put there later."""
        folder = self.empty_known_folder(name)
        with self.subTest(folder=name, given="--dir"):
            harness.clean_user_state()
            code, out = harness.silent_install(folder)
            self.assertEqual(code, 0, out)
            self.uninstall_and_check(folder, {"kita programa.lnk": b"L\0\0\0 another"})
            for p in folder.iterdir():
                p.unlink()
        with self.subTest(folder=name, given="typed in the window"):
            harness.clean_user_state()
            self.assertIsNone(screen.install_by_typing(folder, shots="known"))
            self.uninstall_and_check(folder, {"kita programa.lnk": b"L\0\0\0 another"})
            for p in folder.iterdir():
                p.unlink()

    # One test a known folder, so that they run side by side.
    def test_empty_saved_games(self):
        self.known_folder_round_trips("Saved Games")

    def test_empty_public_documents(self):
        self.known_folder_round_trips("Public Documents")

    def test_empty_send_to(self):
        self.known_folder_round_trips("SendTo")

    def test_empty_documents(self):
        self.known_folder_round_trips("Documents")


class LooseProductFiles(UninstallCase):
    """A folder of the user's games, saves and notes holding a loose copy of the launcher or
    of the uninstaller (a portable copy unzipped there) is no installation."""

    def test_dir_with_a_loose_launcher_or_uninstaller(self):
        for loose, source in (("OrvelundLauncher.exe", harness.PAYLOAD / "OrvelundLauncher.exe"),
                              ("UninstallOrvelund.exe", harness.BUILD / "tests" / "busy_program.exe")):
            with self.subTest(loose=loose):
                harness.clean_user_state()
                shared = harness.scratch("ownership-loose") / "Mano žaidimai"
                harness.put_files(shared, OTHER_GAME)
                harness.put_files(shared, {"užrašai.txt": "mano užrašai".encode()})
                shutil.copyfile(source, shared / loose)
                before = harness.files_under(shared)
                code, out = harness.silent_install(shared)
                self.assertEqual(code, 0, out)
                folder = shared / "Orvelund"
                self.assertTrue((folder / "OrvelundLauncher.exe").is_file())
                self.assertEqual({k: v for k, v in harness.files_under(shared).items()
                                  if not k.startswith("Orvelund/")}, before)
                run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
                self.assert_box(run, DONE, REMOVED_TEXT)
                self.assertTrue(wait_gone(folder))
                self.assertEqual(harness.files_under(shared), before)


class StrayCopies(UninstallCase):
    """A copy of the setup program in a folder above a real installation owns nothing of it:
    its shortcuts and record stay, and the box says that nothing was deleted."""

    def check_stray(self, stray, real):
        install(real)
        shutil.copyfile(harness.SETUP_EXE, stray)
        self.addCleanup(stray.unlink)
        real_files = harness.files_under(real)
        registration = harness.reg_query()
        run = self.uninstall_yes(stray)
        self.assertEqual(run.caption, CONFIRM)
        prefix = not_installation_text("")
        self.assertTrue(run.text.startswith(prefix), run.text)
        self.assertTrue(run.text.endswith("\\" + stray.parent.name), run.text)
        self.assert_no_removal_started(run)
        self.assertEqual(run.state_at_done, INSTALLED)
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        self.assertEqual(harness.files_under(real), real_files)

    def test_copy_in_the_parent_folder(self):
        games = harness.scratch("ownership-stray") / "Games"
        self.check_stray(games / "OrvelundSetup.exe", games / "Orvelund")

    def test_copy_in_local_app_data_beside_the_default_installation(self):
        local = harness.profile_dir() / "AppData" / "Local"
        real = local / "Orvelund"
        self.addCleanup(lambda: shutil.rmtree(real, ignore_errors=True))
        self.check_stray(local / "OrvelundSetup.exe", real)


# (what the pack carries, its entry): besides the launcher and data/game.dat, one entry where
# the installer keeps its own file.
OWN_NAME_ENTRIES = (
    ("the ownership record's name", "UninstallOrvelund.id"),
    ("a short name of the uninstaller", "UNINST~1.EXE"),
    ("a folder at the uninstaller's temporary name", "UninstallOrvelund.exe.new/x.txt"),
)


@harness.case_tests
class PackAtTheProductsNames(UninstallCase):
    """A pack with an entry at one of the product's own names in the folder: the installer
    writes none of it, so the folder it made stays its own (its record the product's) and its
    uninstall removes it whole."""

    @harness.cases(OWN_NAME_ENTRIES)
    def test_an_entry_at_the_products_name_is_not_installed(self, case):
        _, own_entry = case
        root = harness.scratch("ownership-own-names")
        planted = b"Orvelund installation folder\r\nsomebody else's record\r\n"
        launcher = root / "launcher"
        launcher.write_bytes((harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes())
        other = root / "other"
        other.write_bytes(planted)
        pack = root / "own-names.pak"
        subprocess.run([str(harness.HOST_TOOLS / "orvelund-pack"), "assemble", str(pack),
                        f"OrvelundLauncher.exe={launcher}", f"data/game.dat={other}",
                        f"{own_entry}={other}"], check=True)
        exe = root / "OrvelundSetupOwnNames.exe"
        exe.write_bytes(pe_resources.with_pack(harness.SETUP_EXE.read_bytes(), pack.read_bytes()))

        folder = root / "Games" / "Orvelund"
        code, out = harness.silent_install(folder, exe=exe)
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(p.name for p in folder.iterdir()),
                         ["OrvelundLauncher.exe", "UninstallOrvelund.exe", "UninstallOrvelund.id",
                          "data"])
        self.assertEqual((folder / "data" / "game.dat").read_bytes(), planted)
        self.assertNotEqual((folder / "UninstallOrvelund.id").read_bytes(), planted,
                            "the pack's entry was written over the ownership record")
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assert_removed(run)
        self.assertTrue(wait_gone(folder))
        self.assertEqual(list((root / "Games").iterdir()), [])


if __name__ == "__main__":
    harness.main()
