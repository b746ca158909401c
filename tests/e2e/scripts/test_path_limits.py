"""Near the path-length limits (an installation folder of 230 to 260 characters, its files
well past 260) the installer and the uninstaller either do all their work (files, the
uninstaller copy, both shortcuts, the record) or stop and say what is left: never a success
with anything of the installation missing, nor a success box with anything of it still
there."""
import unittest

import harness
import shell_link
from uninstall_support import (DONE, INSTALLED, REMOVED, REMOVED_TEXT, UninstallCase,
                            partly_removed_text, user_state, wait_gone, wait_removals_done)


def folder_of_length(base, length):
    """A folder under `base` whose Windows path is exactly `length` characters."""
    prefix = harness.win_path(base) + "\\"
    rest = length - len(prefix)
    assert rest > 12, "the scratch folder is too deep for this length"
    parts = []
    while rest > 0:
        part = min(rest, 60)
        if rest - part in range(1, 3):  # no name of one or two characters at the end
            part -= 3
        parts.append(("ilgas-" + "x" * 60)[:part])
        rest -= part + 1
    folder = base.joinpath(*parts)
    assert len(harness.win_path(folder)) == length, (len(harness.win_path(folder)), length)
    return folder


class LongFolders(UninstallCase):
    def test_installation_and_uninstall_near_the_limits(self):
        for length in (230, 247, 259):
            with self.subTest(length=length):
                harness.clean_user_state()
                base = harness.scratch(f"long-{length}")
                folder = folder_of_length(base, length - len("\\Orvelund")) / "Orvelund"
                code, out = harness.silent_install(folder)
                if code != 0:
                    # Stopped: it says so, and left no record, shortcut or uninstaller claiming
                    # an installation.
                    self.assertEqual(code, 2, out)
                    self.assertFalse(folder.exists(), "stopped after it had begun")
                    self.assertIsNone(harness.reg_query())
                    self.assertFalse(harness.desktop_shortcut().exists())
                    continue
                files = harness.files_under(folder)
                files.pop("UninstallOrvelund.id")
                self.assertTrue(files.pop("UninstallOrvelund.exe") == harness.SETUP_EXE.read_bytes())
                self.assertTrue(files == harness.files_under(harness.PAYLOAD), "files differ")
                self.assertEqual(user_state(), INSTALLED)
                launcher = harness.win_path(folder) + "\\OrvelundLauncher.exe"
                for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
                    target = shell_link.read(link)["target"] or ""
                    self.assertEqual(target.lower(), launcher.lower(), link)
                self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(folder))

                run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
                if run.text == REMOVED_TEXT:
                    self.assert_removed(run)
                    self.assertTrue(wait_gone(folder,
                                              what=f"{folder} is still there"), f"{folder} is still there")
                else:
                    self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
                    self.assertTrue(folder.exists())
                    self.assertIsNotNone(harness.reg_query())  # it can be run again
                wait_removals_done()


# Folders whose uninstaller copy's retired name passes 260 characters: the longest folder
# that still takes shortcuts (its launcher path 259), and a longer one without them.
RETIRED_COPY_FOLDERS = (
    ("a folder of 238 with shortcuts", 238, ()),
    ("a folder of 250 without shortcuts", 250, ("--no-shortcuts",)),
)


@harness.case_tests
class RetiredCopyPastTheLimit(UninstallCase):
    @harness.cases(RETIRED_COPY_FOLDERS)
    def test_uninstall(self, row):
        what, length, options = row
        base = harness.scratch("retired-" + str(length))
        folder = folder_of_length(base, length - len("\\Orvelund")) / "Orvelund"
        code, out = harness.silent_install(folder, *options)
        self.assertEqual(code, 0, out)
        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        wait_removals_done()
        # The deferred removal ran its course: whatever the box said is what is there now.
        if run.text == REMOVED_TEXT:
            self.assertFalse(folder.exists(), f"{what}: a success box, and the folder holds "
                             f"{sorted(harness.files_under(folder)) if folder.exists() else ''}")
            self.assertIsNone(harness.reg_query())
        else:
            self.assert_box(run, DONE, partly_removed_text(harness.win_path(folder)))
            self.assertTrue((folder / "UninstallOrvelund.exe").exists(), what)
            self.assertIsNotNone(harness.reg_query(), what)  # it can be run again


if __name__ == "__main__":
    harness.main()
