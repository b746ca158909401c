"""The pack tool with installers and unwritable outputs: `list` and `extract` read the pack
in an installer's data resource 201 and check it against the integrity record (resource
202) when there is one; an output that cannot be written is told, with the system's
reason, before anything is packed."""
import os
import struct
import subprocess
import sys
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pack_tool_support as tools  # noqa: E402

TESTS = tools.BUILD / "tests"


def record(magic=b"ORPKCRC1", size=None, crc=None, pack=b""):
    """An integrity record for `pack`, with any field overridden."""
    return magic + struct.pack("<II", len(pack) if size is None else size,
                               zlib.crc32(pack) if crc is None else crc)


def small_exe(folder, resources):
    """A tiny Windows program carrying the given data resources {id: bytes}."""
    lines = []
    for rid, data in resources.items():
        (folder / f"r{rid}.bin").write_bytes(data)
        lines.append(f'{rid} RCDATA "{folder}/r{rid}.bin"')
    (folder / "r.rc").write_text("\n".join(lines) + "\n")
    (folder / "main.c").write_text("int main(void) { return 0; }\n")
    subprocess.run(["x86_64-w64-mingw32-windres", folder / "r.rc", "-O", "coff",
                    "-o", folder / "r.o"], check=True)
    exe = folder / "small.exe"
    subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-s", folder / "main.c", folder / "r.o",
                    "-o", exe], check=True)
    return exe


class InstallerPack(unittest.TestCase):
    def test_list_of_the_tests_installer_is_its_pack(self):
        setup = TESTS / "OrvelundSetupDemo.exe"
        self.assertEqual(tools.listed_entries(setup), tools.listed_entries(TESTS / "demo.pak"))
        out = tools.scratch("installer_extract")
        code, _, err = tools.pack_tool("extract", setup, out)
        self.assertEqual((code, err), (0, []))
        self.assertEqual((out / "OrvelundLauncher.exe").read_bytes(),
                         (tools.BUILD / "payload" / "OrvelundLauncher.exe").read_bytes())

    def test_an_installer_without_a_pack_is_told(self):
        code, _, err = tools.pack_tool("list", TESTS / "OrvelundSetupNoPack.exe")
        self.assertEqual(code, 1)
        self.assertEqual(err, ["orvelund-pack: " + str(TESTS / "OrvelundSetupNoPack.exe") +
                               ": an executable without a pack (no data resource 201)"])

    def test_the_integrity_record_is_checked(self):
        root = tools.scratch("integrity")
        payload = root / "payload"
        tools.write(payload, "OrvelundLauncher.exe", b"MZ launcher")
        tools.write(payload, "data/a.txt", b"some data " * 50)
        pak = root / "p.pak"
        self.assertEqual(tools.pack_tool("create", "--quiet", payload, pak)[0], 0)
        pack = pak.read_bytes()
        # (what, resources, exit code, what stdout's last line or stderr says)
        cases = [
            ("no record", {201: pack}, 0, "2 entries"),
            ("a matching record", {201: pack, 202: record(pack=pack)}, 0,
             f"integrity record: {len(pack)} bytes, CRC-32 matches"),
            ("a wrong CRC", {201: pack, 202: record(pack=pack, crc=zlib.crc32(pack) ^ 1)}, 1,
             "the pack's CRC-32 is"),
            ("a wrong size", {201: pack, 202: record(pack=pack, size=len(pack) - 1)}, 1,
             f"the integrity record gives the pack {len(pack) - 1} bytes, the resource holds {len(pack)}"),
            ("a wrong magic", {201: pack, 202: record(b"ORPKCRC2", pack=pack)}, 1,
             "not an ORPKCRC1 record of 16 bytes"),
            ("a short record", {201: pack, 202: record(pack=pack)[:12]}, 1,
             "not an ORPKCRC1 record of 16 bytes"),
            ("a damaged pack", {201: pack[:-3]}, 1, "not a whole ORPAK001 pack in resource 201"),
        ]
        for what, resources, code_expected, text in cases:
            with self.subTest(what):
                folder = root / what.replace(" ", "_")
                folder.mkdir()
                exe = small_exe(folder, resources)
                code, out, err = tools.pack_tool("list", exe)
                self.assertEqual(code, code_expected, err)
                if code == 0:
                    self.assertEqual(err, [])
                    self.assertEqual(out.splitlines()[-1].strip().split("  ")[-1], text)
                    self.assertEqual(tools.listed_entries(exe), ["OrvelundLauncher.exe", "data/a.txt"])
                else:
                    self.assertEqual(len(err), 1, err)
                    self.assertTrue(err[0].startswith(f"orvelund-pack: {exe}: "), err)
                    self.assertIn(text, err[0])


class UnwritableOutput(unittest.TestCase):
    def test_told_with_the_reason_before_any_packing(self):
        root = tools.scratch("unwritable")
        payload = root / "payload"
        # No window resources: packing would first warn about them.
        tools.write(payload, "OrvelundLauncher.exe", b"MZ")
        locked = root / "locked"
        locked.mkdir()
        os.chmod(locked, 0o500)
        self.addCleanup(os.chmod, locked, 0o700)
        cases = [(root / "missing" / "out.pak", "No such file or directory"),
                 (root / "payload", "Is a directory")]
        if os.geteuid() != 0:  # root writes into any folder
            cases.append((locked / "out.pak", "Permission denied"))
        for out, reason in cases:
            for command in (["create", payload, out], ["assemble", out, f"a={payload}/OrvelundLauncher.exe"]):
                with self.subTest(command=command[0], out=str(out)):
                    code, _, err = tools.pack_tool(*command)
                    self.assertEqual(code, 1)
                    self.assertEqual(err, [f"orvelund-pack: cannot write {out}: {reason}"])


if __name__ == "__main__":
    unittest.main()
