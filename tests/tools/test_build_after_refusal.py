"""A packager's day in one scratch build tree: a refused setting is not kept (the next
plain build succeeds as if it had never been given, in a fresh tree and in a configured
one), the build says what it did stage by stage and ends with the installer's path, size
and SHA-256, and a new SOURCE_DATE_EPOCH or VERSION compiles nothing but what holds it."""
import hashlib
import re
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_support as builds  # noqa: E402

EPOCH = 1700000000
STAGES = ["pack", "compile", "link", "sign", "check", "installer"]


def fixed_version(data):
    """The version block's file version, as dotted four numbers."""
    at = data.index(struct.pack("<I", 0xFEEF04BD))
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"


def time_stamp(path):
    data = Path(path).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


def compiled_objects(tree):
    """The objects the last build compiled (C, C++ and resources), from its log."""
    log = (tree / "win" / "build.log").read_text("utf-8", "replace")
    return re.findall(r"\] Building \w+ object (\S+)", log)


class BuildAfterRefusal(unittest.TestCase):
    def build(self, **kwargs):
        proc = builds.run_build(self.tree, "orvelund_installer", **kwargs)
        return proc, builds.output_lines(proc)

    def expect_built(self, proc, lines, version):
        self.assertEqual(proc.returncode, 0, "\n".join(lines[-40:]))
        installer = self.tree / "win" / "OrvelundSetup.exe"
        data = installer.read_bytes()
        self.assertEqual(fixed_version(data), version)
        # One line per stage, in order, then the installer's path, size and SHA-256.
        names = [line.split(":", 1)[0] for line in lines if ":" in line]
        at = [names.index(stage) for stage in STAGES]
        self.assertEqual(at, sorted(at), lines)
        self.assertEqual(lines[-1], f"installer: {installer}, {len(data)} bytes, "
                                    f"SHA-256 {hashlib.sha256(data).hexdigest()}")

    def test_a_packagers_day(self):
        self.tree = builds.scratch_build("after_refusal")
        with self.subTest("a refused version in a fresh tree, then a plain build"):
            proc, lines = self.build(settings={"VERSION": "1..2"})
            self.assertEqual(proc.returncode, 1)
            self.assertTrue(lines[-2].startswith('ORVELUND_VERSION is "1..2"'), lines)
            proc, lines = self.build()
            self.expect_built(proc, lines, "1.0.0.0")

        with self.subTest("a new SOURCE_DATE_EPOCH compiles no source, only stamps"):
            proc, lines = self.build(env={"SOURCE_DATE_EPOCH": str(EPOCH)})
            self.expect_built(proc, lines, "1.0.0.0")
            # The pack changes (its programs carry the stamp), so the installer's resources
            # are compiled again; no C or C++ source is.
            self.assertEqual([o for o in compiled_objects(self.tree) if not o.endswith(".res")], [])
            for path in ("OrvelundSetup.exe", "payload/OrvelundLauncher.exe", "payload/WebView2Loader.dll"):
                self.assertEqual(time_stamp(self.tree / "win" / path), EPOCH, path)

        with self.subTest("a new VERSION compiles only the installer's own two files"):
            proc, lines = self.build(settings={"VERSION": "2.1"}, env={"SOURCE_DATE_EPOCH": str(EPOCH)})
            self.expect_built(proc, lines, "2.1.0.0")
            objects = compiled_objects(self.tree)
            self.assertTrue(objects, "nothing was compiled for the new version")
            self.assertEqual([o for o in objects if "OrvelundSetup.dir/" not in o], [], objects)

        with self.subTest("a refused version in a configured tree leaves the last good one"):
            proc, lines = self.build(settings={"VERSION": "v3"}, env={"SOURCE_DATE_EPOCH": str(EPOCH)})
            self.assertEqual(proc.returncode, 1)
            self.assertTrue(lines[-2].startswith('ORVELUND_VERSION is "v3"'), lines)
            self.assertFalse((self.tree / "win" / "OrvelundSetup.exe").exists())
            proc, lines = self.build(env={"SOURCE_DATE_EPOCH": str(EPOCH)})
            self.expect_built(proc, lines, "2.1.0.0")


if __name__ == "__main__":
    unittest.main()
