"""Shared helpers of the end-to-end tests: the real installer under Wine and Xvfb.

Each test runs in a world of its own (scripts/internal/isolated): WINEPREFIX (a copy of the template
prefix), DISPLAY (an Xvfb of its own), a running wineserver and ORVELUND_SCRATCH_DIR. CTest
provides ORVELUND_BUILD_DIR (the Windows build tree), ORVELUND_SOURCE_DIR and
ORVELUND_HOST_TOOLS_DIR.
"""
import atexit
import inspect
import os
import selectors
import shutil
import subprocess
import time
import unittest
from pathlib import Path

from split_classes import case_name

BUILD = Path(os.environ["ORVELUND_BUILD_DIR"])
SOURCE = Path(os.environ["ORVELUND_SOURCE_DIR"])
HOST_TOOLS = Path(os.environ.get("ORVELUND_HOST_TOOLS_DIR", BUILD.parent / "host"))
PREFIX = Path(os.environ["WINEPREFIX"])
SCRATCH = Path(os.environ.get("ORVELUND_SCRATCH_DIR", BUILD / "test-scratch"))
# The installer the tests run: the demo payload's, whatever payload the product is built with.
SETUP_EXE = BUILD / "tests" / "OrvelundSetupDemo.exe"
NO_PACK_EXE = BUILD / "tests" / "OrvelundSetupNoPack.exe"
PAYLOAD = BUILD / "payload"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvelund"


def win_path(path):
    """The Windows form of a Unix path (Wine maps / to drive Z:)."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def unix_path(win):
    """The Unix path of a full Windows path of this world ("C:\\users\\root\\Temp", "Z:\\work\\..."):
    its drive through the prefix's dosdevices, each name below it matched as Wine matches it,
    the letter case ignored (the name as given where nothing of that name exists)."""
    assert len(win) >= 2 and win[1] == ":", "not a full Windows path: %r" % win
    path = (PREFIX / "dosdevices" / (win[0].lower() + ":")).resolve()
    for name in (n for n in win[2:].split("\\") if n):
        if not (path / name).exists() and path.is_dir():
            name = next((p.name for p in path.iterdir() if p.name.lower() == name.lower()), name)
        path = path / name
    return path


_program_temp = None


def program_temp_dir():
    """The folder the world's Windows programs get for their temporary files, as a Unix path:
    asked of a Windows program's own environment (as GetTempPathW takes it: TMP, else TEMP,
    else the profile), never guessed from the profile's layout (Wine 8 gives C:\\users\\<user>\\Temp,
    not AppData\\Local\\Temp)."""
    global _program_temp
    if _program_temp is None:
        code, out = run("cmd.exe", "/d", "/c", "set", timeout=60)
        assert code == 0, "cmd.exe /c set ended with %d: %s" % (code, out)
        values = {}
        for line in out.splitlines():
            name, _, value = line.strip().partition("=")
            values.setdefault(name.upper(), value)
        folder = next((values[name] for name in ("TMP", "TEMP", "USERPROFILE") if values.get(name)),
                      None)
        assert folder, "no TMP, TEMP or USERPROFILE in a program's environment: " + out
        _program_temp = unix_path(folder)
    return _program_temp


def scratch(name):
    """A fresh, empty folder for one test, in the test's own scratch folder."""
    path = SCRATCH / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def profile_dir():
    users = PREFIX / "drive_c" / "users"
    names = [p for p in users.iterdir() if p.name != "Public"]
    return names[0]


def desktop_dir():
    return profile_dir() / "Desktop"


def programs_dir():
    return profile_dir() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs"


def desktop_shortcut():
    return desktop_dir() / "Orvelund.lnk"


def start_menu_shortcut():
    return programs_dir() / "Orvelund" / "Orvelund.lnk"


def wine_env(extra=None):
    env = dict(os.environ)
    if extra:
        env.update(extra)
    return env


class Hung(subprocess.TimeoutExpired, AssertionError):
    """A Windows program that did not end in time. The message says where it hung; the
    stacks were printed before it was killed. Still a TimeoutExpired, for the callers that
    clean up after one."""

    def __str__(self):
        return self.summary


