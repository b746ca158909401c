"""The pack tool as a packager meets it: payloads it refuses (one short message naming the
item and the reason, exit code 1, no pack left behind), payloads it accepts, its warnings,
and its usage and plain errors."""
import os
import socket
import struct
import subprocess
import sys
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import pack_tool_support as tools  # noqa: E402


def base_payload(folder):
    """A payload the installer can install, with the window's resources."""
    tools.write(folder, "OrvelundLauncher.exe", b"MZ launcher")
    for name in tools.WINDOW_RESOURCES:
        tools.write(folder, name, b"resource " + name.encode())


def base_pack(root, name="out.pak"):
    """The base payload in root/payload, packed into root/name; returns the pack's path."""
    payload = root / "payload"
    payload.mkdir()
    base_payload(payload)
    pack = root / name
    code, _, err = tools.pack_tool("create", payload, pack)
    assert code == 0, err
    return pack


def files(*names):
    return lambda folder: [tools.write(folder, n) for n in names]


def big_file(size):
    def make(folder):
        with open(folder / "game_data.bin", "wb") as f:
            f.truncate(size)
    return make


def random_file(size):
    return lambda folder: tools.write(folder, "noise.bin", os.urandom(size))


def link(target, name="linked.dat"):
    def make(folder):
        (folder / "sub").mkdir(exist_ok=True)
        tools.write(folder, "sub/real.dat", b"real")
        os.symlink(target, folder / name)
    return make


def fifo(folder):
    os.mkfifo(folder / "pipe")


def unix_socket(folder):
    sock = socket.socket(socket.AF_UNIX)
    sock.bind(str(folder / "control.sock"))
    sock.close()


def deep_name_with(bad):
    """A name of about a thousand bytes (Lithuanian folder names) ending in `bad`."""
    part = "ąžuolynas" * 12
    return "/".join([part] * 5) + "/" + bad


def no_launcher(folder):
    os.remove(folder / "OrvelundLauncher.exe")
    tools.write(folder, "bin/OrvelundLauncher.exe")


