"""The uninstaller under Wine: confirmation, removal of shortcuts, registration and the
installation folder, and the folders it must never remove."""
import shutil
import time
from pathlib import Path

import harness
import setup_screen_support as screen
from uninstall_support import (BUSY_PROGRAM, CONFIRM, DONE, INSTALLED, IN_USE_TEXT, NO, REMOVED,
                               REMOVED_TEXT, Run, UNINSTALLING_TEXT,
                               UninstallCase, YES, box_texts,
                               install, not_installation_text,
                               partly_removed_text,
                               removal_processes, removals,
                               user_state, wait_gone,
                               wait_removals_done)


class ConfirmedRemoval(UninstallCase):
    def test_installation_is_removed(self):
        # Plain, with spaces, and with the interpreter's operators (literal in quotes).
        for name in ("Orvelund", "My Games/Orvelund Online", "A&B (1) ^x; y,z=1'"):
            with self.subTest(folder=name):
                harness.clean_user_state()
                folder = harness.scratch("uninstall-yes") / name
                exe = install(folder)
                run = self.uninstall_yes(exe)
                self.assert_box(run, DONE, REMOVED_TEXT)
                # Shortcuts, start-menu folder and registration go before the completion box;
                # the folder's removal exists (created suspended) before the box says so, and
                # runs once the box is closed.
                self.assert_removed(run)
                self.assertEqual(len(run.removals_at_done), 1, run.removals_at_done)
                self.assertEqual(len(run.removals_at_end), 1, run.removals_at_end)
                # The interpreter works in C:\, never inside the folder it removes. A Wine
                # process starts in system32 and passes through other folders of the system
                # (its fonts' folder) as it starts up before it moves to its working folder:
                # until it has, look again.
                drive_c = (harness.PREFIX / "drive_c").resolve()
                if run.removal_dirs != [drive_c]:
                    def removal_dirs():
                        return [Path(cwd).resolve() for _, cwd in removals()]

                    def in_drive_c():
                        dirs = removal_dirs()
                        return dirs if dirs == [drive_c] else None
                    run.removal_dirs = harness.wait_for(
                        in_drive_c, timeout=5, interval=0.05,
                        what="the deferred removal working in C:\\",
                        found=lambda: f"first {run.removal_dirs}, now {removal_dirs()}")
                self.assertEqual(run.removal_dirs, [drive_c])
                self.assertTrue(wait_gone(folder,
                                          what=f"{folder} is still there"), f"{folder} is still there")
                print(f"{name}: folder gone {time.monotonic() - run.ended_at:.1f} s "
                      f"after the uninstaller ended")
                self.assertTrue(folder.parent.exists())
                wait_removals_done()

    def test_the_copy_goes_once_nothing_else_holds_it(self):
        # Something else (a scanner, an indexer) opens the retired copy as it appears and
        # keeps it for 4 s, past the removal's first tries: it is tried again each second
        # until it can go, and the folder with it.
        folder = harness.scratch("uninstall-held-copy") / "Orvelund"
        exe = install(folder)
        run = Run(exe)
        run.answer(YES)
        box = harness.wait_window(DONE, timeout=60, what="the completion box")
        ready = harness.scratch("uninstall-held-copy-ready") / "held"
        holder = harness.start(BUSY_PROGRAM, harness.win_path(folder) + "\\UninstallOrvelund-*.exe",
                               4000, env={"ORVELUND_BUSY_READY": harness.win_path(ready)})
        harness.press_key(box, "Return")
        self.assertEqual(run.wait(), 0)
        harness.wait_for(ready.exists, timeout=30, what="the retired copy held open")
        self.assertEqual(holder.wait(timeout=60), 0)
        self.assertTrue(wait_gone(folder, timeout=15))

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
        # While the box is open the removal is created but held, so the user may read it as
        # long as they like: well past the interpreter's pause, the uninstaller is intact.
        self.assertEqual(len(removal_processes()), 1)
        time.sleep(5)
        self.assertTrue((folder / "UninstallOrvelund.exe").is_file())
        harness.press_key(box, "Return")
        self.assertEqual(run.wait(), 0)
        self.assertTrue(wait_gone(folder))

    def test_an_older_installation_leaves_the_newer_ones_shortcuts_and_key(self):
        older = harness.scratch("uninstall-two") / "Senesnis"
        newer = harness.scratch("uninstall-two-newer") / "Orvelund"
        exe = install(older)
        install(newer)  # the shortcuts and the registration now name this one
        registration = harness.reg_query()
        run = self.uninstall_yes(exe)
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assertTrue(wait_gone(older))
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        self.assertTrue((newer / "OrvelundLauncher.exe").is_file())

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
        run = self.uninstall_yes(exe, *harness.silent_arguments(other))
        # Exit code 0, not the damaged pack's 1; nothing installed into the other folder.
        self.assert_removed(run)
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


