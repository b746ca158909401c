"""No refusal is kept, whatever the stage that refuses: a build given one refused setting
(at configure, at the pack or at the signature) fails with the setting and the reason,
then how to set it, and leaves no installer; the next plain build builds with the settings
as they were before, and gives the very installer it gave before the refused command.
One scratch build tree per class: built once with the earlier settings, then each row of
the class's table refused and followed by a plain build."""
import hashlib
import os
import socket
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_support as builds  # noqa: E402
import pack_tool_support as tools  # noqa: E402

VERSION = "2.1"
PASSWORD = "Slaptas-žodis 42"
WINDOW_RESOURCES = tools.WINDOW_RESOURCES


def too_big(folder):
    with open(folder / "Žaidimo duomenys.bin", "wb") as f:
        f.truncate(268435457)


def bad_name(folder):
    tools.write(folder, "Lygis 4: Ūkas.txt")


def link_out(folder):
    os.symlink("/etc/hostname", folder / "nuoroda.dat")


def empty(folder):
    for item in sorted(folder.rglob("*"), reverse=True):
        item.unlink() if item.is_file() else item.rmdir()


# (case, the refused command's settings for the test, the setting and value the refusal
# names for the test)
SETTINGS_REFUSED = (
    ("a version", lambda t: {"VERSION": "v3"}, lambda t: ("ORVELUND_VERSION", "v3")),
    ("a payload with a file too big", lambda t: {"PAYLOAD": t.payload("too_big", too_big)},
     lambda t: ("ORVELUND_PAYLOAD_DIR", t.payload_path("too_big"))),
    ("a payload with a name windows cannot hold", lambda t: {"PAYLOAD": t.payload("bad_name", bad_name)},
     lambda t: ("ORVELUND_PAYLOAD_DIR", t.payload_path("bad_name"))),
    ("a payload with a link out of it", lambda t: {"PAYLOAD": t.payload("link_out", link_out)},
     lambda t: ("ORVELUND_PAYLOAD_DIR", t.payload_path("link_out"))),
    ("an empty payload folder", lambda t: {"PAYLOAD": t.payload("empty", empty)},
     lambda t: ("ORVELUND_PAYLOAD_DIR", t.payload_path("empty"))),
)


def wrong_password(test):
    wrong = test.tree / "wrong-password"
    wrong.write_text("not the password\n", "utf-8")
    return {"SIGN_PASSWORD_FILE": wrong}


SIGNING_REFUSED = (
    ("a certificate that is no pkcs 12 file", lambda t: {"SIGN_CERT": t.tree / "cert.pem"},
     lambda t: ("ORVELUND_SIGN_CERT", t.tree / "cert.pem")),
    # The certificate cannot be read with the password now given.
    ("a wrong password file", wrong_password, lambda t: ("ORVELUND_SIGN_CERT", t.tree / "cert.pfx")),
    ("a time stamp server that refuses", lambda t: {"SIGN_TIMESTAMP_URL": t.refusing_url()},
     lambda t: ("ORVELUND_SIGN_TIMESTAMP_URL", t.refusing_url())),
)


def digest(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


class Refusals:
    """The rows' steps; each class builds its tree with its earlier settings once, then runs
    the rows of its table in order."""
    TABLE = ()
    earlier = {}

    @classmethod
    def setUpClass(cls):
        cls.tree = builds.scratch_build(cls.__name__)
        cls.earlier = cls.earlier_settings(cls.tree)
        cls.first = builds.run_build(cls.tree, "orvelund_installer", settings=cls.earlier)
        cls.win = cls.tree / "win"
        cls.compared = cls.win / ("unsigned" if "SIGN_CERT" in cls.earlier else "") / "OrvelundSetup.exe"
        cls.before = digest(cls.compared) if cls.first.returncode == 0 else None

    def setUp(self):
        self.assertEqual(self.first.returncode, 0, builds.output_lines(self.first)[-30:])

    def payload_path(self, name):
        return self.tree / "payloads" / name

    def payload(self, name, spoil):
        """A payload folder of the tree, a launcher and the window's resources, then `spoil`."""
        folder = self.payload_path(name)
        tools.write(folder, "OrvelundLauncher.exe", b"MZ launcher")
        for resource in WINDOW_RESOURCES:
            tools.write(folder, resource, b"resource")
        spoil(folder)
        return folder

    def each_refused_then_a_plain_build(self):
        for case, settings_of, named in self.TABLE:
            with self.subTest(case):
                self.refused_then_plain(settings_of, named)

    def refused_then_plain(self, settings_of, named):
        settings = settings_of(self)
        proc = builds.run_build(self.tree, "orvelund_installer", settings=settings)
        lines = builds.output_lines(proc)
        self.assertEqual(proc.returncode, 1, lines[-30:])
        setting, value = named(self)
        # The setting with its value and the reason, ..., then how to set it.
        self.assertTrue(any(line.startswith(f'{setting} is "{value}": ') for line in lines), lines[-10:])
        self.assertTrue(lines[-1].startswith("Set it with make "), lines[-10:])
        self.assertIn("the default is", lines[-1])
        self.assertFalse(any(line.startswith("CMake Error") for line in lines), lines)
        self.assertNotIn(PASSWORD, "\n".join(lines))
        self.assertFalse((self.win / "OrvelundSetup.exe").exists(), "a refused build leaves no installer")

        proc = builds.run_build(self.tree, "orvelund_installer")
        lines = builds.output_lines(proc)
        self.assertEqual(proc.returncode, 0, lines[-30:])
        self.assertEqual(digest(self.compared), self.before,
                         "the plain build after the refusal did not give the installer of the earlier settings")
        self.check_signature()

    def check_signature(self):
        self.assertFalse((self.win / "unsigned").exists())


class SettingsRefused(Refusals, unittest.TestCase):
    TABLE = SETTINGS_REFUSED

    @staticmethod
    def earlier_settings(tree):
        return {"VERSION": VERSION}

    def test_each_refused_then_a_plain_build(self):
        self.each_refused_then_a_plain_build()


class SigningRefused(Refusals, unittest.TestCase):
    TABLE = SIGNING_REFUSED

    @staticmethod
    def earlier_settings(tree):
        pfx, password, _ = builds.make_certificate(tree, PASSWORD)
        return {"VERSION": VERSION, "SIGN_CERT": pfx, "SIGN_PASSWORD_FILE": password}

    @classmethod
    def setUpClass(cls):
        # A local port that refuses: bound, never listening, for as long as the class runs.
        cls.refusing = socket.socket()
        cls.refusing.bind(("127.0.0.1", 0))
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        cls.refusing.close()

    def refusing_url(self):
        return f"http://127.0.0.1:{self.refusing.getsockname()[1]}/ts"

    def test_each_refused_then_a_plain_build(self):
        self.each_refused_then_a_plain_build()

    def check_signature(self):
        signed = self.win / "OrvelundSetup.exe"
        proc = subprocess.run(["osslsigncode", "verify", "-CAfile", self.tree / "cert.pem", "-in", signed],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn("Signature verification: ok", proc.stdout)
        # Signed or not, the installer the build leaves has the same mode.
        self.assertEqual(os.stat(signed).st_mode, os.stat(self.compared).st_mode)


if __name__ == "__main__":
    unittest.main()