class WineProcess(subprocess.Popen):
    """A Windows program under Wine. When a wait for its end (wait, communicate) runs out of
    time, the stacks of every thread of the world's Windows processes are taken and printed
    before the program is killed, and the wait fails with Hung: "hung in ..."."""

    hang = None

    def wait(self, timeout=None):
        try:
            return super().wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise self.hung(timeout) from None

    def communicate(self, input=None, timeout=None):
        """(output, None) once the program has ended and its output has been read. Unlike
        Popen's, it does not wait for every other holder of the output pipe to close it: a
        process that the program started inherits the pipe, and Wine's desktop (explorer.exe)
        or services, when the program is the one that starts them, keep it open for the
        world's life. Whatever the program wrote is in the pipe by the time it has ended."""
        if input is not None or self.stdout is None or self.stderr is not None:
            try:
                return super().communicate(input, timeout)
            except subprocess.TimeoutExpired:
                raise self.hung(timeout) from None
        deadline = None if timeout is None else time.monotonic() + timeout
        fd = self.stdout.fileno()
        os.set_blocking(fd, False)
        chunks = []
        with selectors.DefaultSelector() as selector:
            selector.register(fd, selectors.EVENT_READ)
            while True:
                ended = self.poll() is not None
                if not ended:
                    selector.select(0.1)
                data = self._read_available(fd)
                chunks.append(data or b"")
                if data is None or ended:  # the pipe's end, or all the program wrote
                    break
                if deadline is not None and time.monotonic() > deadline:
                    raise self.hung(timeout)
        self.stdout.close()
        # The pipe's end may come just before the end of the process.
        self.wait(None if deadline is None else max(deadline - time.monotonic(), 1.0))
        return b"".join(chunks), None

    @staticmethod
    def _read_available(fd):
        """What the pipe holds now (b"" when nothing), or None at its end."""
        data = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except BlockingIOError:
                return data
            if not chunk:
                return data or None
            data += chunk

    def hung(self, timeout):
        if self.hang is None:
            name = Path(self.args[self.args.index("wine") + 1]).name
            summary, report = hang_report(self.pid, name)
            print("\n%s\n%s\n%s" % ("=" * 30 + " hang " + "=" * 30, report, "=" * 66), flush=True)
            self.hang = Hung(self.args, timeout)
            self.hang.summary = "hung in %s (%s did not end within %s s)" % (summary, name, timeout)
            if self.poll() is None:
                self.kill()
                super().wait(timeout=30)
        return self.hang


def start(exe, *args, env=None, cwd=None, prefix=()):
    """Starts a Windows program under Wine, behind `prefix` (a command such as prlimit or
    setpriv) when given; returns the WineProcess (a Popen)."""
    return WineProcess([*prefix, "wine", str(exe), *[str(a) for a in args]], env=wine_env(env),
                       cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)


def run(exe, *args, env=None, timeout=120, cwd=None, prefix=()):
    """Runs a Windows program to its end; returns (exit code, output). A program that does
    not end in time fails with Hung, after its stacks have been printed."""
    proc = start(exe, *args, env=env, cwd=cwd, prefix=prefix)
    out, _ = proc.communicate(timeout=timeout)
    return proc.returncode, out.decode("utf-8", "replace")


def silent_arguments(folder, *options, launch=False):
    """The one silent command line: --silent --dir <folder> (a Unix path, or a str used as
    given) [--no-launch] and the other options."""
    given = folder if isinstance(folder, str) else win_path(folder)
    return ["--silent", "--dir", given, *([] if launch else ["--no-launch"]), *options]


# The product writes nothing to its output, so Wine's own error lines may go there: a run
# that ends at once with exit code 1 then says why (the worlds' WINEDEBUG=-all hides them).
PRODUCT_DEBUG = {"WINEDEBUG": "-all,err+all"}


def product_env(env=None):
    """The environment additions of a run of the product: Wine's error lines, and `env`."""
    return {**PRODUCT_DEBUG, **(env or {})}


def silent_install(folder, *options, exe=None, launch=False, env=None, timeout=300, cwd=None,
                   prefix=()):
    """Runs a silent installation (silent_arguments) of `exe` (the tests' installer when not
    given) to its end; returns (exit code, output)."""
    return run(exe or SETUP_EXE, *silent_arguments(folder, *options, launch=launch),
               env=product_env(env), timeout=timeout, cwd=cwd, prefix=prefix)