# Known folders the uninstaller may be started from, each a test: (name, its folder).
KNOWN_FOLDERS = (
    ("desktop", harness.desktop_dir),
    ("downloads", lambda: harness.profile_dir() / "Downloads"),
    ("documents", lambda: harness.profile_dir() / "Documents"),
    ("profile", harness.profile_dir),
    ("local application data", lambda: harness.profile_dir() / "AppData" / "Local"),
    ("start menu programs", harness.programs_dir),
)


@harness.case_tests
class FolderSafety(UninstallCase):
    """Started anywhere but from an installation's own folder, a confirmed run deletes no
    file, keeps the real installation's shortcuts and registration, and says so. Started
    from a protected folder (a known folder, one above it, a drive root), it deletes the
    product's own files there and never the folder, and says which folder still holds files."""

    def run_from(self, folder, exe_name, launcher=True, env=None, exe_path=None, protected=False):
        """Places the uninstaller (and the launcher) in folder with a user file, with a real
        installation elsewhere; runs it, says Yes, and checks what changed."""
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
        real = harness.scratch("uninstall-safety") / "Orvelund"
        install(real)
        before = harness.files_under(folder)  # with the real installation's shortcuts
        real_files = harness.files_under(real)
        registration = harness.reg_query()
        run = self.uninstall_yes(exe_path or exe, env=env)
        shown = folder.name if exe_path is None else exe_path.split("\\")[-2]
        if protected:
            prefix = partly_removed_text("")[:-len(". Ištrinkite juos patys.")]
            self.assertEqual(run.caption, DONE)
            self.assertTrue(run.text.startswith(prefix), run.text)
            self.assertEqual(run.text[len(prefix):-len(". Ištrinkite juos patys.")]
                             .rstrip("\\").split("\\")[-1], shown)
            self.assertEqual(len(run.removals_at_end), 1, run.removals_at_end)
            self.assertNotIn("rmdir", run.removals_at_end[0])  # never the folder
            wait_removals_done()
            # The product's own files went; the folder and everything else in it stay.
            expected = {k: v for k, v in before.items()
                        if k not in (exe_name, "OrvelundLauncher.exe")}
            self.assertEqual(harness.files_under(folder), expected)
        else:
            self.assertEqual(run.caption, CONFIRM)
            prefix = not_installation_text("")
            self.assertTrue(run.text.startswith(prefix), run.text)
            self.assertEqual(run.text[len(prefix):].rstrip("\\").split("\\")[-1], shown)
            self.assert_no_removal_started(run)
            self.assertEqual(harness.files_under(folder), before)
        # The real installation elsewhere is whole and can still be uninstalled.
        self.assertEqual(run.state_at_done, INSTALLED)
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        self.assertEqual(harness.files_under(real), real_files)
        return run

    def test_installer_started_from_a_downloads_folder(self):
        folder = harness.scratch("uninstall-downloads")
        (folder / "nuotrauka.png").write_bytes(b"\x89PNG")
        self.run_from(folder, "OrvelundSetup.exe", launcher=False)

    def test_uninstaller_without_a_launcher_beside_it(self):
        self.run_from(harness.scratch("uninstall-nolauncher"), "UninstallOrvelund.exe",
                      launcher=False)

    @harness.cases(KNOWN_FOLDERS)
    def test_known_folders(self, row):
        folder = row[1]()
        self.assertTrue(folder.is_dir(), folder)
        self.run_from(folder, "UninstallOrvelund.exe", protected=True)

    def map_drive(self, letter, target):
        drive = harness.PREFIX / "dosdevices" / f"{letter}:"
        if drive.is_symlink():
            drive.unlink()
        drive.symlink_to(target)
        self.addCleanup(drive.unlink)

    def test_drive_root(self):
        root = harness.scratch("uninstall-drive-root")
        self.map_drive("r", root)
        run = self.run_from(root, "UninstallOrvelund.exe", exe_path=r"R:\UninstallOrvelund.exe",
                            protected=True)
        self.assertEqual(run.text, partly_removed_text("R:\\"))

    def test_protected_folder_under_another_name(self):
        # Documents by the Unix root's drive Z:, and by a second drive letter mapped to the
        # profile: names the known-folder list does not hold.
        documents = harness.profile_dir() / "Documents"
        self.map_drive("s", harness.profile_dir())
        for exe_path in (harness.win_path(documents) + "\\UninstallOrvelund.exe",
                         r"S:\Documents\UninstallOrvelund.exe"):
            with self.subTest(exe=exe_path):
                run = self.run_from(documents, "UninstallOrvelund.exe", exe_path=exe_path,
                                    protected=True)
                self.assertEqual(run.text, partly_removed_text(exe_path.rsplit("\\", 1)[0]))

    def test_folder_name_with_percent_and_ampersand(self):
        # Expanded by the interpreter, this name would point at the decoy folder beside it.
        # The uninstaller empties the folder itself, but cannot hand its own file to the
        # interpreter: it says so and keeps the registration.
        base = harness.scratch("uninstall-percent")
        decoy = base / "decoy"
        decoy.mkdir()
        (decoy / "svarbu.txt").write_text("svarbu")
        folder = base / "Orvelund & Co%ORVELUND_TAIL%"
        exe = install(folder)
        registration = harness.reg_query()
        run = self.uninstall_yes(exe, env={"ORVELUND_TAIL": "\\..\\decoy"})
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
        self.assert_no_removal_started(run)
        self.assertEqual(harness.files_under(decoy), {"svarbu.txt": b"svarbu"})
        self.assertEqual(sorted(harness.files_under(folder)), ["UninstallOrvelund.exe"])
        self.assertEqual(run.state_at_done, (False, False, False, True))
        self.assertEqual(harness.reg_query(), registration)


