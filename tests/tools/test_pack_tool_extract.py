"""The pack tool never half-writes: `extract` checks the whole pack before its first write
(the installer's integrity record, every entry's size and checksum) and writes nothing for
a damaged one; it refuses a folder that holds anything unless --force is given, and even
then never writes through a link. `integrity` of an installer prints the installer's own
record; an installer cut short is named as truncated, with the size its headers give."""
import os
import shutil
import struct
import sys
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pack_tool_support as tools  # noqa: E402

SETUP = tools.BUILD / "tests" / "OrvelundSetupDemo.exe"


def three_entry_pack(root):
    """A pack of three entries; returns (pack path, {name: content})."""
    contents = {"a.txt": b"first " * 40, "sub/b.txt": b"second " * 40, "c.txt": b"third " * 40}
    args = []
    for i, (name, data) in enumerate(contents.items()):
        source = root / f"source{i}"
        source.write_bytes(data)
        args.append(f"{name}={source}")
    pack = root / "three.pak"
    code, _, err = tools.pack_tool("assemble", pack, *args)
    assert code == 0, err
    return pack, contents


def entry_stream_offset(pack_bytes, index):
    """Where entry `index`'s zlib stream starts in a pack."""
    at = 12
    for i in range(index + 1):
        (name_length,) = struct.unpack_from("<H", pack_bytes, at)
        at += 2 + name_length
        _, packed = struct.unpack_from("<QQ", pack_bytes, at)
        at += 16
        if i == index:
            return at
        at += packed
    raise AssertionError("no such entry")


def flipped(data, offset):
    changed = bytearray(data)
    changed[offset] ^= 0x40
    return bytes(changed)


def tree(folder):
    return {p.relative_to(folder).as_posix(): p.read_bytes() if p.is_file() else None
            for p in sorted(Path(folder).rglob("*"))}