# (what, how to spoil the base payload, what the message names, expected reason fragment,
#  extra options of create)
REFUSED = [
    ("file over 256 MiB", big_file(268435457), "game_data.bin", "more than the 268435456 (256 MiB)", []),
    ("pack over the limit", random_file(4000), "out.pak", "allowed by --max-pack-size", ["--max-pack-size", "1000"]),
    ("'<' in a name", files("a<b.txt"), "a<b.txt", "character '<'", []),
    ("'>' in a name", files("a>b.txt"), "a>b.txt", "character '>'", []),
    ("':' in a name", files("c:stream"), "c:stream", "character ':'", []),
    ("'\"' in a name", files('say "hi".txt'), 'say "hi".txt', "character '\"'", []),
    ("'|' in a name", files("a|b"), "a|b", "character '|'", []),
    ("'?' in a name", files("what?.txt"), "what?.txt", "character '?'", []),
    ("'*' in a name", files("all*.dat"), "all*.dat", "character '*'", []),
    ("'\\' in a name", files("dir\\file.txt"), "dir\\file.txt", "character '\\'", []),
    ("control character", files("bell\x07.txt"), "bell\x07.txt", "control character 0x07", []),
    ("newline in a name", files("two\nlines"), "two\nlines", "control character 0x0A", []),
    ("trailing dot", files("notes."), "notes.", "ending in a dot or a space", []),
    ("trailing space", files("notes.txt "), "notes.txt ", "ending in a dot or a space", []),
    ("folder with a trailing dot", files("data./x.txt"), "data./x.txt", "ending in a dot or a space", []),
    ("CON", files("CON"), "CON", "reserved device name", []),
    ("nul with an extension", files("nul.txt"), "nul.txt", "reserved device name", []),
    ("COM1 in a folder", files("logs/Com1.log"), "logs/Com1.log", "reserved device name", []),
    ("LPT9, two extensions", files("lpt9.tar.gz"), "lpt9.tar.gz", "reserved device name", []),
    ("AUX as a folder", files("aux/readme.txt"), "aux/readme.txt", "reserved device name", []),
    ("PRN before a space", files("PRN .txt"), "PRN .txt", "reserved device name", []),
    ("COM with a superscript digit", files("com².log"), "com².log", "reserved device name", []),
    ("COM0 with an extension", files("COM0.txt"), "COM0.txt", "reserved device name", []),
    ("LPT0", files("lpt0"), "lpt0", "reserved device name", []),
    ("console input", files("CONIN$"), "CONIN$", "reserved device name", []),
    ("console output in a folder", files("logs/conout$.log"), "logs/conout$.log", "reserved device name", []),
    ("case-only duplicate", files("Readme.txt", "README.txt"), "Readme.txt", "only in case", []),
    ("Lithuanian case-only duplicate", files("Ąžuolas.txt", "ąžuolas.txt"), "žuolas.txt", "only in case", []),
    ("file and folder differing in case", files("data", "Data/x.txt"), "data", "only in case", []),
    ("uninstaller name at the top", files("UninstallOrvelund.exe"), "UninstallOrvelund.exe", "its own uninstaller", []),
    ("uninstaller name in other case", files("uninstallorvelund.EXE"), "uninstallorvelund.EXE", "its own uninstaller", []),
    ("the ownership record's name", files("UninstallOrvelund.id"), "UninstallOrvelund.id", "its record of the folder it owns under this name", []),
    ("the record's name with a dotless i", files("Unınstallorvelund.ID"), "Unınstallorvelund.ID", "its record of the folder it owns", []),
    ("the uninstaller's name while it is written", files("uninstallorvelund.exe.NEW"), "uninstallorvelund.exe.NEW", "under this name before it takes its own", []),
    ("a retired uninstaller's name", files("UninstallOrvelund-4242.exe"), "UninstallOrvelund-4242.exe", 'renames its own copy to this name ("UninstallOrvelund-<n>.exe")', []),
    ("the record's short name", files("UNINST~1.ID"), "UNINST~1.ID", 'a short name that Windows may give the installer\'s own "UninstallOrvelund.id"', []),
    ("a folder at the record's name", files("UninstallOrvelund.id/readme.txt"), "UninstallOrvelund.id/readme.txt", 'its record of the folder it owns under "UninstallOrvelund.id"', []),
    ("link outside the payload", link("/etc/hostname"), "linked.dat", "outside the payload folder", []),
    ("link back out with ..", link("../../outside.txt"), "linked.dat", "which does not exist", []),
    ("dangling link", link("sub/missing.dat"), "linked.dat", "which does not exist", []),
    ("link to a folder", link("sub"), "linked.dat", "a link to a folder", []),
    ("FIFO", fifo, "pipe", "not a regular file or a folder (a FIFO)", []),
    ("socket", unix_socket, "control.sock", "not a regular file or a folder (a socket)", []),
    ("name that is not UTF-8", files(b"caf\xe9.txt"), "caf", "not UTF-8", []),
    ("'..' inside a name", files("v1..2.txt"), "v1..2.txt", 'contains ".."', []),
    ("launcher only in a subfolder", no_launcher, "payload", "no OrvelundLauncher.exe at its top level", []),
]

# Names and items the installer can install.
ACCEPTED = [
    ("names near the reserved ones", ["COM10.txt", "console.log", "nul_x", "LPT10", "auxiliary/a", "CLOCK$", "CONIN"]),
    ("Lithuanian names and spaces", ["Žaidimas/ėglė ąžuolas.txt", "name with spaces.txt", ".hidden", "a.b.c"]),
    ("same name in different folders", ["one/readme.txt", "two/README.txt"]),
    ("uninstaller name below the top", ["bin/UninstallOrvelund.exe"]),
    ("names near the installer's own", ["data/UninstallOrvelund.id", "UninstallOrvelund.txt",
                                        "UninstallOrvelund-x.exe", "UninstallOrvelund.exe.old",
                                        "SETUP~1.EXE", "UNINST~1.TXT"]),
]


