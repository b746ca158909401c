"""The build's pack rule (cmake/payload_pack.cmake) packs the payload folder again after
every kind of change, and only then: a small CMake project of that one rule is built after
each change, and the pack must list exactly the folder's files with their bytes."""
import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pack_tool_support as tools  # noqa: E402


def folder_files(folder):
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file():
            found[path.relative_to(folder).as_posix()] = path.read_bytes()
    return found


def same_size_rewrite(folder):
    (folder / "keep.txt").write_bytes(b"two")  # as long as before; only the time changes


def rewrite_keeping_the_time(folder):
    # As `touch -r` after an edit, or a pipeline that fixes file times: same size, same
    # modification time, other bytes.
    path = folder / "keep.txt"
    before = path.stat()
    path.write_bytes(b"six")
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def replaced_by_a_copy_with_the_old_time(folder):
    # As `cp -p`, `rsync -a`, `tar` or `unzip` bring a new file in: another file of the
    # same size with the old one's modification time.
    path = folder / "keep.txt"
    before = path.stat()
    fresh = folder.parent / "incoming.txt"
    fresh.write_bytes(b"ten")
    os.utime(fresh, ns=(before.st_atime_ns, before.st_mtime_ns))
    os.replace(fresh, path)


# (what changes, the change) — each applied to the folder as the previous step left it.
STEPS = [
    ("a file deleted", lambda f: os.remove(f / "old.txt")),
    ("a Lithuanian name renamed", lambda f: os.rename(f / "Žaidimas" / "ąžuolas.dat", f / "Žaidimas" / "ėglė.dat")),
    ("an empty file added", lambda f: tools.write(f, "naujas/tuščias.txt", b"")),
    ("an empty file removed", lambda f: os.remove(f / "empty.bin")),
    ("content rewritten at the same size", same_size_rewrite),
    ("rewritten at the same size, old time put back", rewrite_keeping_the_time),
    ("replaced by a same-size copy with the old time (cp -p)", replaced_by_a_copy_with_the_old_time),
    ("a folder renamed", lambda f: os.rename(f / "Žaidimas", f / "Žaidimai")),
    ("a file moved up, same name", lambda f: os.rename(f / "deep" / "x.txt", f / "x.txt")),
]


class Repack(unittest.TestCase):
    def setUp(self):
        root = tools.scratch("repack")
        self.payload = root / "payload"
        self.binary = root / "build"
        self.pack = self.binary / "check.pak"
        for name, data in [("OrvelundLauncher.exe", b"MZ"), ("old.txt", b"old"),
                           ("Žaidimas/ąžuolas.dat", b"oak"), ("empty.bin", b""),
                           ("keep.txt", b"one"), ("deep/x.txt", b"x")]:
            tools.write(self.payload, name, data)
        proc = subprocess.run(["cmake", "-S", tools.SOURCE / "tests" / "tools" / "repack_project",
                               "-B", self.binary, f"-DORVELUND_SOURCE_DIR={tools.SOURCE}",
                               f"-DORVELUND_PACK_TOOL={tools.PACK_TOOL}",
                               f"-DPAYLOAD={self.payload}"], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)

    def build(self):
        proc = subprocess.run(["cmake", "--build", self.binary, "--target", "check_pack"],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)

    def assert_pack_matches_folder(self):
        expected = folder_files(self.payload)
        self.assertEqual(sorted(tools.listed_entries(self.pack)), sorted(expected))
        out = self.binary / "extracted"
        subprocess.run(["rm", "-rf", str(out)], check=True)
        code, _, err = tools.pack_tool("extract", self.pack, out)
        self.assertEqual(code, 0, err)
        self.assertEqual(folder_files(out), expected)

    def test_every_change_is_packed_and_nothing_else(self):
        self.build()
        self.assert_pack_matches_folder()
        for what, change in STEPS:
            with self.subTest(what):
                change(self.payload)
                self.build()
                self.assert_pack_matches_folder()
                # A build without a change leaves the pack as it is.
                packed_at = self.pack.stat().st_mtime_ns
                self.build()
                self.assertEqual(self.pack.stat().st_mtime_ns, packed_at)

    def test_a_refused_payload_fails_the_build_until_it_is_fixed(self):
        self.build()
        tools.write(self.payload, "aux.txt")
        proc = subprocess.run(["cmake", "--build", self.binary, "--target", "check_pack"],
                              capture_output=True, text=True)
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("aux.txt: \"aux.txt\" is a reserved device name", proc.stdout + proc.stderr)
        self.assertFalse(self.pack.exists(), "no stale pack stays behind")
        # Still refused on the next build, with nothing changed.
        proc = subprocess.run(["cmake", "--build", self.binary, "--target", "check_pack"],
                              capture_output=True, text=True)
        self.assertNotEqual(proc.returncode, 0)
        os.remove(self.payload / "aux.txt")
        self.build()
        self.assert_pack_matches_folder()


if __name__ == "__main__":
    unittest.main()