def start_silent_install(folder, *options, exe=None, launch=False, env=None, prefix=()):
    """Starts a silent installation (silent_arguments); returns its WineProcess."""
    return start(exe or SETUP_EXE, *silent_arguments(folder, *options, launch=launch),
                 env=product_env(env), prefix=prefix)


# The services every world runs; their stacks are left out of a hang report unless asked.
_SERVICES = ("services.exe", "rpcss.exe", "svchost.exe", "plugplay.exe", "winedevice.exe",
             "winedbg.exe", "start.exe")


def world_threads():
    """{unix pid: (command line, [(thread name, state, wchan, processor ticks)])} of the
    processes of this world (those with its WINEPREFIX): Windows programs, the wineserver,
    and the world's Xvfb is not among them."""
    prefix = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if prefix not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            cmd = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode("utf-8", "replace")
            threads = []
            for task in sorted((entry / "task").iterdir(), key=lambda t: int(t.name)):
                stat = (task / "stat").read_text().rsplit(")", 1)[1].split()
                threads.append(((task / "comm").read_text().strip(), stat[0],
                                (task / "wchan").read_text().strip(), int(stat[11]) + int(stat[12])))
            found[int(entry.name)] = (cmd.strip(), threads)
        except (OSError, IndexError, ValueError):
            continue
    return found


def _frame_name(line):
    """The function (or module+offset) of one winedbg backtrace line, or None."""
    line = line.strip().lstrip("=>").strip()
    parts = line.split(None, 2)
    if len(parts) < 3 or not parts[0].isdigit():
        return None
    rest = parts[2]
    if rest.startswith("in "):  # "in win32u (+0xba84) (...)"
        words = rest.split()
        return words[1] + (words[2].strip("()") if len(words) > 2 and words[2].startswith("(+") else "")
    return rest.split("(", 1)[0].split("+0x", 1)[0]


def _backtraces(text):
    """[(process name, thread id, [frame names])] from winedbg's "bt all"."""
    threads, current = [], None
    for line in text.splitlines():
        if line.startswith("Backtracing for thread"):
            words = line.split()
            process = line.rsplit("(", 1)[-1].rstrip("):").rsplit("\\", 1)[-1]
            current = (process, words[3], [])
            threads.append(current)
        elif current is not None:
            name = _frame_name(line)
            if name and (not current[2] or current[2][-1] != name):  # inlined: once
                current[2].append(name)
    return threads


def hang_report(pid, exe_name):
    """(summary, report) for a Windows program (unix pid `pid`, file name `exe_name`) that
    has not ended in time: the state of the world's processes and threads with their
    processor use over a second and every thread's stack from winedbg ("bt all"). The
    summary names where the
    program's threads are (the main thread is normally the first)."""
    before = world_threads()
    time.sleep(1.0)
    after = world_threads()
    lines = ["load average: " + " ".join(open("/proc/loadavg").read().split()[:3]),
             "processes of this world (thread: state, kernel wait, processor ticks in 1 s):"]
    own_busy = None
    for p, (cmd, threads) in sorted(after.items()):
        old = {t[0]: t[3] for t in before.get(p, ("", []))[1]}
        busy = sum(t[3] - old.get(t[0], t[3]) for t in threads)
        if p == pid:
            own_busy = busy
        lines.append("  %d %s" % (p, cmd[:150]))
        lines += ["      %-16s %s %-26s %+d" % (t[0], t[1], t[2] or "-", t[3] - old.get(t[0], t[3]))
                  for t in threads]
    env = wine_env({"WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "").replace(
        ";winedbg.exe=d", "").replace("winedbg.exe=d;", "").replace("winedbg.exe=d", "")})
    try:
        bt = subprocess.run(["wine", "winedbg", "--command", "bt all"], env=env,
                            stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=120).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        bt = ""
    traces = _backtraces(bt)
    lines.append("winedbg bt all (the world's services left out):" if traces else
                 "winedbg gave no stacks")
    keep = False
    for line in bt.splitlines():
        if line.startswith("Backtracing for thread"):
            keep = not line.rstrip("):").lower().endswith(_SERVICES)
        if keep:
            lines.append("  " + line)
    own = [t for t in traces if t[0].lower() == exe_name.lower()]
    if not own:
        state = "no stacks; the process is %s" % ("gone" if pid not in after else "still there")
        return "%s: %s" % (exe_name, state), "\n".join(lines)
    parts = []
    for _, tid, frames in own:
        where = " < ".join(frames[:4]) if frames else "?"
        parts.append("thread %s: %s" % (tid, where))
    activity = "busy" if own_busy else "blocked" if own_busy == 0 else "gone"
    return "%s (%s): %s" % (exe_name, activity, "; ".join(parts)), "\n".join(lines)


