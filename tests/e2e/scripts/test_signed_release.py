"""A release build with a version and a code-signing certificate, as a packager makes it
(`make VERSION=1.2.3 SIGN_CERT=... SIGN_PASSWORD_FILE=...` with SOURCE_DATE_EPOCH set), in a
scratch build tree. The certificate is a throwaway self-signed one made here with openssl.
The signed installer verifies against it, installs silently, and its uninstaller copy
verifies the same way; removing the signature gives the unsigned build's exact bytes; the
version block and the registration carry the version; a time-stamp server that refuses and
a wrong password fail the build with the setting, its value and the reason, then how to set
it, as the last two lines, and leave no installer."""
import socket
import struct
import subprocess
import sys
import unittest
from pathlib import Path

import harness

sys.path.insert(0, str(harness.SOURCE / "tests" / "tools"))
import build_support as builds  # noqa: E402

VERSION = "1.2.3"
EPOCH = 1700000000
PASSWORD = "Slaptas-žodis 42"
TREE = harness.BUILD / "test-scratch" / "builds" / "signed_release"
SIGN_HOW = ("Set it with make SIGN_CERT=<file.pfx> SIGN_PASSWORD_FILE=<file> (both empty: not signed); "
            "the default is empty.")


def osslsigncode(*args):
    proc = subprocess.run(["osslsigncode", *[str(a) for a in args]], capture_output=True, text=True)
    return proc.returncode, proc.stdout + proc.stderr


def fixed_version(data):
    """(file version, product version) of the version block, as dotted four numbers."""
    at = data.index(struct.pack("<I", 0xFEEF04BD))
    ms, ls, pms, pls = struct.unpack_from("<IIII", data, at + 8)
    dotted = lambda hi, lo: f"{hi >> 16}.{hi & 0xFFFF}.{lo >> 16}.{lo & 0xFFFF}"  # noqa: E731
    return dotted(ms, ls), dotted(pms, pls)


def version_string(data, name):
    """The value of one version string ("FileVersion"), read from the UTF-16 table."""
    key = name.encode("utf-16-le") + b"\0\0"
    at = data.index(key) + len(key)
    at += (-at) % 4  # the value is 32-bit aligned
    end = data.index(b"\0\0", at)
    end += (end - at) % 2
    return data[at:end].decode("utf-16-le")


def time_stamp(path):
    data = Path(path).read_bytes()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 8)[0]