class UserDataBeside(UninstallCase):
    """A folder that already holds other games and notes: the installation goes into an
    Orvelund folder of its own inside it, and uninstalling removes exactly that."""

    def shared_folder(self, name, folder_name):
        shared = harness.scratch(name) / folder_name
        (shared / "Kitas žaidimas").mkdir(parents=True)
        (shared / "Kitas žaidimas" / "game.exe").write_bytes(b"MZ other game")
        (shared / "užrašai.txt").write_text("mano užrašai")
        return shared, harness.files_under(shared)

    def round_trip(self, shared, before):
        folder = shared / "Orvelund"
        self.assertTrue((folder / "OrvelundLauncher.exe").is_file())
        self.assertFalse((shared / "OrvelundLauncher.exe").exists())
        self.assertEqual({k: v for k, v in harness.files_under(shared).items()
                          if not k.startswith("Orvelund/")}, before)
        # Shortcuts and registration name the folder actually used.
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(folder))
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assert_removed(run)
        self.assertTrue(wait_gone(folder))
        self.assertEqual(harness.files_under(shared), before)

    def test_by_dir(self):
        shared, before = self.shared_folder("uninstall-beside-dir", "Games")
        code, out = harness.silent_install(shared)
        self.assertEqual(code, 0, out)
        self.round_trip(shared, before)

    def test_by_the_typed_field(self):
        shared, before = self.shared_folder("uninstall-beside-typed", "My Games")
        self.assertIsNone(screen.install_by_typing(shared))
        self.round_trip(shared, before)


class Links(UninstallCase):
    def test_links_inside_the_folder_are_never_followed(self):
        # A user moved the saves elsewhere and left links in their place (Unix symbolic
        # links: under Wine every one of them is such a link).
        outside = harness.scratch("uninstall-links-outside")
        (outside / "saves").mkdir()
        (outside / "saves" / "slot1.sav").write_bytes(b"save")
        (outside / "saves" / "deeper").mkdir()
        (outside / "saves" / "deeper" / "slot2.sav").write_bytes(b"save2")
        (outside / "config.ini").write_text("[user]")
        before = harness.files_under(outside)
        folder = harness.scratch("uninstall-links") / "Orvelund"
        exe = install(folder)
        (folder / "saves").symlink_to(outside / "saves")
        (folder / "launcher_assets" / "config.ini").symlink_to(outside / "config.ini")
        registration = harness.reg_query()
        run = self.uninstall_yes(exe)
        self.assertEqual(harness.files_under(outside), before)
        # Wine cannot delete a link as such, so the links stay, the box says so, and the
        # launcher, shortcuts and registration stay for another run.
        self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
        self.assert_no_removal_started(run)
        self.assertTrue((folder / "saves").is_symlink())
        self.assertTrue((folder / "launcher_assets" / "config.ini").is_symlink())
        self.assertFalse((folder / "OrvelundClient.exe").exists())
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query(), registration)
        # Once the user has removed the links, the next run removes the rest.
        (folder / "saves").unlink()
        (folder / "launcher_assets" / "config.ini").unlink()
        run = self.uninstall_yes(exe)
        self.assert_box(run, DONE, REMOVED_TEXT)
        self.assertTrue(wait_gone(folder))
        self.assertEqual(user_state(), REMOVED)
        self.assertEqual(harness.files_under(outside), before)


