"""Shared helpers of the host-tool tests: the pack tool and scratch folders."""
import os
import shutil
import subprocess
from pathlib import Path

BUILD = Path(os.environ["ORVELUND_BUILD_DIR"])
SOURCE = Path(os.environ["ORVELUND_SOURCE_DIR"])
HOST_TOOLS = Path(os.environ.get("ORVELUND_HOST_TOOLS_DIR", BUILD.parent / "host"))
PACK_TOOL = HOST_TOOLS / "orvelund-pack"

# The four entries the setup window loads; a payload with them gets no warnings.
WINDOW_RESOURCES = [
    "launcher_assets/fonts/NotoSans-Bold.ttf",
    "launcher_assets/fonts/NotoSans-Regular.ttf",
    "launcher_assets/launcher_hero_bg.png",
    "launcher_assets/launcher_icon.png",
]


def scratch(name):
    """A fresh, empty folder for one test, under the build tree."""
    path = BUILD / "test-scratch" / "tools" / name
    shutil.rmtree(path, ignore_errors=True)
    path.mkdir(parents=True)
    return path


def write(folder, name, data=b"x"):
    """Writes one file; `name` may be bytes (names that are not UTF-8)."""
    path = os.path.join(os.fsencode(folder), os.fsencode(name))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pack_tool(*args):
    """Runs the pack tool; returns (exit code, stdout, stderr lines)."""
    proc = subprocess.run([str(PACK_TOOL), *[os.fsencode(str(a)) if not isinstance(a, bytes) else a
                                              for a in args]],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    err = proc.stderr.decode("utf-8", "replace").splitlines()
    return proc.returncode, proc.stdout.decode("utf-8", "replace"), err


def listed_entries(pack):
    """The entry names `orvelund-pack list` prints, in pack order."""
    code, out, err = pack_tool("list", pack)
    assert code == 0, err
    lines = out.splitlines()
    assert lines[0].split() == ["raw", "size", "packed", "size", "name"], lines[0]
    # The totals line ends the entries; an installer's integrity line may follow it.
    totals = max(i for i, line in enumerate(lines) if line.endswith(" entries"))
    return [line.split(None, 2)[2] for line in lines[1:totals]]