class WaitTimedOut(AssertionError):
    """A wait that ran out: what was waited for and what was found instead."""


def describe(predicate):
    """The text of a predicate, for a wait's failure: its docstring, else its source line."""
    if getattr(predicate, "__doc__", None) and not isinstance(predicate, type(len)):
        return predicate.__doc__.strip().splitlines()[0]
    try:
        return inspect.getsource(predicate).strip()
    except (OSError, TypeError):
        return repr(predicate)


def wait_for(predicate, timeout=30.0, interval=0.1, what=None, found=None):
    """Polls predicate until it returns something true, and returns that value. When the
    time runs out the test fails (WaitTimedOut) saying what it waited for (`what`, else the
    predicate itself) and what it found (`found()`, else the predicate's last value)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            seen = found() if found is not None else repr(value)
            raise WaitTimedOut("%s (waited %s s; found: %s)"
                               % (what or describe(predicate), timeout, seen))
        time.sleep(interval)


def stays_false(predicate, seconds, what, found=None, interval=0.1):
    """Checks for `seconds` that predicate never holds: the test fails at once, saying what
    happened (`what`) and what was found, when it does."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            raise AssertionError("%s; found: %s" % (what, found() if found else repr(value)))
        time.sleep(interval)


def prefix_processes():
    """[(unix pid, argv as text, working folder)] of the processes started with this test's
    WINEPREFIX (Windows programs, their loaders, the world's server and the test itself);
    a process that ends while it is looked at is left out, and so are zombies. So is a copy
    of a program in the middle of starting another: Wine starts a program by forking twice
    and then running the loader, and until then each copy, child or orphaned grandchild, has
    the command line of the program that started it (on a loaded machine for milliseconds):
    of processes with the same command line only the one started first counts."""
    marker = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
    first = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if marker not in (entry / "environ").read_bytes().split(b"\0"):
                continue
            stat = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            if stat[0] == "Z":
                continue
            argv = [a.decode("utf-8", "replace")
                    for a in (entry / "cmdline").read_bytes().split(b"\0")]
            cwd = os.readlink(entry / "cwd")
        except (OSError, IndexError):
            continue
        started = (int(stat[19]), int(entry.name))
        key = tuple(argv)
        if key not in first or started < first[key][0]:
            first[key] = (started, cwd)
    return sorted((pid, list(argv), cwd) for argv, ((_, pid), cwd) in first.items())


def program_name(argv):
    """The file name of a process's program, lower case ("cmd.exe")."""
    return argv[0].replace("\\", "/").rsplit("/", 1)[-1].lower() if argv else ""


def world_programs():
    """[(unix pid, Windows command line)] of the Windows programs running in this test's
    world other than its services and its desktop: what the tests and the product started."""
    found = []
    for pid, argv, _ in prefix_processes():
        program = program_name(argv)
        if not program.endswith(".exe"):  # the world's wineserver, display, the test itself
            continue
        if program in _SERVICES or program in ("explorer.exe", "conhost.exe",
                                                REGISTRY_PROBE.name.lower()):
            continue
        found.append((pid, " ".join(argv).strip()))
    return found


def describe_programs(programs=None):
    """The world's programs (world_programs) as text, for a failure."""
    programs = world_programs() if programs is None else programs
    return "; ".join("%d %s" % (pid, command[:200]) for pid, command in programs) or "none"


