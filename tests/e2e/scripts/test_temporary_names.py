"""The names the installer writes under for a moment (each shortcut's "Orvelund.lnk.new", the
uninstaller copy's "UninstallOrvelund.exe.new"): what somebody else put there (a link to a
file or a folder, a folder) is never written through, deleted or replaced; the installation
stops before its first write with the write-failure text. A plain file there is what a
stopped run left: it goes, and the installation is whole. A file of an earlier installation
that is a link (which Wine lists as a plain file) is not written through either."""
import shutil
import unittest

import harness
import shell_link

WRITE_FAILED = "Nepavyko įrašyti failo (galbūt žaidimas dar atidarytas?): "


def desktop_link_new(folder):
    return harness.desktop_dir() / "Orvelund.lnk.new"


def start_menu_link_new(folder):
    return harness.programs_dir() / "Orvelund" / "Orvelund.lnk.new"


def uninstaller_new(folder):
    return folder / "UninstallOrvelund.exe.new"


# (the case, the temporary name, whether an earlier installation is there, what is put there)
CASES = (
    ("a link to a file at the desktop link", desktop_link_new, False, "a link to a file"),
    ("a link to a folder at the desktop link", desktop_link_new, False, "a link to a folder"),
    ("a folder at the desktop link", desktop_link_new, False, "a folder"),
    ("a stale file of ours at the desktop link", desktop_link_new, False, "a stale file of ours"),
    ("a link to a file at the start menu link", start_menu_link_new, False, "a link to a file"),
    ("a link to a folder at the start menu link", start_menu_link_new, False, "a link to a folder"),
    ("a folder at the start menu link", start_menu_link_new, False, "a folder"),
    ("a stale file of ours at the start menu link", start_menu_link_new, False, "a stale file of ours"),
    ("a link to a file at the uninstaller copy", uninstaller_new, True, "a link to a file"),
    ("a link to a folder at the uninstaller copy", uninstaller_new, True, "a link to a folder"),
    ("a folder at the uninstaller copy", uninstaller_new, True, "a folder"),
    ("a stale file of ours at the uninstaller copy", uninstaller_new, True, "a stale file of ours"),
)


# (the case, the file of the earlier installation made a link to the letter)
REPLACED = (
    ("the client", "OrvelundClient.exe"),
    ("a picture below a folder", "launcher_assets/launcher_icon.png"),
)


@harness.case_tests
class TemporaryNames(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.root = harness.scratch("temporary_names")
        self.documents = self.root / "Documents"
        self.documents.mkdir()
        self.letter = self.documents / "letter.txt"
        self.letter.write_bytes(b"Dear friend, ...")
        self.saves = self.documents / "saves"
        self.saves.mkdir()
        (self.saves / "slot1.sav").write_bytes(b"a saved game")
        self.folder = self.root / "Games" / "Orvelund"
        for name_of in (desktop_link_new, start_menu_link_new):
            self.addCleanup(self.remove, name_of(self.folder))

    @staticmethod
    def remove(path):
        if path.is_symlink() or path.is_file():
            path.unlink()
        elif path.is_dir():
            shutil.rmtree(path)

    def plant(self, name, kind):
        name.parent.mkdir(parents=True, exist_ok=True)
        if kind == "a link to a file":
            name.symlink_to(self.letter)
        elif kind == "a link to a folder":
            name.symlink_to(self.saves, target_is_directory=True)
        elif kind == "a folder":
            name.mkdir()
            (name / "kept.txt").write_bytes(b"somebody's")
        else:
            name.write_bytes(b"half a file")

    def documents_unchanged(self):
        self.assertEqual(harness.files_under(self.documents),
                         {"letter.txt": b"Dear friend, ...", "saves/slot1.sav": b"a saved game"})

    @harness.cases(CASES)
    def test_what_is_at_a_temporary_name(self, row):
        _, name_of, earlier, kind = row
        if earlier:
            code, out = harness.silent_install(self.folder)
            self.assertEqual(code, 0, out)
            (self.folder / "OrvelundLauncher.exe").write_bytes(b"an older launcher")
            harness.clean_user_state()
        name = name_of(self.folder)
        self.plant(name, kind)
        planted = harness.snapshot(name.parent)
        before = harness.snapshot(self.folder) if earlier else None

        code, out = harness.silent_install(self.folder)

        self.documents_unchanged()
        if kind == "a stale file of ours":
            self.assertEqual(code, 0, out)
            self.assertFalse(name.exists() or name.is_symlink(), "the leftover stays: " + str(name))
            installed = harness.files_under(self.folder)
            self.assertEqual(installed["UninstallOrvelund.exe"], harness.SETUP_EXE.read_bytes())
            self.assertEqual(installed["OrvelundLauncher.exe"],
                             (harness.PAYLOAD / "OrvelundLauncher.exe").read_bytes())
            for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
                self.assertEqual(shell_link.read(link)["target"],
                                 harness.win_path(self.folder / "OrvelundLauncher.exe"))
            return
        self.assertEqual(code, 2, out)
        # What was put there is there as it was, and nothing was written: no shortcut, no
        # registration, the earlier installation as it was (or no folder at all).
        self.assertEqual(harness.snapshot(name.parent), planted)
        self.assertTrue(name.is_symlink() if kind.startswith("a link") else name.is_dir())
        self.assertIsNone(harness.reg_query())
        self.assertFalse(harness.desktop_shortcut().exists())
        self.assertFalse(harness.start_menu_shortcut().exists())
        if earlier:
            self.assertEqual(harness.snapshot(self.folder), before)
        else:
            self.assertFalse(self.folder.exists(), "the installation folder was made")



@harness.case_tests
class LinksAtReplacedNames(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.root = harness.scratch("replaced_names")
        self.letter = self.root / "Documents" / "letter.txt"
        self.letter.parent.mkdir()
        self.letter.write_bytes(b"Dear friend, ...")
        self.folder = self.root / "Games" / "Orvelund"
        code, out = harness.silent_install(self.folder)
        self.assertEqual(code, 0, out)
        harness.clean_user_state()

    @harness.cases(REPLACED)
    def test_a_file_of_the_installation_that_is_a_link(self, row):
        _, name = row
        (self.folder / name).unlink()
        (self.folder / name).symlink_to(self.letter)
        (self.folder / "OrvelundLauncher.exe").write_bytes(b"an older launcher")
        before = harness.snapshot(self.folder)

        code, out = harness.silent_install(self.folder)

        self.assertEqual(self.letter.read_bytes(), b"Dear friend, ...")
        self.assertEqual(code, 2, out)
        self.assertTrue((self.folder / name).is_symlink())
        self.assertEqual(harness.snapshot(self.folder), before)
        self.assertIsNone(harness.reg_query())


class LinkAtTheRecordsName(unittest.TestCase):
    def test_the_ownership_record_is_not_written_through_a_link(self):
        # A folder holding only a link at the record's name (Wine lists it as a plain file,
        # so the folder is taken as the product's own traces only): the installation goes
        # on, the record is not written, the letter it leads to is as it was.
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        root = harness.scratch("record_name")
        letter = root / "Documents" / "letter.txt"
        letter.parent.mkdir()
        letter.write_bytes(b"Dear friend, ...")
        folder = root / "Games" / "Orvelund"
        folder.mkdir(parents=True)
        (folder / "UninstallOrvelund.id").symlink_to(letter)

        code, out = harness.silent_install(folder)

        self.assertEqual(letter.read_bytes(), b"Dear friend, ...")
        self.assertTrue((folder / "UninstallOrvelund.id").is_symlink())
        self.assertEqual(code, 0, out)

if __name__ == "__main__":
    harness.main()