class FilesInUse(UninstallCase):
    def test_a_running_program_of_the_installation_changes_nothing(self):
        cases = (
            # A program that keeps its own file open, in a folder of the installation.
            ("a running program keeping its file open", "bin/Žaidimas.exe", BUSY_PROGRAM),
            # The installed launcher itself, running.
            ("the launcher running", "OrvelundLauncher.exe", None),
        )
        for what, name, program in cases:
            with self.subTest(what):
                harness.clean_user_state()
                folder = harness.scratch("uninstall-in-use") / "Orvelund"
                exe = install(folder)
                running = folder / name
                if program is not None:
                    running.parent.mkdir(parents=True, exist_ok=True)
                    shutil.copyfile(program, running)
                before = harness.files_under(folder)
                registration = harness.reg_query()
                ready = harness.scratch("uninstall-in-use-ready") / "holds its file"
                proc = harness.start(running, env={"ORVELUND_BUSY_READY": harness.win_path(ready)})
                try:
                    # Running: the busy program says when it holds its file. The launcher
                    # says nothing when it has started, and waiting only for its window was
                    # not enough under load (the next run's box now and then never ended):
                    # it gets time.
                    if program is not None:
                        self.assertTrue(harness.wait_for(ready.exists, timeout=60))
                    else:
                        time.sleep(2)
                    self.assertIsNone(proc.poll())
                    run = self.uninstall_yes(exe)
                    self.assert_box(run, CONFIRM, IN_USE_TEXT)
                    self.assert_no_removal_started(run)
                    self.assertEqual(harness.files_under(folder), before)
                    self.assertEqual(user_state(), INSTALLED)
                    self.assertEqual(harness.reg_query(), registration)
                finally:
                    proc.kill()
                    proc.wait(timeout=30)
                    proc.stdout.close()
                # Once it has ended, everything goes.
                time.sleep(1)
                run = self.uninstall_yes(exe)
                self.assert_box(run, DONE, REMOVED_TEXT)
                self.assert_removed(run)
                self.assertTrue(wait_gone(folder))
                wait_removals_done()


class Twice(UninstallCase):
    def test_a_second_uninstaller_while_the_first_runs_is_told_and_changes_nothing(self):
        folder = harness.scratch("uninstall-twice") / "Orvelund"
        exe = install(folder)
        first = Run(exe)
        first.answer(YES)
        box = harness.wait_window(DONE, timeout=60)
        self.assertIsNotNone(box)
        before = harness.files_under(folder)
        # Started while the first one's completion box is open: it is told that an uninstall
        # runs, and changes nothing.
        second = harness.start(exe, "--uninstall")
        warning = harness.wait_for(lambda: [b for b in harness.find_windows(CONFIRM)
                                            if UNINSTALLING_TEXT in box_texts(CONFIRM)],
                                   timeout=60, interval=0.3, what="the second uninstaller said nothing")
        self.assertTrue(warning, "the second uninstaller said nothing")
        harness.press_key(warning[0], "Return")
        self.assertEqual(second.wait(timeout=60), 0)
        second.stdout.close()
        self.assertEqual(harness.files_under(folder), before)
        harness.press_key(box, "Return")
        self.assertEqual(first.wait(), 0)
        self.assertEqual(first.state_at_end, REMOVED)
        # The first one's copy went by the name it gave it, and the folder with it.
        self.assertTrue(wait_gone(folder,
                                  what=f"{folder} is still there"), f"{folder} is still there")


if __name__ == "__main__":
    harness.main()