class RefusedPayloads(unittest.TestCase):
    def test_every_rule_refuses_with_one_message(self):
        for what, spoil, named, reason, options in REFUSED:
            with self.subTest(what):
                root = tools.scratch("refused")
                folder = root / "payload"
                folder.mkdir()
                base_payload(folder)
                spoil(folder)
                out = root / "out.pak"
                out.write_bytes(b"an older pack")
                code, stdout, err = tools.pack_tool("create", *options, folder, out)
                self.assertEqual(code, 1, err)
                # A refused item comes after the line that counts them; a refusal of the
                # folder itself (no launcher, the pack's size) is the one line.
                whole_folder = named in ("payload", "out.pak")
                self.assertEqual(len(err), (1 if whole_folder else 2) + named.count("\n"), err)
                if not whole_folder:
                    self.assertEqual(err[0], f"orvelund-pack: {folder}: 1 item of the payload cannot be packed:")
                message = "\n".join(err)
                self.assertTrue(message.startswith("orvelund-pack: "), message)
                self.assertIn(named, message)
                self.assertIn(reason, message)
                self.assertEqual(stdout, "")
                self.assertFalse(out.exists(), "a refused payload leaves no pack")

    def test_long_names_are_shortened(self):
        root = tools.scratch("long")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        name = deep_name_with("bad?.txt")
        tools.write(folder, name)
        code, _, err = tools.pack_tool("create", folder, root / "out.pak")
        self.assertEqual(code, 1)
        self.assertEqual(len(err), 2, err)
        self.assertLess(len(err[1].encode()), 300, err[1])
        self.assertIn("…", err[1])
        self.assertIn("bad?.txt", err[1])
        self.assertIn("character '?'", err[1])

    def test_a_folder_too_deep_to_read_is_named_shortly(self):
        # Folders nested beyond the longest path the system opens (4096 bytes): the walk
        # cannot read the deepest one, and says which, in a line of ordinary length.
        root = tools.scratch("deep")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        part = "ąžuolynas" * 12
        fd = os.open(folder, os.O_RDONLY)
        try:
            for _ in range(40):
                os.mkdir(part, dir_fd=fd)
                inner = os.open(part, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = inner
            with open(os.open("deep.txt", os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as f:
                f.write(b"x")
        finally:
            os.close(fd)
        code, _, err = tools.pack_tool("create", folder, root / "out.pak")
        self.assertEqual(code, 1)
        self.assertEqual(len(err), 2, err)
        self.assertLess(len(err[1].encode()), 300, err[1])
        self.assertIn("payload/" + part[:20], err[1])
        self.assertIn("…", err[1])
        self.assertIn("cannot read", err[1])
        self.assertIn("File name too long", err[1])

    def test_unreadable_subfolder_is_named(self):
        if os.geteuid() == 0:
            self.skipTest("root reads every folder")
        root = tools.scratch("unreadable")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        tools.write(folder, "locked/inner.txt")
        os.chmod(folder / "locked", 0)
        try:
            code, _, err = tools.pack_tool("create", folder, root / "out.pak")
        finally:
            os.chmod(folder / "locked", 0o755)
        self.assertEqual(code, 1)
        self.assertIn("payload/locked", err[1])
        self.assertIn("cannot read the folder", err[1])

    def test_every_refused_item_at_once_in_the_order_of_the_names(self):
        # Each rule broken once (the name rules, the size, a link out, a case clash), the
        # launcher missing, and an older pack in the way: one run names them all, packs
        # nothing and leaves no pack.
        root = tools.scratch("all_at_once")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        os.remove(folder / "OrvelundLauncher.exe")
        for name in ("Lygis 4: Ūkas.txt", "con.txt", "taškas.", "Žemėlapis/Readme.txt",
                     "Žemėlapis/README.txt", "tvarkingas.txt"):
            tools.write(folder, name)
        big_file(268435457)(folder)
        os.symlink("/etc/hostname", folder / "nuoroda.dat")
        out = root / "out.pak"
        out.write_bytes(b"an older pack")
        code, stdout, err = tools.pack_tool("create", folder, out)
        self.assertEqual(code, 1, err)
        self.assertEqual(stdout, "")
        self.assertEqual(err, [
            f"orvelund-pack: {folder}: 7 items of the payload cannot be packed:",
            f"orvelund-pack: {folder}/Lygis 4: Ūkas.txt: Windows cannot store the character ':' in a name",
            f'orvelund-pack: {folder}/con.txt: "con.txt" is a reserved device name on Windows',
            f"orvelund-pack: {folder}/game_data.bin: 268435457 bytes, more than the 268435456 (256 MiB) "
            "the installer can unpack in one file",
            f'orvelund-pack: {folder}/nuoroda.dat: a link to "/etc/hostname" outside the payload folder',
            f'orvelund-pack: {folder}/taškas.: Windows cannot store a name ending in a dot or a space ("taškas.")',
            f'orvelund-pack: {folder}/Žemėlapis/Readme.txt: differs from "Žemėlapis/README.txt" only in '
            "case: Windows stores one file for both",
            f"orvelund-pack: {folder}: the payload folder has no OrvelundLauncher.exe at its top level",
        ])
        self.assertFalse(out.exists(), "a refused payload leaves no pack")
        self.assertFalse((root / "out.pak.part").exists())

    def test_a_long_list_of_refusals_is_cut_with_a_count_of_the_rest(self):
        root = tools.scratch("many_refused")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        for i in range(37):
            tools.write(folder, f"lygiai/lygis {i:02}?.dat")
        code, _, err = tools.pack_tool("create", folder, root / "out.pak")
        self.assertEqual(code, 1, err)
        self.assertEqual(err[0], f"orvelund-pack: {folder}: 37 items of the payload cannot be packed:")
        self.assertEqual([line.split("/lygiai/")[1].split(":")[0] for line in err[1:-1]],
                         [f"lygis {i:02}?.dat" for i in range(20)])
        self.assertEqual(err[-1], "orvelund-pack: and 17 more")

    def test_a_missing_folder_is_refused(self):
        root = tools.scratch("missing")
        code, _, err = tools.pack_tool("create", root / "nothing", root / "out.pak")
        self.assertEqual(code, 1)
        self.assertEqual(len(err), 1)
        self.assertIn("nothing: not a folder", err[0])


class AcceptedPayloads(unittest.TestCase):
    def test_installable_names_pack_in_order_without_warnings(self):
        for what, names in ACCEPTED:
            with self.subTest(what):
                root = tools.scratch("accepted")
                folder = root / "payload"
                folder.mkdir()
                base_payload(folder)
                for name in names:
                    tools.write(folder, name, name.encode())
                out = root / "out.pak"
                code, _, err = tools.pack_tool("create", folder, out)
                self.assertEqual((code, err), (0, []))
                expected = sorted(tools.WINDOW_RESOURCES + names, key=lambda n: n.encode())
                self.assertEqual(tools.listed_entries(out), ["OrvelundLauncher.exe"] + expected)

    def test_a_link_to_a_file_inside_is_packed_as_that_file(self):
        root = tools.scratch("inner_link")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        link("sub/real.dat", "alias.dat")(folder)
        out = root / "out.pak"
        code, _, err = tools.pack_tool("create", folder, out)
        self.assertEqual((code, err), (0, []))
        code, _, err = tools.pack_tool("extract", out, root / "x")
        self.assertEqual(code, 0, err)
        self.assertFalse((root / "x" / "alias.dat").is_symlink())
        self.assertEqual((root / "x" / "alias.dat").read_bytes(), b"real")

    def test_a_pack_at_the_limit_is_written(self):
        root = tools.scratch("at_limit")
        folder = root / "payload"
        folder.mkdir()
        base_payload(folder)
        probe = root / "probe.pak"
        self.assertEqual(tools.pack_tool("create", folder, probe)[0], 0)
        size = probe.stat().st_size
        out = root / "out.pak"
        self.assertEqual(tools.pack_tool("create", "--max-pack-size", size, folder, out)[0], 0)
        self.assertEqual(out.read_bytes(), probe.read_bytes())
        self.assertEqual(tools.pack_tool("create", "--max-pack-size", size - 1, folder, out)[0], 1)


class Warnings(unittest.TestCase):
    def test_missing_window_resources_and_empty_folders_are_reported(self):
        root = tools.scratch("warnings")
        folder = root / "payload"
        folder.mkdir()
        tools.write(folder, "OrvelundLauncher.exe")
        (folder / "saves" / "slot1").mkdir(parents=True)
        out = root / "out.pak"
        code, _, err = tools.pack_tool("create", folder, out)
        self.assertEqual(code, 0)
        self.assertTrue(out.exists())
        expected = {
            "payload: no launcher_assets/fonts/NotoSans-Regular.ttf:": "Lithuanian letter",
            "payload: no launcher_assets/fonts/NotoSans-Bold.ttf:": "body font",
            "payload: no launcher_assets/launcher_hero_bg.png:": "no background picture",
            "payload: no launcher_assets/launcher_icon.png:": "no icon picture",
            "saves/slot1: an empty folder": "will not create it",
        }
        self.assertEqual(len(err), len(expected), err)
        for key, consequence in expected.items():
            line = next((l for l in err if key in l), None)
            self.assertIsNotNone(line, key)
            self.assertTrue(line.startswith("orvelund-pack: warning: "), line)
            self.assertIn(consequence, line)
        code, _, err = tools.pack_tool("create", "--quiet", folder, out)
        self.assertEqual((code, err), (0, []))


class Manners(unittest.TestCase):
    def test_help_lists_every_command_and_exits_0(self):
        for flag in ("--help", "-h"):
            proc = subprocess.run([str(tools.PACK_TOOL), flag], capture_output=True, text=True)
            self.assertEqual(proc.returncode, 0)
            self.assertEqual(proc.stderr, "")
            for command in ("create", "list", "extract", "assemble", "integrity", "listing",
                            "checksum"):
                self.assertIn(f"  {command} ", proc.stdout)

    def test_wrong_arguments_say_what_is_wrong_then_the_short_usage(self):
        # (arguments, what the first line must say)
        cases = [([], "no command given"),
                 (["create", "only-one"], "create: expected <payload-folder> <out.pak> after the options, got 1 argument"),
                 (["create", "--loud", "a", "b"], "create: unknown option --loud"),
                 (["create", "--max-pack-size"], "create: --max-pack-size needs a number of bytes"),
                 (["list"], "list: expected one <pack or installer>, got 0 arguments"),
                 (["list", "a", "b"], "list: expected one <pack or installer>, got 2 arguments"),
                 (["extract", "a"], "extract: expected [--force] <pack or installer> <folder>, got 1 argument"),
                 (["extract", "--forced", "a", "b"], "extract: unknown option --forced"),
                 (["assemble"], "assemble: expected <out.pak> <name>=<file>..., got 0 arguments"),
                 (["listing", "a"], "listing: expected <payload-folder> <listing-file>, got 1 argument"),
                 (["integrity"], "integrity: expected <pack or installer> [<out.record>], got 0 arguments"),
                 (["checksum", "--time-stamp", "soon", "a.exe"],
                  "checksum: --time-stamp: not a number of seconds up to 4294967295: soon"),
                 (["frobnicate", "x"], "unknown command frobnicate"),
                 ([b"caf\xe9"], "unknown command caf\\xE9")]
        for args, what in cases:
            with self.subTest(args=args):
                code, stdout, err = tools.pack_tool(*args)
                self.assertEqual(code, 2)
                self.assertEqual(stdout, "")
                self.assertEqual(err[0], "orvelund-pack: " + what)
                self.assertTrue(err[1].startswith("usage: orvelund-pack create "), err)
                self.assertIn("--help", err[-1])
                self.assertLess(len(err), 10, "the short usage, not the whole help")
        code, _, err = tools.pack_tool("create", "--max-pack-size", "lots", "a", "b")
        self.assertEqual(code, 1)
        self.assertIn("--max-pack-size: not a number of bytes", err[0])

    def test_list_and_extract_of_what_is_no_pack_fail_plainly(self):
        root = tools.scratch("no_pack")
        text = root / "notes.txt"
        text.write_text("not a pack")
        truncated = base_pack(root, "cut.pak")
        truncated.write_bytes(truncated.read_bytes()[:-5])
        cases = [(root, "not a file"), (root / "missing.pak", "not a file"),
                 (text, "not a whole ORPAK001 pack"), (truncated, "not a whole ORPAK001 pack")]
        for path, fragment in cases:
            for command in (["list", path], ["extract", path, root / "out"]):
                with self.subTest(command=command[0], path=path.name):
                    code, stdout, err = tools.pack_tool(*command)
                    self.assertEqual(code, 1)
                    self.assertEqual(stdout, "")
                    self.assertEqual(len(err), 1, err)
                    self.assertIn(fragment, err[0])

    def test_integrity_record_is_magic_size_and_crc_of_the_pack(self):
        root = tools.scratch("integrity_record_tool")
        pack = base_pack(root)
        record = root / "out.integrity"
        code, stdout, err = tools.pack_tool("integrity", pack, record)
        self.assertEqual((code, stdout, err), (0, "", []))
        data = pack.read_bytes()
        self.assertEqual(record.read_bytes(),
                         b"ORPKCRC1" + struct.pack("<II", len(data), zlib.crc32(data)))
        code, _, err = tools.pack_tool("integrity", root / "missing.pak", record)
        self.assertEqual(code, 1)
        self.assertEqual(len(err), 1, err)
        self.assertIn("cannot read", err[0])

    def test_list_prints_headers_entries_and_totals(self):
        root = tools.scratch("list")
        pack = base_pack(root)
        code, out, _ = tools.pack_tool("list", pack)
        lines = out.splitlines()
        self.assertEqual(code, 0)
        self.assertEqual(lines[0].split(), ["raw", "size", "packed", "size", "name"])
        self.assertEqual(len(lines), 1 + 5 + 1)
        self.assertTrue(lines[-1].endswith("5 entries"))
        self.assertEqual(int(lines[-1].split()[0]), sum(int(l.split()[0]) for l in lines[1:-1]))

    def test_extract_reports_skipped_entries_and_exits_1(self):
        root = tools.scratch("extract")
        source = root / "ok.txt"
        source.write_bytes(b"fine")
        pack = root / "mixed.pak"
        # What leaves the folder, and what the installer skips too: device names, names
        # Windows cannot store, a name that is not UTF-8, the installer's own names.
        names = ["ok.txt", "../escape.txt", "/abs.txt", "C:evil.txt", "CON", "sub/aux.txt",
                 "what?.txt", "notes.", "bell\x07", "UninstallOrvelund.id", "uninst~1.exe"]
        code, _, err = tools.pack_tool("assemble", pack, *[f"{n}={source}" for n in names],
                                       b"caf\xe9=" + os.fsencode(str(source)))
        self.assertEqual(code, 0, err)
        out = root / "out" / "inner"
        code, _, err = tools.pack_tool("extract", pack, out)
        self.assertEqual(code, 1)
        self.assertEqual(sorted(p.relative_to(out).as_posix() for p in out.rglob("*")), ["ok.txt"])
        self.assertEqual((out / "ok.txt").read_bytes(), b"fine")
        self.assertFalse((root / "out" / "escape.txt").exists())
        for name in names[1:]:
            self.assertTrue(any(f"skipped {name}" in line for line in err), (name, err))
        self.assertTrue(any("not UTF-8" in line for line in err), err)
        self.assertTrue(any("skipped CON: \"CON\" is a reserved device name" in line for line in err), err)
        self.assertTrue(any("skipped UninstallOrvelund.id: the installer keeps its record" in line
                            for line in err), err)
        self.assertIn("11 of 12 entries skipped", err[-1])


if __name__ == "__main__":
    unittest.main()