class SignedRelease(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = builds.scratch_build("signed_release")
        cls.pfx, cls.password, cls.pem = builds.make_certificate(cls.tree, PASSWORD)
        cls.proc = builds.run_build(cls.tree, "orvelund_installer",
                                    settings={"VERSION": VERSION, "SIGN_CERT": cls.pfx,
                                              "SIGN_PASSWORD_FILE": cls.password},
                                    env={"SOURCE_DATE_EPOCH": str(EPOCH)})
        cls.signed = cls.tree / "win" / "OrvelundSetup.exe"
        cls.unsigned = cls.tree / "win" / "unsigned" / "OrvelundSetup.exe"

    def setUp(self):
        output = "\n".join(builds.output_lines(self.proc))
        self.assertEqual(self.proc.returncode, 0, output[-3000:])
        self.assertNotIn(PASSWORD, output)

    def test_the_signature_verifies_and_removing_it_gives_the_unsigned_bytes(self):
        code, out = osslsigncode("verify", "-CAfile", self.pem, "-in", self.signed)
        self.assertEqual(code, 0, out)
        self.assertIn("Signature verification: ok", out)
        self.assertIn("Orvelund Test Signing", out)
        code, out = osslsigncode("verify", "-CAfile", self.pem, "-in", self.unsigned)
        self.assertNotEqual(code, 0, "the unsigned build verifies: " + out)
        stripped = self.tree / "stripped.exe"
        stripped.unlink(missing_ok=True)
        code, out = osslsigncode("remove-signature", "-in", self.signed, "-out", stripped)
        self.assertEqual(code, 0, out)
        self.assertTrue(stripped.read_bytes() == self.unsigned.read_bytes(),
                        "remove-signature does not give the unsigned build's bytes")
        # The installer the build leaves has the same mode signed or not (executable).
        self.assertEqual(oct(self.signed.stat().st_mode), oct(self.unsigned.stat().st_mode))

    def test_version_and_time_stamps_are_the_settings(self):
        data = self.signed.read_bytes()
        self.assertEqual(fixed_version(data), ("1.2.3.0", "1.2.3.0"))
        self.assertEqual(version_string(data, "FileVersion"), "1.2.3.0")
        self.assertEqual(version_string(data, "ProductVersion"), "1.2.3.0")
        payload = self.tree / "win" / "payload"
        for path in (self.signed, payload / "OrvelundLauncher.exe", payload / "OrvelundClient.exe",
                     payload / "WebView2Loader.dll"):
            with self.subTest(path.name):
                self.assertEqual(time_stamp(path), EPOCH)

    def test_the_signed_installer_installs_and_its_uninstaller_verifies(self):
        harness.clean_user_state()
        self.addCleanup(harness.clean_user_state)
        folder = harness.scratch("signed_release_install") / "Orvelund"
        code, out = harness.silent_install(folder, "--no-shortcuts", exe=self.signed)
        self.assertEqual(code, 0, out)
        installed = harness.files_under(folder)
        uninstaller = installed.pop("UninstallOrvelund.exe")
        # The folder it created is its own: the ownership record names it.
        self.assertTrue(installed.pop("UninstallOrvelund.id").startswith(b"Orvelund installation"))
        self.assertEqual(sorted(installed), sorted(harness.files_under(self.tree / "win" / "payload")))
        self.assertTrue(uninstaller == self.signed.read_bytes(), "the uninstaller is not the signed file")
        code, out = osslsigncode("verify", "-CAfile", self.pem, "-in", folder / "UninstallOrvelund.exe")
        self.assertEqual(code, 0, out)
        self.assertIn("Signature verification: ok", out)
        values = harness.reg_query()
        self.assertEqual(values["DisplayVersion"], ("REG_SZ", VERSION))


class TimeStampRefused(unittest.TestCase):
    """Runs after SignedRelease (classes run by name), on its build tree."""

    def test_the_reason_is_the_last_line(self):
        self.assertTrue((TREE / "password").is_file(), "the signed build tree is missing")
        # A local port that refuses: bound, never listening.
        with socket.socket() as refusing:
            refusing.bind(("127.0.0.1", 0))
            url = f"http://127.0.0.1:{refusing.getsockname()[1]}"
            proc = builds.run_build(TREE, "orvelund_installer", settings={"SIGN_TIMESTAMP_URL": url})
        lines = builds.output_lines(proc)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual(lines[-2:], [
            f'ORVELUND_SIGN_TIMESTAMP_URL is "{url}": no time stamp from it: Connection refused',
            "Set it with make SIGN_TIMESTAMP_URL=<address> (make SIGN_TIMESTAMP_URL= for none); "
            "the default is empty (no time stamp)."])
        # The signing tool's own lines come before them.
        self.assertTrue(any(line.startswith("osslsigncode: ") and "Connection refused" in line
                            for line in lines[:-2]), lines)
        self.assertNotIn(PASSWORD, "\n".join(lines))
        self.assertFalse((TREE / "win" / "OrvelundSetup.exe").exists())
        # Without the server the installer is signed again.
        proc = builds.run_build(TREE, "orvelund_installer", settings={"SIGN_TIMESTAMP_URL": ""})
        self.assertEqual(proc.returncode, 0, "\n".join(builds.output_lines(proc)[-20:]))
        self.assertTrue((TREE / "win" / "OrvelundSetup.exe").is_file())


class WrongPassword(unittest.TestCase):
    """Runs after SignedRelease (classes run by name), on its build tree."""

    def test_fails_with_one_message_and_leaves_no_installer(self):
        password = TREE / "password"
        pem = TREE / "cert.pem"
        self.assertTrue(password.is_file(), "the signed build tree is missing")
        password.write_text("not the password\n")
        win = TREE / "win"
        message = [f'ORVELUND_SIGN_CERT is "{TREE / "cert.pfx"}": cannot be read with the password in '
                   f"{password} (a wrong password, or not a PKCS#12 .pfx file)", SIGN_HOW]
        for run in ("after the password changed", "the next plain build"):
            with self.subTest(run):
                proc = builds.run_build(TREE, "orvelund_installer")
                lines = builds.output_lines(proc)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(lines[-2:], message)
                self.assertNotIn("not the password", "\n".join(lines))
                self.assertFalse((win / "OrvelundSetup.exe").exists())
                self.assertFalse((win / "unsigned" / "OrvelundSetup.exe").exists())
        # A file that is no certificate at all: the same message, naming that file.
        proc = builds.run_build(TREE, "orvelund_installer", settings={"SIGN_CERT": pem})
        self.assertEqual(proc.returncode, 1)
        self.assertTrue(builds.output_lines(proc)[-2].startswith(
            f'ORVELUND_SIGN_CERT is "{pem}": cannot be read with the password'), builds.output_lines(proc)[-2:])
        self.assertFalse((win / "OrvelundSetup.exe").exists())


if __name__ == "__main__":
    harness.main()
