"""Every interruption converges: an installation, a reinstall or an uninstall killed at
points spread over its run leaves a machine from which running the registered uninstall
command (or, when the uninstaller copy is already gone, the installer again) reaches the
clean end: the installation complete and byte-identical to a clean one, or the installation,
its shortcuts and its record all gone, and nothing else changed.

Each row, a test of its own, starts the run, waits until the file system shows the row's
point (the kill lands a moment later, wherever the run has got to by then), kills the Windows
process (SIGKILL of its Wine process, as a power cut or the task manager ends it), checks that
nothing the product started is left running, runs the way back, and compares with a clean
run. A program that ended by itself before its kill tested no interruption: the row says so
and runs again from a clean machine, TRIES times at most, then fails saying so. What is left
in the temporary folder is looked for where the programs are given it (their own TMP).
"""
import ctypes
import os
import select
import shutil
import signal
import struct
import subprocess
import time

import harness
import shell_link
from window_watch import WindowGone
from uninstall_support import (CONFIRM, DONE, INSTALLED, REMOVED, YES, Run, UninstallCase, user_state,
                               wait_gone, wait_removals_done)

MANY_FILES_EXE = harness.BUILD / "tests" / "OrvelundSetupManyFiles.exe"
RECORD = "UninstallOrvelund.id"
FILES = 320  # the data files of OrvelundSetupManyFiles (many_files.py)
TRIES = 8  # runs of a row whose program ends before its kill, before the row fails


def temp_leftovers():
    """The uninstaller's copies in the temporary folder the programs are given."""
    temp = harness.program_temp_dir()
    assert temp.is_dir(), f"the programs' temporary folder {temp} is not there"
    return sorted(p.name for p in temp.glob("OrvelundUninstall*"))


def aside_copies():
    """The uninstaller copies set aside in the program's own temporary folder (Wine 8 gives
    programs C:\\users\\<user>\\Temp), or in the profile's AppData\\Local\\Temp."""
    found = []
    for temp in (harness.program_temp_dir(), harness.profile_dir() / "AppData" / "Local" / "Temp"):
        if temp.is_dir():
            found += sorted(str(p) for p in temp.glob("OrvelundUninstall*"))
    return found


class NameWatch:
    """Kills the uninstaller (as kill_when does) the moment the file system tells that a name
    starting with `prefix` appeared in `folder` (created or renamed there): its copy set aside
    in its temporary folder, there for a fraction of a millisecond, too short for looking again
    and again; its copy given its retired name, a moment before the registration would go.
    Made before the uninstaller is answered."""

    def __init__(self, proc, exe_name, folder, prefix):
        self.proc, self.exe_name, self.prefix = proc, exe_name, prefix
        self.pids = windows_processes(exe_name)
        assert self.pids, f"{exe_name} is not running"
        self.temp = folder
        self.temp.mkdir(exist_ok=True)
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        assert self.fd >= 0, os.strerror(ctypes.get_errno())
        in_moved_to, in_create = 0x80, 0x100
        assert libc.inotify_add_watch(self.fd, bytes(self.temp), in_create | in_moved_to) >= 0

    def names(self):
        data, found = os.read(self.fd, 65536), []
        while data:
            length = struct.unpack_from("iIII", data)[3]
            found.append(data[16:16 + length].rstrip(b"\0").decode())
            data = data[16 + length:]
        return found

    def kill(self, timeout=60):
        try:
            deadline = time.monotonic() + timeout
            while not any(n.startswith(self.prefix) for n in self.names_or_none()):
                if self.proc.poll() is not None:
                    break  # ended first: told below, as kill_when tells it
                if time.monotonic() > deadline:
                    raise harness.WaitTimedOut(
                        f"{self.prefix}* in {self.temp} (waited {timeout} s)")
            for pid in self.pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        finally:
            os.close(self.fd)
        self.proc.wait(timeout=60)
        self.proc.stdout.close()
        if self.proc.returncode != -signal.SIGKILL:
            return f"ended with exit code {self.proc.returncode}"
        harness.wait_for(lambda: not windows_processes(self.exe_name), timeout=30,
                         what=f"{self.exe_name} to end after its kill",
                         found=harness.describe_programs)
        time.sleep(0.5)  # the server lets go of what the process held
        return "killed"

    def names_or_none(self):
        return self.names() if select.select([self.fd], [], [], 0.5)[0] else []


def data_files(folder):
    """The payload's data files under `folder` now (counted by walking it while a run may be
    deleting it: what vanishes meanwhile is not counted)."""
    count = 0
    for _, _, names in os.walk(folder / "data"):
        count += sum(1 for name in names if name.endswith(".bin"))
    return count


