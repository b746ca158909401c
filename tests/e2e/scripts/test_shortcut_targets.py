"""The shortcuts of installations whose folder names hold letters outside the ANSI code page
(Wine's shell keeps a link's path text in it, a best-fit copy: "Ažuolas" for "Ąžuolas"),
a replaced character, or a surrogate without its pair: the uninstall removes both links and
touches nothing else, and the shell starts the launcher from each link."""
import shutil

import harness
from uninstall_support import (INSTALLED, REMOVED, REMOVED_TEXT, UninstallCase, user_state,
                               wait_gone)

SHELL_START = harness.BUILD / "tests" / "shell_start.exe"
GAMES = harness.PREFIX / "drive_c" / "Games"

# (case, the folder's name as given to the installer, the name the folder has then). A
# "\\uXXXX" in the given name is that UTF-16 code unit, handed over by a Windows program
# (no Unix command line carries an unpaired surrogate).
FOLDERS = (
    ("a with ogonek and z with caron", "Ąžuolas", "Ąžuolas"),
    ("e with dot above", "ėglė", "ėglė"),
    ("a replaced character", "A\ufffdB", "A\ufffdB"),
    ("an unpaired surrogate", "A\\uD800B", "A\ufffdB"),
    ("z with caron of the ansi code page", "Žaidimas", "Žaidimas"),
    ("e with acute of the ansi code page", "Café", "Café"),
)

# (case, the folder's name): one the ANSI code page holds, one it does not.
OPENED = (
    ("an ansi name", "Café"),
    ("a name outside the ansi code page", "Ąžuolas"),
)


def c_path(path):
    """The drive C: form of a path inside the prefix's drive_c, as the shell names it there."""
    return "C:\\" + str(path.relative_to(harness.PREFIX / "drive_c")).replace("/", "\\")


def install(given):
    """Installs silently into C:\\Games\\<given> with both shortcuts; exit code and output."""
    folder = "C:\\Games\\" + given
    if "\\u" in given:
        command = " ".join(['"%s"' % harness.win_path(harness.SETUP_EXE),
                            *harness.silent_arguments('"%s"' % folder)])
        return harness.run(SHELL_START, "run", command)
    return harness.silent_install(folder)


def fresh_games():
    shutil.rmtree(GAMES, ignore_errors=True)
    GAMES.mkdir(parents=True)
    # A neighbour of the installation, and files of others beside the shortcuts.
    harness.put_files(GAMES / "Kaimynas", {"save.sav": b"neighbour", "Orvelund.lnk": b"not ours"})
    harness.put_files(harness.desktop_dir(), {"kita.txt": b"another's"})
    harness.put_files(harness.programs_dir(), {"Kita/kita.txt": b"another's"})


def others():
    """What an uninstall must leave as it is: the neighbour, and the shortcut folders but the
    product's links and its Start-menu folder."""
    ours = {"Orvelund.lnk", "Orvelund", "Orvelund/Orvelund.lnk"}
    return {where: {name: facts for name, facts in harness.snapshot(where).items()
                    if name.replace("\\", "/") not in ours}
            for where in (GAMES / "Kaimynas", harness.desktop_dir(), harness.programs_dir())}


@harness.case_tests
class LinksRemoved(UninstallCase):
    @harness.cases(FOLDERS)
    def test_uninstall_removes_both_links(self, row):
        _, given, stored = row
        fresh_games()
        code, out = install(given)
        self.assertEqual(code, 0, out)
        folder = GAMES / stored
        self.assertTrue((folder / "OrvelundLauncher.exe").is_file(),
                        "not installed in %r: %s" % (stored, sorted(p.name for p in GAMES.iterdir())))
        self.assertEqual(user_state(), INSTALLED)
        self.assertEqual(harness.reg_query()["InstallLocation"][1], "C:\\Games\\" + stored)
        before = others()

        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, "Orvelund", REMOVED_TEXT)
        self.assertEqual(run.state_at_done[:3], REMOVED[:3], "a link or its folder stayed")
        self.assertTrue(wait_gone(folder))
        self.assertEqual(user_state(), REMOVED)
        self.assertEqual(others(), before)

    def test_links_naming_the_full_path_are_removed(self):
        # Links that name the launcher by its full path, as earlier builds wrote them (the
        # ANSI text of such a link is the best-fit copy): still the installation's own.
        fresh_games()
        code, out = install("Ąžuolas")
        self.assertEqual(code, 0, out)
        folder = GAMES / "Ąžuolas"
        for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
            code, out = harness.run(SHELL_START, "link", c_path(link),
                                    "C:\\Games\\Ąžuolas\\OrvelundLauncher.exe",
                                    "C:\\Games\\Ąžuolas")
            self.assertEqual(code, 0, out)

        run = self.uninstall_yes(folder / "UninstallOrvelund.exe")
        self.assert_box(run, "Orvelund", REMOVED_TEXT)
        self.assertEqual(run.state_at_done[:3], REMOVED[:3], "a link or its folder stayed")
        self.assertTrue(wait_gone(folder))

    def test_links_into_the_best_fit_namesake_stay(self):
        # "Ažuolas" is what the ANSI reading of a link into "Ąžuolas" gives: an installation
        # there is another one, and its uninstall leaves the first one's links and record.
        fresh_games()
        code, out = install("Ąžuolas")
        self.assertEqual(code, 0, out)
        namesake = GAMES / "Ažuolas"
        code, out = harness.silent_install("C:\\Games\\Ažuolas", "--no-shortcuts",
                                           "--no-registry")
        self.assertEqual(code, 0, out)
        links = {link: link.read_bytes()
                 for link in (harness.desktop_shortcut(), harness.start_menu_shortcut())}
        registration = harness.reg_query()

        run = self.uninstall_yes(namesake / "UninstallOrvelund.exe")
        self.assert_box(run, "Orvelund", REMOVED_TEXT)
        self.assertTrue(wait_gone(namesake))
        self.assertEqual({link: link.read_bytes() for link in links if link.exists()}, links,
                         "the links of the installation in Ąžuolas were removed or changed")
        self.assertEqual(harness.reg_query(), registration)
        self.assertTrue((GAMES / "Ąžuolas" / "OrvelundLauncher.exe").is_file())


@harness.case_tests
class OpenedByTheShell(UninstallCase):
    @harness.cases(OPENED)
    def test_each_link_starts_the_launcher(self, row):
        _, name = row
        fresh_games()
        code, out = install(name)
        self.assertEqual(code, 0, out)
        record = GAMES / "launch.txt"
        for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
            with self.subTest(link=link.name, where=link.parent.name):
                record.unlink(missing_ok=True)
                code, out = harness.run(SHELL_START, "open", c_path(link),
                                        env={"ORVELUND_LAUNCH_RECORD": "C:\\Games\\launch.txt"})
                self.assertEqual(code, 0, out)
                lines = harness.wait_for(
                    lambda: record.is_file() and record.read_text("utf-8").splitlines(),
                    timeout=30, what="the launcher started from %s to write its record" % link)
                working_folder, command_line = lines[0], lines[1]
                # Started in the installation folder, as the installed launcher.
                self.assertEqual(working_folder, "C:\\Games\\" + name)
                program = command_line.strip().split('"')[1] if command_line.startswith('"') \
                    else command_line.split()[0]
                self.assertTrue(program.endswith("\\OrvelundLauncher.exe"), command_line)


if __name__ == "__main__":
    harness.main()
