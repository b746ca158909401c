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


# Run inside a mount namespace of its own (mount_namespace_run): mounts a tmpfs at the folder
# given, writes the seed files into it, makes it read-only when asked, runs the command, and
# prints its exit code, its standard error and every file under the folder to dump, as JSON.
_MOUNT_NAMESPACE_STEPS = r"""
import json, os, subprocess, sys
mount_at, options, read_only, seed, dump, *command = sys.argv[1:]
subprocess.run(["mount", "-t", "tmpfs", "-o", options, "orvelund-test", mount_at], check=True)
for name, text in json.loads(seed).items():
    with open(os.path.join(mount_at, name), "wb") as f:
        f.write(bytes.fromhex(text))
if read_only == "1":
    subprocess.run(["mount", "-o", "remount,ro", mount_at], check=True)
proc = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
tree = {}
for top, folders, files in os.walk(dump):
    for name in folders:
        tree[os.path.relpath(os.path.join(top, name), dump)] = None
    for name in files:
        with open(os.path.join(top, name), "rb") as f:
            tree[os.path.relpath(os.path.join(top, name), dump)] = f.read().hex()
print(json.dumps({"code": proc.returncode, "stderr": proc.stderr.decode("utf-8", "replace"),
                  "tree": tree}))
"""


def mount_namespace_problem():
    """Why no tmpfs can be mounted in a mount namespace of this test's own (a user namespace
    where the system allows one), or None when it can."""
    probe = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c",
                            "mount -t tmpfs orvelund-test /mnt"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if probe.returncode != 0:
        return ("no mount namespace of the test's own: " +
                probe.stderr.decode("utf-8", "replace").strip())
    return None


def mount_namespace_run(mount_at, command, dump, options="size=1m", read_only=False, seed=None):
    """Runs `command` with a tmpfs of `options` mounted at `mount_at` (another file system
    below the folder `dump`), seeded with `seed` ({name: bytes}) and then made read-only when
    asked, in a mount namespace of its own, so that the mount ends with the run. Returns (exit
    code, stderr lines, {relative path: bytes, or None for a folder} of `dump` as it was at
    the command's end, the mount's files included)."""
    import json
    proc = subprocess.run(
        ["unshare", "--user", "--map-root-user", "--mount", "python3", "-c",
         _MOUNT_NAMESPACE_STEPS, str(mount_at), options, "1" if read_only else "0",
         json.dumps({name: data.hex() for name, data in (seed or {}).items()}), str(dump),
         *[str(c) for c in command]],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    assert proc.returncode == 0, proc.stderr.decode("utf-8", "replace")
    result = json.loads(proc.stdout)
    tree = {path: None if text is None else bytes.fromhex(text)
            for path, text in result["tree"].items()}
    return result["code"], result["stderr"].splitlines(), tree