def describe_server():
    """Whether this world's wineserver runs, for a failure."""
    servers = [pid for pid, argv, _ in prefix_processes() if "wineserver" in program_name(argv)]
    return "running (%s)" % ", ".join(map(str, servers)) if servers else "not running"


def describe_world():
    """The world's programs and its server, for the failure of a program that ended."""
    return "the world's programs: %s; its server: %s" % (describe_programs(), describe_server())


def wait_no_programs(what, timeout=30):
    """Waits until no Windows program runs in this world but its services and desktop;
    fails, listing them, when some are still there after `timeout` seconds."""
    wait_for(lambda: not world_programs(), timeout=timeout,
             what="no program left in the world (%s)" % what, found=describe_programs)


def window_manager_running():
    """True when the world's window manager (scripts/internal/isolated starts openbox on
    every test display) has claimed the screen."""
    out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                         text=True).stdout
    # The property outlives a manager that has ended: its check window must exist too.
    if "window id" not in out:
        return False
    return subprocess.run(["xprop", "-id", out.split()[-1], "_NET_WM_NAME"],
                          capture_output=True, text=True).returncode == 0


def xdotool(*args):
    result = subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True)
    return result.stdout.strip()


def find_windows(name):
    """X window ids whose title matches the regular expression `name` exactly. xdotool walks
    the whole window tree, and a window that goes meanwhile (a box just closed, under the
    window manager its frame too) ends it with an X error (BadWindow) and half a list: such a
    search is made again."""
    for _ in range(20):
        result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"],
                                capture_output=True, text=True)
        if "X Error" not in result.stderr:
            break
    else:
        raise AssertionError("xdotool search ended with an X error 20 times: " + result.stderr)
    return [w for w in result.stdout.split() if w]


def visible_window_titles():
    """The titles of the visible X windows, and whether the world's window manager has the
    screen, for a failure."""
    ids = find_windows(".*")
    manager = "" if window_manager_running() else " (no window manager!)"
    return "visible windows%s: %s" % (
        manager, ", ".join(repr(xdotool("getwindowname", w)) for w in ids) or "none")


def wait_window(name, timeout=30.0, what=None, found=None):
    """The first visible X window titled `name` (a regular expression); the test fails when
    none appears within `timeout` seconds, saying `what` it waited for and what it found."""
    ids = wait_for(lambda: find_windows(name), timeout, what=what or "a window titled %r" % name,
                   found=found or visible_window_titles)
    return ids[0]


