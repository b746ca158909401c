"""An installer without its payload pack shows the damaged-pack box and exits with 1."""
import harness
import unittest


class DamagedPack(unittest.TestCase):
    def run_and_dismiss(self, *args):
        proc = harness.start(harness.NO_PACK_EXE, *args)
        box = harness.wait_window("Orvelund", timeout=60, what="the message box did not appear")
        self.assertIsNotNone(box, "the message box did not appear")
        # The box stays until it is answered: the process must still be running.
        self.assertIsNone(proc.poll())
        harness.press_key(box, "Return")
        proc.wait(timeout=60)
        return proc.returncode

    def test_silent_run_reports_the_pack(self):
        self.assertEqual(self.run_and_dismiss(
            *harness.silent_arguments(harness.scratch("nopack"), launch=True)), 1)

    def test_interactive_run_reports_the_pack(self):
        self.assertEqual(self.run_and_dismiss(), 1)


if __name__ == "__main__":
    harness.main()