class DamagedPacks(unittest.TestCase):
    def test_a_damaged_pack_writes_nothing(self):
        root = tools.scratch("extract_damaged")
        pack, _ = three_entry_pack(root)
        data = pack.read_bytes()
        setup = SETUP.read_bytes()
        # A byte inside the pack of an installer: its integrity record no longer matches.
        pack_at = setup.index((tools.BUILD / "tests" / "demo.pak").read_bytes()[:256])
        cases = [
            ("the last entry's stream", flipped(data, entry_stream_offset(data, 2) + 3), ".pak", "c.txt"),
            # The stream's last four bytes are its Adler-32; "c.txt"'s header (23 bytes) follows.
            ("the middle entry's checksum", flipped(data, entry_stream_offset(data, 2) - 23 - 2), ".pak", "sub/b.txt"),
            ("a byte of an installer's pack", flipped(setup, pack_at + 4000), ".exe", "the pack's CRC-32 is"),
        ]
        for what, damaged, suffix, named in cases:
            with self.subTest(what):
                source = root / ("damaged" + suffix)
                source.write_bytes(damaged)
                empty = root / "empty"
                empty.mkdir(exist_ok=True)
                for target in (root / "new" / "folder", empty):
                    code, out, err = tools.pack_tool("extract", source, target)
                    self.assertEqual(code, 1, err)
                    self.assertEqual(len(err), 1, err)
                    self.assertIn(named, err[0])
                    if target == empty:
                        self.assertEqual(tree(empty), {})
                    else:
                        self.assertFalse(target.parent.exists(), "a folder was made for a damaged pack")
                # Nothing beside the targets either: no half-written folder.
                self.assertEqual([p.name for p in root.iterdir() if p.name.startswith(".")], [])

    def test_a_truncated_installer_is_named_with_both_sizes(self):
        root = tools.scratch("truncated_installer")
        setup = SETUP.read_bytes()
        cut = root / "cut.exe"
        cut.write_bytes(setup[:len(setup) // 2])
        for command in (["list", cut], ["integrity", cut], ["extract", cut, root / "out"]):
            with self.subTest(command[0]):
                code, _, err = tools.pack_tool(*command)
                self.assertEqual(code, 1)
                self.assertEqual(err, [f"orvelund-pack: {cut}: the executable is cut short (truncated): "
                                       f"its headers give {len(setup)} bytes, the file has {len(setup) // 2}"])
        self.assertFalse((root / "out").exists())


class ExtractTarget(unittest.TestCase):
    def test_a_folder_that_holds_anything_is_refused_without_force(self):
        root = tools.scratch("extract_target")
        pack, contents = three_entry_pack(root)
        target = root / "out"
        target.mkdir()
        (target / "a.txt").write_bytes(b"mine")
        (target / "keep.txt").write_bytes(b"also mine")
        code, _, err = tools.pack_tool("extract", pack, target)
        self.assertEqual(code, 1)
        self.assertEqual(err, [f"orvelund-pack: {target}: the folder is not empty; give --force to "
                               "write the entries into it"])
        self.assertEqual(tree(target), {"a.txt": b"mine", "keep.txt": b"also mine"})
        code, _, err = tools.pack_tool("extract", "--force", pack, target)
        self.assertEqual((code, err), (0, []))
        self.assertEqual(tree(target), {**contents, "sub": None, "keep.txt": b"also mine"})

    def test_force_replaces_nothing_when_something_stands_in_the_way(self):
        root = tools.scratch("extract_link")
        pack, _ = three_entry_pack(root)
        outside = root / "outside"
        outside.mkdir()
        (outside / "c.txt").write_bytes(b"outside")

        def file_at(path):
            path.write_bytes(b"a file of mine")

        # (what stands in the target, how it is made, the message's end); a.txt, the pack's
        # first entry, is there too and must stay as it was.
        cases = [("sub", lambda p: os.symlink(outside, p), "out/sub is a link, which is never followed"),
                 ("c.txt", lambda p: os.symlink(outside / "c.txt", p),
                  "out/c.txt is a link, which is never followed"),
                 ("sub", file_at, "out/sub is in the way: not a folder"),
                 ("c.txt", lambda p: p.mkdir(), "out/c.txt is in the way: not a file")]
        for name, make, message in cases:
            with self.subTest(f"{name}: {message}"):
                target = root / "out"
                if target.exists():
                    for p in sorted(target.rglob("*"), reverse=True):
                        p.unlink() if p.is_symlink() or p.is_file() else p.rmdir()
                    target.rmdir()
                target.mkdir()
                (target / "a.txt").write_bytes(b"mine")
                make(target / name)
                code, _, err = tools.pack_tool("extract", "--force", pack, target)
                self.assertEqual(code, 1)
                self.assertEqual(len(err), 1, err)
                self.assertTrue(err[0].endswith(message.replace("out/", f"{target}/") + "; nothing was written"), err)
                self.assertEqual(sorted(p.name for p in target.iterdir()), sorted(["a.txt", name]))
                self.assertEqual((target / "a.txt").read_bytes(), b"mine")
                self.assertEqual(tree(outside), {"c.txt": b"outside"})


# (what is mounted at out/sub, its tmpfs options, read-only, the tool's exit code, the end of
#  its one message; None: every entry written)
ANOTHER_FILE_SYSTEM = [
    ("another file system", "size=1m", False, 0, None),
    ("a full file system", "size=64k", False, 1, "No space left on device; nothing was written"),
    ("a read-only file system", "size=1m", True, 1, "Read-only file system; nothing was written"),
]


class AnotherFileSystem(unittest.TestCase):
    """A subfolder of the folder extracted into is another file system (a tmpfs mounted
    there): every file is written on its own target's file system before the first is
    replaced, so the entries land whole, or, when one cannot be written, nothing is."""

    def test_a_subfolder_on_another_file_system(self):
        problem = tools.mount_namespace_problem()
        if problem:
            self.skipTest(problem)
        root = tools.scratch("extract_other_fs")
        new = {"a.txt": b"new first " * 40, "sub/b.txt": os.urandom(256 * 1024),
               "c.txt": b"new third " * 40}
        args = []
        for i, (name, data) in enumerate(new.items()):
            source = root / f"source{i}"
            source.write_bytes(data)
            args.append(f"{name}={source}")
        pack = root / "three.pak"
        code, _, err = tools.pack_tool("assemble", pack, *args)
        self.assertEqual(code, 0, err)
        for what, options, read_only, expected_code, message_end in ANOTHER_FILE_SYSTEM:
            with self.subTest(what):
                target = root / "out"
                if target.exists():
                    shutil.rmtree(target)
                (target / "sub").mkdir(parents=True)
                (target / "a.txt").write_bytes(b"old first")
                (target / "keep.txt").write_bytes(b"mine")
                code, err, after = tools.mount_namespace_run(
                    target / "sub", [tools.PACK_TOOL, "extract", "--force", pack, target],
                    dump=target, options=options, read_only=read_only,
                    seed={"b.txt": b"old second"})
                self.assertEqual(code, expected_code, err)
                if message_end is None:
                    self.assertEqual(err, [])
                    self.assertEqual(after, {**new, "sub": None, "keep.txt": b"mine"})
                else:
                    self.assertEqual(err, [f"orvelund-pack: cannot write {target}/sub/b.txt: "
                                           + message_end])
                    self.assertEqual(after, {"a.txt": b"old first", "sub": None,
                                             "sub/b.txt": b"old second", "keep.txt": b"mine"},
                                     "nothing is replaced, nothing of the run is left")
                self.assertEqual(sorted(p.name for p in root.iterdir() if p.name.startswith(".")),
                                 [], "no staging folder is left beside the target")


class InstallerRecord(unittest.TestCase):
    def test_integrity_of_an_installer_prints_its_own_record(self):
        root = tools.scratch("installer_record")
        code, out, err = tools.pack_tool("integrity", SETUP, root / "copy.record")
        self.assertEqual((code, err), (0, []))
        pack = (tools.BUILD / "tests" / "demo.pak").read_bytes()
        self.assertEqual(out, f"ORPKCRC1 record (resource 202, matching the pack in resource 201): "
                              f"pack size {len(pack)} bytes, CRC-32 {zlib.crc32(pack):08X}\n")
        self.assertEqual((root / "copy.record").read_bytes(),
                         b"ORPKCRC1" + struct.pack("<II", len(pack), zlib.crc32(pack)))
        # What is neither a pack nor an installer gets no record.
        text = root / "notes.txt"
        text.write_text("not a pack")
        code, _, err = tools.pack_tool("integrity", text, root / "notes.record")
        self.assertEqual(code, 1)
        self.assertEqual(err, [f"orvelund-pack: {text}: not an ORPAK001 pack nor an installer carrying one"])
        self.assertFalse((root / "notes.record").exists())
        code, _, err = tools.pack_tool("integrity", tools.BUILD / "tests" / "OrvelundSetupNoPack.exe")
        self.assertEqual(code, 1)
        self.assertIn("an executable without a pack (no data resource 201)", err[0])


if __name__ == "__main__":
    unittest.main()
