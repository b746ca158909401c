"""Build settings are checked when the build is configured: a refused value stops it with
one message naming the setting, the value and the rule, and leaves no installer; it is not
kept, so the next run without it is not refused. Each row configures a scratch build tree;
the checks come before anything else is configured, so a refusal takes well under a
second."""
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import build_support as builds  # noqa: E402

ADDRESS_RULE = "not an https:// address with a host"
VERSION_RULE = ("a version is one to four numbers from 0 to 65535 without leading zeros (a leading "
                "zero reads as octal), separated by dots (1.2.3)")

# (setting as make or ORVELUND_CMAKE_ARGS gives it, value, the cache variable, the rule)
REFUSED = [
    ("game_server_address", "", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "ftp://x", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "not a url", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "https://", "game_server_address", ADDRESS_RULE),
    ("game_server_address", 'https://game.example/"x', "game_server_address", ADDRESS_RULE),
    ("game_server_address", "https://game.example/a b", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "https://game.example\\x", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "https://game.example:0", "game_server_address", ADDRESS_RULE),
    ("game_server_address", "https://game.example:70000", "game_server_address", ADDRESS_RULE),
    ("content_server_address", "https://cdn.example/'x'", "content_server_address", ADDRESS_RULE),
    ("content_server_address", "https://cdn..example", "content_server_address", ADDRESS_RULE),
    ("content_server_address", "https://cdn.example/;x", "content_server_address", ADDRESS_RULE),
    ("product_website_url", "http://orvelund.example/", "product_website_url", ADDRESS_RULE),
    ("product_website_url", "https://-orvelund.example/", "product_website_url", ADDRESS_RULE),
    ("VERSION", "1.2.3.4.5", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "v1", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1..2", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "70000", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1.65536", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1.2.", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "-1", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1.0.0-beta", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1.010", "ORVELUND_VERSION", VERSION_RULE),  # octal to the resource compiler
    ("VERSION", "08", "ORVELUND_VERSION", VERSION_RULE),
    ("VERSION", "1.00", "ORVELUND_VERSION", VERSION_RULE),
]

# Values the checks accept: the configuration goes on past them (and is refused later, at
# the payload folder this row names on purpose, which is cheaper than a whole configuration).
ACCEPTED = [
    ("game_server_address", "https://game.example:8443/lt/zaidimas?x=1#top"),
    ("content_server_address", "https://127.0.0.1"),
    ("product_website_url", "https://orvelund.example"),
    ("VERSION", "65535.0.65535.9"),
    ("VERSION", "7"),
    ("VERSION", "10.0.100"),
    ("VERSION", ""),  # make VERSION= : the default
]


PAYLOAD_HOW = ("Set it with make PAYLOAD=<folder> (make PAYLOAD= for the demo payload); "
               "the default is empty (the demo payload).")


def payload_refused(folder):
    """The first line of the refusal of the missing payload folder the rows name."""
    return f'ORVELUND_PAYLOAD_DIR is "{folder / "no-such-payload"}": not a folder'


def build_with(folder, name, value):
    if name == "VERSION":
        return builds.run_build(folder, settings={"VERSION": value, "PAYLOAD": folder / "no-such-payload"})
    # Every character escaped, as the shell-like split of ORVELUND_CMAKE_ARGS reads it.
    word = "".join("\\" + c for c in f"-D{name}={value}")
    return builds.run_build(folder, cmake_args=word,
                            settings={"PAYLOAD": folder / "no-such-payload"})


# ORVELUND_CMAKE_ARGS that cannot be read as -Dname=value words: refused before anything
# runs. (value, the rule)
CMAKE_ARGS_REFUSED = [
    ("-Dgame_server_address='https://x", "unbalanced quotes"),
    ("-DORVELUND_OPTIMISE=size --trace", "expected -Dname=value settings, got: --trace"),
    ("-D=x", "expected -Dname=value settings, got: -D=x"),
]


class RefusedSettings(unittest.TestCase):
    def test_cmake_args_that_are_no_settings_are_refused_in_two_lines(self):
        for value, rule in CMAKE_ARGS_REFUSED:
            with self.subTest(value=value):
                folder = builds.scratch_build("refused_cmake_args")
                proc = builds.run_build(folder, cmake_args=value)
                lines = builds.output_lines(proc)
                self.assertEqual(proc.returncode, 1)
                self.assertEqual(lines[-2:], [
                    f'ORVELUND_CMAKE_ARGS is "{value}": {rule}',
                    "Set it with ORVELUND_CMAKE_ARGS='-Dname=value ...' make; the default is empty."])
                self.assertFalse((folder / "win").exists(), "nothing is configured")

    def test_each_refusal_names_the_setting_the_value_and_the_rule(self):
        for name, value, variable, rule in REFUSED:
            with self.subTest(name=name, value=value):
                folder = builds.scratch_build("refused_setting")
                (folder / "win").mkdir()
                stale = folder / "win" / "OrvelundSetup.exe"
                stale.write_bytes(b"MZ an installer of an earlier build")
                proc = build_with(folder, name, value)
                self.assertEqual(proc.returncode, 1)
                lines = builds.output_lines(proc)
                text = "\n".join(lines)
                self.assertIn(f'{variable} is "{value}": {rule}', text)
                self.assertTrue(lines[-2].startswith(f'{variable} is "{value}": {rule}'), lines)
                self.assertTrue(lines[-1].startswith("Set it with "), lines)
                self.assertIn("the default is", lines[-1])
                self.assertNotIn("Call Stack", text)
                self.assertFalse(stale.exists(), "a failed build leaves no installer")
                # Not kept: the next run, without it, goes past the checks (to the payload
                # folder it names on purpose).
                again = builds.run_build(folder, settings={"PAYLOAD": folder / "no-such-payload"})
                text = "\n".join(builds.output_lines(again))
                self.assertEqual(again.returncode, 1)
                self.assertIn(payload_refused(folder), text)
                self.assertNotIn(f"{variable} is \"", text)

    def test_accepted_values_pass_the_checks(self):
        for name, value in ACCEPTED:
            with self.subTest(name=name, value=value):
                folder = builds.scratch_build("accepted_setting")
                proc = build_with(folder, name, value)
                lines = builds.output_lines(proc)
                # The payload's refusal, in the same two lines, is the only one.
                self.assertEqual(lines[-2], payload_refused(folder), lines)
                self.assertEqual(lines[-1], PAYLOAD_HOW, lines)
                self.assertEqual(sum(" is \"" in line for line in lines), 1, lines)


if __name__ == "__main__":
    unittest.main()
