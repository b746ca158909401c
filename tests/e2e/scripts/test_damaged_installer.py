"""Damaged installers: a copy of the demo installer with bytes of its pack or of the pack's
integrity record changed shows the damaged-pack box, ends with 1 and writes nothing; one
whose pack was replaced by a tool that writes no record installs as before."""
import os
import struct
import subprocess
import unittest
import zlib

import harness
import pe_resources

BOX_TEXT = harness.BUILD / "tests" / "box_text.exe"
DAMAGED_TEXT = "Diegimo paketas sugadintas arba nepilnas (ORPAK001)."
PACK_ID = pe_resources.PACK_ID
RECORD_ID = pe_resources.RECORD_ID


def resources(image):
    found = pe_resources.rcdata(image)
    return found[PACK_ID], found.get(RECORD_ID)


def pack_layout(pack):
    """(count, [(name offset, name length, raw-size offset, packed-size offset, data offset,
    packed size)]) of a pack, offsets from the pack's first byte."""
    assert pack[:8] == b"ORPAK001"
    count = struct.unpack_from("<I", pack, 8)[0]
    at, entries = 12, []
    for _ in range(count):
        length = struct.unpack_from("<H", pack, at)[0]
        name = at + 2
        raw = name + length
        packed = raw + 8
        data = packed + 8
        size = struct.unpack_from("<Q", pack, packed)[0]
        entries.append((name, length, raw, packed, data, size))
        at = data + size
    return count, entries


def prefix_snapshot():
    """The snapshot of the prefix's drive C (harness.snapshot), and the product's
    registration."""
    return harness.snapshot(harness.PREFIX / "drive_c"), harness.reg_query()