def windows_processes(exe_name):
    """Unix pids of the Windows programs of this test's prefix started from a file of this
    name (the `wine` launcher the test started is not the program itself)."""
    return [pid for pid, argv, _ in harness.prefix_processes()
            if harness.program_name(argv) == exe_name.lower()]


def kill_when(proc, exe_name, point, what, timeout=120):
    """Kills the program (SIGKILL to the Windows program itself, as a power cut or the task
    manager ends it) as soon as `point()` holds. Returns "killed" when the kill ended it (its
    process died of the signal), otherwise how it had ended by itself first ("ended with exit
    code 0"): a kill that came too late and tested nothing."""
    deadline = time.monotonic() + timeout
    pids = []
    while proc.poll() is None and not pids:  # found once, so that the kill itself is quick
        pids = windows_processes(exe_name)
        if time.monotonic() > deadline:
            raise harness.WaitTimedOut(f"{exe_name} to start (waited {timeout} s; found: "
                                       f"{harness.describe_programs()})")
        time.sleep(0.002)
    # The process started is the program itself (the Wine loader becomes it), so its end
    # tells whether the kill ended it.
    assert not pids or proc.pid in pids, (
        f"{exe_name} runs as {pids}, not as the process started ({proc.pid})")

    def reached():
        try:
            return point()
        except OSError:  # a file looked at went meanwhile: look again
            return False

    while proc.poll() is None:
        if reached():
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            break
        if time.monotonic() > deadline:
            raise harness.WaitTimedOut(f"{exe_name} to reach the point: {what} (waited "
                                       f"{timeout} s)")
        time.sleep(0.0005)  # some points last a few milliseconds (a file being copied)
    proc.wait(timeout=60)
    proc.stdout.close()
    if proc.returncode != -signal.SIGKILL:
        return f"ended with exit code {proc.returncode}"
    harness.wait_for(lambda: not windows_processes(exe_name), timeout=30,
                     what=f"{exe_name} to end after its kill", found=harness.describe_programs)
    time.sleep(0.5)  # the server lets go of what the process held
    return "killed"


def box_closed(box, presses):
    """A point for kill_when: at its first look it presses Return in the box and holds until
    the X server says the box has gone, and the program goes on from there (the key's
    xdotool, still ending, is put in `presses`)."""
    def closed():
        harness.xdotool("windowfocus", "--sync", box)
        watch = WindowGone(box)
        try:
            presses.append(subprocess.Popen(["xdotool", "key", "--clearmodifiers", "Return"]))
            if not watch.wait(30):
                raise harness.WaitTimedOut("the completion box to close on Return (waited 30 s; "
                                           f"found: {harness.visible_window_titles()})")
        finally:
            watch.close()
        return True
    return closed


def gone_at_least(n):
    return lambda t: data_files(t.folder) <= FILES - n


# Where an installation is killed: a row's point holds for the test `t`.
INSTALLATION_POINTS = (
    ("the folder is there", lambda t: t.folder.exists()),
    ("a tenth of the files", lambda t: data_files(t.folder) >= 32),
    ("half the files", lambda t: data_files(t.folder) >= 160),
    ("nearly all files", lambda t: data_files(t.folder) >= 310),
    ("the uninstaller copy is written",
     lambda t: (t.folder / "UninstallOrvelund.exe.new").exists()),
    ("the uninstaller is in place", lambda t: (t.folder / "UninstallOrvelund.exe").exists()),
    ("a shortcut is made", lambda t: harness.desktop_shortcut().exists()),
)

# Where a reinstall over a complete installation is killed: after so many files rewritten,
# or at a named moment.
REINSTALL_POINTS = (
    ("a tenth of the files rewritten", 32),
    ("half the files rewritten", 160),
    ("nearly all files rewritten", 315),
    ("the uninstaller copy is written", "partial"),
    ("the uninstaller replaced", "replaced"),
    ("the desktop link being rewritten", "link"),
)

# Where a confirmed uninstall is killed.
UNINSTALL_POINTS = (
    ("a tenth of the files deleted", gone_at_least(32)),
    ("half the files deleted", gone_at_least(160)),
    ("all files deleted", gone_at_least(FILES)),
    ("the launcher deleted", lambda t: not (t.folder / "OrvelundLauncher.exe").exists()),
    ("the uninstaller copy set aside", "aside"),
    ("the uninstaller copy given its retired name", "retired"),
    ("the completion box open", "box"),
    ("the completion box closed", "closed"),
)