def window_geometry(window):
    """(x, y, width, height) of an X window."""
    out = xdotool("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def press_key(window, key):
    """Focuses a window and presses a key in it (for message boxes: Return, y, n...)."""
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--clearmodifiers", key)


def click(x, y, button=1):
    """Clicks at screen coordinates."""
    # Without --sync: xdotool waits for a motion event that never comes when the pointer
    # is already there.
    xdotool("mousemove", x, y)
    time.sleep(0.05)
    xdotool("click", button)


def screenshot(path):
    """Writes a PNG of the whole Xvfb screen."""
    subprocess.run(["import", "-window", "root", str(path)], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


# The tests' looks at the registry go to one program that answers for the whole test
# (tests/e2e/programs/registry_probe.cpp), through the registry functions of the world's
# Wine as the product's own: reg.exe cost a Wine process start, about 70 ms, a look (and now
# and then a failed start of Wine's start.exe), and a test looks at the registration many
# times.
REGISTRY_PROBE = BUILD / "tests" / "registry_probe.exe"


_probe = None


@atexit.register
def _end_registry_probe():
    """The probe ends with the test: its input closed, it has nothing more to answer."""
    if _probe is not None and _probe.poll() is None:
        _probe.stdin.close()
        try:
            subprocess.Popen.wait(_probe, timeout=10)
        except subprocess.TimeoutExpired:
            _probe.kill()
            subprocess.Popen.wait(_probe)
        _probe.stdout.close()


def _ask_registry(verb, key, timeout=60):
    """The registry probe's answer lines to one question (its own program, started at the
    first question and again when it has ended, as when a test restarts the world's server)."""
    global _probe
    for attempt in (1, 2):
        if _probe is None or _probe.poll() is not None:
            if _probe is not None:
                _probe.stdin.close()
                _probe.stdout.close()
            _probe = WineProcess(["wine", str(REGISTRY_PROBE)], env=wine_env(), bufsize=0,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL)
        try:
            _probe.stdin.write(("%s\t%s\n" % (verb, key)).encode("utf-8"))
            _probe.stdin.flush()
        except BrokenPipeError:
            _probe.kill()  # it ended meanwhile: once more with a new one
            _probe.wait(timeout=30)
            continue
        lines, pending = [], b""
        fd = _probe.stdout.fileno()
        deadline = time.monotonic() + timeout
        with selectors.DefaultSelector() as selector:
            selector.register(fd, selectors.EVENT_READ)
            while True:
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    line = line.decode("utf-8").rstrip("\r")
                    if line == "end":
                        return lines
                    lines.append(line)
                if not selector.select(max(deadline - time.monotonic(), 0)):
                    raise _probe.hung(timeout)
                chunk = os.read(fd, 65536)
                if not chunk:
                    break  # it ended: ask again
                pending += chunk
        _probe.kill()
        _probe.wait(timeout=30)
        if attempt == 2:
            raise AssertionError("the registry probe ended without an answer to %s %s"
                                 % (verb, key))
    raise AssertionError("the registry probe did not take the question %s %s" % (verb, key))


def reg_query(key=UNINSTALL_KEY):
    """Values of a registry key as {name: (type, data)} (the data as reg.exe shows it), or
    None when the key is missing. Any other answer fails the test (never taken for a missing
    key)."""
    lines = _ask_registry("query", key)
    if lines == ["missing"]:
        return None
    values = {}
    for line in lines:
        fields = line.split("\t", 3)
        if fields[0] != "value" or len(fields) != 4:
            raise AssertionError(f"registry query {key} failed: {lines}")
        values[fields[1]] = (fields[2], fields[3])
    return values


def reg_delete(key=UNINSTALL_KEY):
    """Deletes a registry key with everything under it; a missing key is no failure."""
    lines = _ask_registry("delete", key)
    if lines not in (["deleted"], ["missing"]):
        raise AssertionError(f"registry delete {key} failed: {lines}")


def clean_user_state():
    """Removes the product's shortcuts and registration from the prefix."""
    for link in (desktop_shortcut(), start_menu_shortcut()):
        if link.exists():
            link.unlink()
    folder = programs_dir() / "Orvelund"
    if folder.exists():
        shutil.rmtree(folder)
    reg_delete()


def files_under(folder):
    """{relative posix path: bytes} of every file under folder."""
    folder = Path(folder)
    return {p.relative_to(folder).as_posix(): p.read_bytes()
            for p in sorted(folder.rglob("*")) if p.is_file()}


def snapshot(folder):
    """{relative path: (size, modification time in ns)} of every file, folder and link
    under folder (links not followed): what a run must leave unchanged."""
    found = {}
    for root, dirs, names in os.walk(folder):
        for name in dirs + names:
            path = os.path.join(root, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            found[os.path.relpath(path, folder)] = (st.st_size, st.st_mtime_ns)
    return found


def cases(table):
    """Marks a test method to be run once per row of `table` (a module-level tuple of rows,
    each starting with the case's text), each row a test of its own named
    <method>__<case_name(text)>, so that CTest runs each case apart (split_classes reads the
    table's texts). The method takes the row after self. The class needs @case_tests."""
    def mark(method):
        method.case_table = table
        return method
    return mark


def case_tests(cls):
    """Replaces each method marked with @cases by one test method per row."""
    for name, method in list(vars(cls).items()):
        table = getattr(method, "case_table", None)
        if table is None:
            continue
        delattr(cls, name)
        for row in table:
            def test(self, row=row, method=method):
                method(self, row)
            test.__name__ = f"{name}__{case_name(row[0])}"
            test.__doc__ = f"{name}: {row[0]}"
            setattr(cls, test.__name__, test)
    return cls


def put_files(folder, files):
    """Writes {relative posix path: bytes} under folder, the folders above them made."""
    for name, data in files.items():
        path = Path(folder) / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)


def main():
    unittest.main(verbosity=2)