class DamagedInstallers(unittest.TestCase):
    def setUp(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        self.dir = harness.scratch("damaged-installer")
        self.image = bytearray(harness.SETUP_EXE.read_bytes())
        self.pack_res, self.record_res = resources(self.image)

    def pack_bytes(self, image=None):
        image = self.image if image is None else image
        return bytes(image[self.pack_res.offset:self.pack_res.offset + self.pack_res.size])

    def test_every_installer_of_the_build_carries_its_record(self):
        for exe in (harness.SETUP_EXE, harness.BUILD / "OrvelundSetup.exe",
                    harness.BUILD / "tests" / "OrvelundSetupTiny.exe"):
            with self.subTest(exe.name):
                image = exe.read_bytes()
                pack, record = resources(image)
                self.assertIsNotNone(record, "no resource 202")
                data = image[record.offset:record.offset + record.size]
                pack_data = image[pack.offset:pack.offset + pack.size]
                self.assertEqual(record.size, 16)
                self.assertEqual(data[:8], b"ORPKCRC1")
                self.assertEqual(struct.unpack("<II", data[8:]),
                                 (len(pack_data), zlib.crc32(pack_data)))
                self.assertEqual(data, pe_resources.integrity_record(pack_data))

    def damaged_copies(self):
        """(what, installer bytes) for each damage of the table."""
        count, entries = pack_layout(self.pack_bytes())
        base = self.pack_res.offset
        first_name, _, first_raw, first_packed, _, _ = entries[0]
        last_data, last_size = entries[-1][4], entries[-1][5]

        def changed(offset, xor=0x01):
            image = bytearray(self.image)
            image[offset] ^= xor
            return image

        def cut_pack():
            image = bytearray(self.image)
            struct.pack_into("<I", image, self.pack_res.size_field, self.pack_res.size - 1)
            return image

        def short_record():
            image = bytearray(self.image)
            struct.pack_into("<I", image, self.record_res.size_field, 15)
            return image

        record = self.record_res.offset
        return [
            # "OrvelundLauncher.exe" with its 'd' changed, as a broken download would.
            ("a byte of the first entry's name", changed(base + first_name + 7, 0x80)),
            ("a byte of the first entry's raw size", changed(base + first_raw)),
            ("a byte of the first entry's packed size", changed(base + first_packed)),
            ("a byte of the entry count (one entry fewer)", changed(base + 8)),
            ("a byte in the data of the last entry", changed(base + last_data + last_size // 2)),
            ("the pack cut short by one byte", cut_pack()),
            ("the record's magic", changed(record + 3)),
            ("the record's size", changed(record + 8)),
            ("the record's CRC-32", changed(record + 12)),
            ("the record one byte short", short_record()),
        ]

    def run_damaged(self, exe, *args):
        """Runs a damaged installer; returns (exit code, texts of its box)."""
        proc = harness.start(exe, *args)
        try:
            box = harness.wait_window("Orvelund", timeout=60,
                                      what="the message box did not appear")
            self.assertIsNotNone(box, "the message box did not appear")
            self.assertIsNone(proc.poll(), "the box must stay until it is answered")
            code, out = harness.run(BOX_TEXT, "Orvelund", timeout=60)
            self.assertEqual(code, 0, out)
            texts = [line for line in out.splitlines() if line]
            harness.press_key(box, "Return")
            proc.wait(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=30)
            proc.stdout.close()
        return proc.returncode, texts

    def test_a_damaged_installer_shows_the_box_and_writes_nothing(self):
        folder = self.dir / "Orvelund"
        for what, image in self.damaged_copies():
            with self.subTest(what):
                self.assertNotEqual(image, self.image)
                exe = self.dir / "OrvelundSetup.exe"
                exe.write_bytes(image)
                before = prefix_snapshot()
                code, texts = self.run_damaged(exe, *harness.silent_arguments(folder, launch=True))
                self.assertEqual(texts, [DAMAGED_TEXT])
                self.assertEqual(code, 1)
                self.assertFalse(folder.exists(), "the installation folder was made")
                self.assertEqual(sorted(p.name for p in self.dir.iterdir()), ["OrvelundSetup.exe"])
                self.assertIsNone(harness.reg_query())
                self.assertFalse(harness.desktop_shortcut().exists())
                self.assertFalse(harness.start_menu_shortcut().exists())
                self.assertEqual(prefix_snapshot(), before)

    def test_the_window_run_of_a_damaged_installer_shows_the_box_too(self):
        exe = self.dir / "OrvelundSetup.exe"
        exe.write_bytes(self.damaged_copies()[4][1])
        code, texts = self.run_damaged(exe)
        self.assertEqual(texts, [DAMAGED_TEXT])
        self.assertEqual(code, 1)

    def test_a_pack_replaced_without_a_record_installs_as_before(self):
        # Another tool put a pack of its own in resource 201 (smaller than the old one, in
        # the old one's place) and wrote no record.
        tiny = self.dir / "replacement.pak"
        launcher = harness.PAYLOAD / "OrvelundLauncher.exe"
        readme = self.dir / "readme.txt"
        readme.write_bytes("Sveiki, žaidėjau!\n".encode())
        subprocess.run([str(harness.HOST_TOOLS / "orvelund-pack"), "assemble", str(tiny),
                        f"OrvelundLauncher.exe={launcher}", f"Skaityk mane.txt={readme}"],
                       check=True)
        pack = tiny.read_bytes()
        image = pe_resources.with_pack(self.image, pack, record=False)
        self.assertNotIn(RECORD_ID, pe_resources.rcdata(image))
        self.assertEqual(resources(image)[0].size, len(pack))
        exe = self.dir / "OrvelundSetup.exe"
        exe.write_bytes(image)
        folder = self.dir / "Orvelund"

        code, out = harness.silent_install(folder, exe=exe)

        self.assertEqual(code, 0, out)
        files = harness.files_under(folder)
        self.assertEqual(files.pop("UninstallOrvelund.exe"), bytes(image))
        self.assertTrue(files.pop("UninstallOrvelund.id").startswith(b"Orvelund installation"))
        self.assertEqual(files, {"OrvelundLauncher.exe": launcher.read_bytes(),
                                 "Skaityk mane.txt": readme.read_bytes()})
        self.assertEqual(harness.reg_query()["InstallLocation"][1], harness.win_path(folder))


if __name__ == "__main__":
    harness.main()
