"""What a release build puts into its files depends on the sources and the payload only:
the time stamp in each executable's header is the configured SOURCE_DATE_EPOCH (0 without
one), no build, source or home folder path is in the installer or the demo payload's
programs, the header checksum is right (as signing tools write it, so that removing a
signature gives the same bytes back), and a pack depends only on the payload's names and
contents, not on file times or the order files were made in."""
import os
import shutil
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pack_tool_support as tools  # noqa: E402

PRODUCT_FILES = ["OrvelundSetup.exe", "tests/OrvelundSetupDemo.exe", "payload/OrvelundLauncher.exe",
                 "payload/OrvelundClient.exe", "payload/WebView2Loader.dll"]


def cache_value(name):
    for line in (tools.BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return None


def header(data):
    """(offset of the COFF header, offset of the optional header)"""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0"
    return pe + 4, pe + 24


def pe_checksum(data, field):
    total = 0
    for i in range(0, len(data), 2):
        if i in (field, field + 2):
            continue
        total += data[i] | (data[i + 1] << 8 if i + 1 < len(data) else 0)
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def folder_forms(path):
    """A folder path as a program could hold it: as is, with backslashes, as UTF-16."""
    text = str(path)
    forms = {text, text.replace("/", "\\"), "Z:" + text.replace("/", "\\")}
    return [f.encode() for f in forms] + [f.encode("utf-16-le") for f in forms]


class ReleaseBytes(unittest.TestCase):
    def test_time_stamps_are_the_configured_ones(self):
        expected = int(cache_value("ORVELUND_SOURCE_DATE_EPOCH") or 0)
        for name in PRODUCT_FILES:
            with self.subTest(name):
                data = (tools.BUILD / name).read_bytes()
                coff, _ = header(data)
                self.assertEqual(struct.unpack_from("<I", data, coff + 4)[0], expected)

    def test_no_build_path_reaches_the_product_files(self):
        folders = {tools.BUILD, tools.BUILD.parent, tools.SOURCE, tools.BUILD.parent / "third_party"}
        if len(str(Path.home())) > 5:
            folders.add(Path.home())
        for name in PRODUCT_FILES + ["orvelund.pak"]:
            data = (tools.BUILD / name).read_bytes()
            for folder in folders:
                for form in folder_forms(folder):
                    with self.subTest(name=name, form=form):
                        self.assertNotIn(form, data)

    def test_installers_carry_their_right_checksum(self):
        for name in PRODUCT_FILES[:2]:
            with self.subTest(name):
                data = (tools.BUILD / name).read_bytes()
                _, optional = header(data)
                field = optional + 64
                self.assertEqual(struct.unpack_from("<I", data, field)[0], pe_checksum(data, field))

    def test_a_pack_depends_only_on_names_and_contents(self):
        root = tools.scratch("pack_bytes")
        demo = tools.BUILD / "payload"
        files = sorted(p.relative_to(demo) for p in demo.rglob("*") if p.is_file())
        copies = []
        for label, order, stamp in [("a", files, 1_000_000_000), ("b", list(reversed(files)), 1_700_000_000)]:
            folder = root / label / "payload"
            for rel in order:  # made in another order, with other times
                target = folder / rel
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(demo / rel, target)
                os.utime(target, (stamp, stamp))
                stamp += 7
            pak = root / label / "out.pak"
            code, _, err = tools.pack_tool("create", "--quiet", folder, pak)
            self.assertEqual(code, 0, err)
            copies.append(pak.read_bytes())
        self.assertEqual(copies[0], copies[1])
        self.assertEqual(copies[0], (tools.BUILD / "tests" / "demo.pak").read_bytes())
        # Launcher first, then the others by the bytes of their names.
        names = tools.listed_entries(root / "a" / "out.pak")
        self.assertEqual(names[0], "OrvelundLauncher.exe")
        self.assertEqual(names[1:], sorted(names[1:], key=lambda n: n.encode()))


if __name__ == "__main__":
    unittest.main()
