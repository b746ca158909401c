"""Shared helpers of the end-to-end tests: the real installer under Wine and Xvfb.

Each test runs in a world of its own (scripts/isolated): WINEPREFIX (a copy of the template
prefix), DISPLAY (an Xvfb of its own), a running wineserver and ORVELUND_SCRATCH_DIR. CTest
provides ORVELUND_BUILD_DIR (the Windows build tree), ORVELUND_SOURCE_DIR and
ORVELUND_HOST_TOOLS_DIR.
"""
import os
import shutil
import subprocess
import time
import unittest
from pathlib import Path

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


def start(exe, *args, env=None, cwd=None):
    """Starts a Windows program under Wine; returns the Popen."""
    return subprocess.Popen(["wine", str(exe), *[str(a) for a in args]], env=wine_env(env),
                            cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)


def run(exe, *args, env=None, timeout=120, cwd=None):
    """Runs a Windows program to its end; returns (exit code, output)."""
    proc = start(exe, *args, env=env, cwd=cwd)
    out, _ = proc.communicate(timeout=timeout)
    return proc.returncode, out.decode("utf-8", "replace")


def wait_for(predicate, timeout=30.0, interval=0.1):
    """Polls predicate until it returns something true; returns that value or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def start_window_manager():
    """Starts openbox on the test display (which has no window manager otherwise); returns
    the Popen, to be ended by the caller. Waits until the manager has claimed the screen."""
    proc = subprocess.Popen(["openbox", "--sm-disable"], env=wine_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def claimed():
        # The property outlives a manager that has ended: its check window must exist too.
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                             text=True).stdout
        if proc.poll() is not None or "window id" not in out:
            return False
        check = out.split()[-1]
        return subprocess.run(["xprop", "-id", check, "_NET_WM_NAME"], capture_output=True,
                              text=True).returncode == 0

    if not wait_for(claimed, timeout=30):
        proc.kill()
        proc.wait()
        raise AssertionError("the window manager did not start")
    return proc


def stop_window_manager(proc):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def xdotool(*args):
    result = subprocess.run(["xdotool", *[str(a) for a in args]], capture_output=True, text=True)
    return result.stdout.strip()


def find_windows(name):
    """X window ids whose title matches the regular expression `name` exactly."""
    out = xdotool("search", "--onlyvisible", "--name", "^" + name + "$")
    return [w for w in out.split() if w]


def wait_window(name, timeout=30.0):
    ids = wait_for(lambda: find_windows(name), timeout)
    return ids[0] if ids else None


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


def reg_query(key=UNINSTALL_KEY):
    """Values of a registry key as {name: (type, data)}, or None when the key is missing.
    Any other failure of reg.exe fails the test with its output (never taken for a missing
    key)."""
    proc = subprocess.run(["wine", "reg", "query", key], env=wine_env(), capture_output=True)
    out = proc.stdout.decode("utf-8", "replace")
    err = proc.stderr.decode("utf-8", "replace")
    if proc.returncode != 0:
        if proc.returncode == 1 and "Unable to find the specified registry key" in out + err:
            return None
        raise AssertionError(f"reg query {key} failed ({proc.returncode}): {out}{err}")
    values = {}
    for raw in out.splitlines():
        parts = raw.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def reg_delete(key=UNINSTALL_KEY):
    subprocess.run(["wine", "reg", "delete", key, "/f"], env=wine_env(), capture_output=True)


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


def main():
    unittest.main(verbosity=2)