@harness.case_tests
class Interruptions(UninstallCase):
    def setUp(self):
        super().setUp()
        self.base = harness.scratch("interrupted")
        self.folder = self.base / "Orvelund"

    def install(self):
        code, out = harness.silent_install(self.folder, exe=MANY_FILES_EXE)
        if code != 0:  # what the world held when it failed, for the failure's message
            out = f"{out or 'no output'}; {harness.describe_world()}"
        return code, out

    def start_install(self):
        return harness.start_silent_install(self.folder, exe=MANY_FILES_EXE)

    def clean_reference(self):
        """Files and record of a clean installation into the same folder; then nothing."""
        code, out = self.install()
        self.assertEqual(code, 0, out)
        files = harness.files_under(self.folder)
        self.assertIn(RECORD, files)
        files.pop(RECORD)
        registration = harness.reg_query()
        self.wipe()
        return files, registration

    def wipe(self):
        wait_removals_done()
        shutil.rmtree(self.folder, ignore_errors=True)
        harness.clean_user_state()

    def assert_clean_installation(self, reference, what):
        files, registration = reference
        installed = harness.files_under(self.folder)
        self.assertIn(RECORD, installed, what)
        installed.pop(RECORD)
        self.assertEqual(sorted(installed), sorted(files), what)
        self.assertTrue(installed == files, what + ": the files differ from a clean installation")
        self.assertEqual(user_state(), INSTALLED, what)
        self.assertEqual(harness.reg_query(), registration, what)
        self.assert_nothing_else(what)

    def assert_nothing_else(self, what):
        self.assertEqual([p.name for p in self.base.iterdir() if p.name != "Orvelund"], [], what)
        self.assertEqual(temp_leftovers(), [], what)
        for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
            self.assertFalse(link.with_name(link.name + ".new").exists(), what)

    def until_killed(self, what, attempt):
        """Runs `attempt` (it brings the machine to the row's start, starts the run and kills
        it at the row's point: kill_when's result) until its kill lands while the program
        runs. A program that ended first tested nothing: that is told, the machine wiped and
        the row run again, TRIES times in all; then the row fails saying so."""
        for tried in range(1, TRIES + 1):
            landed = attempt()
            if landed == "killed":
                return
            print(f"{what}: try {tried} of {TRIES}: the program {landed} before its kill; "
                  "not an interruption", flush=True)
            self.wipe()
        self.fail(f"{what}: the kill never landed while the program ran (it ended first in "
                  f"each of {TRIES} tries)")

    def assert_names_nothing_gone(self, what):
        """The registration names an uninstaller that is there, and each shortcut a launcher
        that is there."""
        values = harness.reg_query()
        # A kill while the registration is written back (the copy just returned from aside)
        # can leave it without its UninstallString: it names nothing then, and the way back
        # writes it whole again.
        if values is not None and "UninstallString" in values:
            exe = harness.unix_path(values["UninstallString"][1].split('"')[1])
            self.assertTrue(os.path.exists(exe), f"{what}: the registration names {exe}, gone")
        for link in (harness.desktop_shortcut(), harness.start_menu_shortcut()):
            if link.exists():
                target = shell_link.read(link)["target"]
                self.assertTrue(target and os.path.exists(harness.unix_path(target)),
                                f"{what}: {link.name} names {target}, gone")

    def assert_nothing_left_running(self, what):
        """Nothing the product started outlives the kill: a deferred removal it had handed
        over ends within seconds; one held for later, never."""
        harness.wait_no_programs("after the kill: " + what, timeout=30)

    def uninstall_registered(self):
        """Runs the registered uninstall command to its end, Yes to the question."""
        command = harness.reg_query()["UninstallString"][1]
        exe = harness.unix_path(command.split('"')[1])
        run = Run(exe)
        run.answer(YES)
        self.assertEqual(run.finish_after_yes(), 0)
        wait_removals_done()
        return run

    def converge(self, reference, what):
        """The way back after an interruption: the registered uninstaller when it is there,
        else the installer; returns which end was reached after checking it is clean."""
        values = harness.reg_query()
        if (values is not None and "UninstallString" in values
                and os.path.exists(harness.unix_path(values["UninstallString"][1].split('"')[1]))):
            self.uninstall_registered()
            wait_gone(self.folder)
            self.assertEqual(user_state(), REMOVED, what)
            self.assert_nothing_else(what)
            return "removed"
        code, out = self.install()
        self.assertEqual(code, 0, what + ": " + out)
        self.assert_clean_installation(reference, what)
        return "installed"

    @harness.cases(INSTALLATION_POINTS)
    def test_installation_killed(self, row):
        what, point = row
        reference = self.clean_reference()
        self.until_killed(what, lambda: kill_when(self.start_install(), MANY_FILES_EXE.name,
                                                  lambda: point(self), what))
        print(f"{what}: killed with {data_files(self.folder)} files", flush=True)
        self.assert_nothing_left_running(what)
        # The installer again ends complete.
        code, out = self.install()
        self.assertEqual(code, 0, what + ": " + out)
        self.assert_clean_installation(reference, what)
        # And that installation uninstalls cleanly.
        self.assertEqual(self.converge(reference, what), "removed")

    @harness.cases(REINSTALL_POINTS)
    def test_reinstall_killed(self, row):
        what, point = row
        reference = self.clean_reference()
        link = harness.desktop_shortcut()
        link_copy = link.with_name(link.name + ".new")

        def attempt():
            code, out = self.install()
            self.assertEqual(code, 0, out)
            # Every file of the earlier installation marked, so that rewritten ones show; but
            # the record, which a change would make no longer the installation's own.
            for p in [*self.folder.rglob("*"), link]:
                if p.is_file() and p.name != RECORD:
                    os.utime(p, (0, 0))
            old_uninstaller = (self.folder / "UninstallOrvelund.exe").stat().st_ino
            link_size = link.stat().st_size

            def rewritten():
                return sum(1 for p in (self.folder / "data").rglob("*.bin")
                           if p.stat().st_mtime > 0)

            if point == "partial":
                condition = (self.folder / "UninstallOrvelund.exe.new").exists
            elif point == "replaced":
                condition = lambda: (self.folder / "UninstallOrvelund.exe").stat().st_ino != \
                    old_uninstaller
            elif point == "link":
                # The first sign of the new link: its copy beside it, or the link itself
                # changed (written in place, it was first emptied).
                condition = lambda: link_copy.exists() or link.stat().st_mtime > 0 or \
                    link.stat().st_size != link_size
            else:
                condition = lambda: rewritten() >= point
            return kill_when(self.start_install(), MANY_FILES_EXE.name, condition, what)

        self.until_killed(what, attempt)
        print(f"{what}: killed", flush=True)
        self.assert_nothing_left_running(what)
        self.assertEqual(self.converge(reference, what), "removed")

    @harness.cases(UNINSTALL_POINTS)
    def test_uninstall_killed(self, row):
        what, point = row
        if point == "aside":
            # The copy is set aside only where the temporary folder is on the installation's
            # volume: an installation on drive C:, as the default one is.
            self.base = harness.profile_dir() / "Games"
            self.folder = self.base / "Orvelund"
        reference = self.clean_reference()
        presses = []

        def attempt():
            code, out = self.install()
            self.assertEqual(code, 0, out)
            run = Run(self.folder / "UninstallOrvelund.exe")
            if point == "aside":
                harness.wait_window(CONFIRM, timeout=60, what="the confirmation box")
                watch = NameWatch(run.proc, "UninstallOrvelund.exe", harness.program_temp_dir(),
                                  "OrvelundUninstall")
                run.answer(YES)
                landed = watch.kill()
                print(f"{what}: aside {aside_copies()}, the folder "
                      f"{'there' if self.folder.exists() else 'gone'}", flush=True)
                return landed
            if point == "retired":
                harness.wait_window(CONFIRM, timeout=60, what="the confirmation box")
                watch = NameWatch(run.proc, "UninstallOrvelund.exe", self.folder,
                                  "UninstallOrvelund-")
                run.answer(YES)
                box = harness.wait_window(DONE, timeout=60, what="the completion box")
                harness.xdotool("windowfocus", "--sync", box)
                presses.append(subprocess.Popen(["xdotool", "key", "--clearmodifiers", "Return"]))
                return watch.kill()
            run.answer(YES)
            if point == "box":
                harness.wait_window(DONE, timeout=60)
                return kill_when(run.proc, "UninstallOrvelund.exe", lambda: True, what)
            if point == "closed":
                box = harness.wait_window(DONE, timeout=60)
                return kill_when(run.proc, "UninstallOrvelund.exe", box_closed(box, presses),
                                 what)
            return kill_when(run.proc, "UninstallOrvelund.exe", lambda: point(self), what)

        try:
            self.until_killed(what, attempt)
        finally:
            for press in presses:
                press.wait(timeout=30)
        print(f"{what}: killed with {data_files(self.folder)} files left", flush=True)
        self.assert_nothing_left_running(what)
        self.assert_names_nothing_gone(what)
        end = self.converge(reference, what)
        print(f"{what}: converged, {end}", flush=True)
        self.assertEqual(aside_copies(), [], what)

    def test_a_copy_left_in_the_programs_temporary_folder_is_seen(self):
        # Put by a Windows program where it is given its temporary files: the check every
        # row ends with must find it there.
        name = "OrvelundUninstall-planted.exe"
        code, out = harness.run("cmd.exe", "/d", "/c", f"echo planted>%TMP%\\{name}")
        self.assertEqual(code, 0, out)
        self.addCleanup(lambda: (harness.program_temp_dir() / name).unlink(missing_ok=True))
        self.assertEqual(temp_leftovers(), [name])
        with self.assertRaises(AssertionError):
            self.assert_nothing_else("a copy planted in the temporary folder")


if __name__ == "__main__":
    harness.main()
