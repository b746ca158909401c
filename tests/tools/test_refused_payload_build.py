"""A payload the pack tool refuses ends every failed build with the same last lines: the
setting with its value, the tool's count and its line for the file, then how to set the
folder, whatever the names (not UTF-8 included), and no installer is left from an earlier
build. Twenty builds of a scratch build tree (configured once with the payload, then each
build stops at the pack, before anything is compiled), the refusal changing from build to
build."""
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_support as builds  # noqa: E402
import pack_tool_support as tools  # noqa: E402

# (file to add, its name as the message shows it, the reason)
REFUSALS = [
    (b"caf\xe9.txt", "caf\\xE9.txt", "the name is not UTF-8 text, which the installer needs"),
    (b"aux.txt", "aux.txt", '"aux.txt" is a reserved device name on Windows'),
    (b"Zaidimas/\xff\xfe.dat", "Zaidimas/\\xFF\\xFE.dat",
     "the name is not UTF-8 text, which the installer needs"),
    ("Skaityk mane.txt ".encode(), "Skaityk mane.txt ",
     'Windows cannot store a name ending in a dot or a space ("Skaityk mane.txt ")'),
]
RUNS = 20


class RefusedPayloadBuild(unittest.TestCase):
    def test_the_reason_is_always_the_last_lines(self):
        folder = builds.scratch_build("refused_payload")
        payload = folder / "payload"
        tools.write(payload, "OrvelundLauncher.exe", b"MZ")
        installer = folder / "win" / "OrvelundSetup.exe"
        # The folder set while it is sound (the pack alone is built): kept for the runs below.
        proc = builds.run_build(folder, "orvelund_pack", settings={"PAYLOAD": payload})
        self.assertEqual(proc.returncode, 0, builds.output_lines(proc)[-20:])
        for run in range(RUNS):
            name, shown, reason = REFUSALS[run % len(REFUSALS)]
            with self.subTest(run=run, name=name):
                for old, _, _ in REFUSALS:
                    path = os.path.join(os.fsencode(payload), old)
                    if os.path.exists(path):
                        os.remove(path)
                tools.write(payload, name)
                if installer.parent.exists():
                    installer.write_bytes(b"MZ an installer of an earlier payload")
                proc = builds.run_build(folder)
                self.assertEqual(proc.returncode, 1)
                lines = builds.output_lines(proc)
                self.assertGreaterEqual(len(lines), 4, lines)
                self.assertEqual(lines[-4:], [
                    f'ORVELUND_PAYLOAD_DIR is "{payload}": the pack tool refuses the payload:',
                    f"orvelund-pack: {payload}: 1 item of the payload cannot be packed:",
                    f"orvelund-pack: {payload}/{shown}: {reason}",
                    "Set it with make PAYLOAD=<folder> (make PAYLOAD= for the demo payload); "
                    "the default is empty (the demo payload)."])
                self.assertNotIn("\ufffd", "\n".join(lines), "the output is UTF-8 text")
                self.assertFalse(any("make[" in line or "binary file" in line for line in lines), lines)
                self.assertFalse(installer.exists(), "no installer stays after a failed build")


if __name__ == "__main__":
    unittest.main()
