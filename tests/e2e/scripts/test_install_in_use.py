"""Installing over an earlier installation whose launcher runs: refused before anything is
written, the earlier installation left exactly as it was; once the launcher has ended, the
same installation succeeds."""
import subprocess
import time
import unittest

import harness
import pe_resources
import setup_screen_support as screen

LAUNCHER_TITLE = "Orvelund Launcher"


class InUse(screen.ScreenRunCase):
    scratch_prefix = "in-use-"

    def newer_installer(self):
        """The demo installer with a newer pack: other bytes in its programs and files, and
        entries before the launcher (which an installation would overwrite first)."""
        sources = self.root / "newer"
        sources.mkdir()
        entries = []
        for name, source in (("launcher_assets/patch_banner_ashes.png",
                              harness.PAYLOAD / "launcher_assets" / "patch_banner_tides.png"),
                             ("OrvelundClient.exe", harness.PAYLOAD / "OrvelundClient.exe"),
                             ("OrvelundLauncher.exe", harness.PAYLOAD / "OrvelundLauncher.exe"),
                             ("naujienos.txt", None)):
            data = source.read_bytes() if source else "Nauja versija\n".encode()
            newer = sources / name.replace("/", "_")
            newer.write_bytes(data + b"\0version 2")  # bytes after a program's end are kept
            entries.append(f"{name}={newer}")
        # The window's fonts as they are, so that it shows its usual layout.
        for name in ("launcher_assets/fonts/NotoSans-Regular.ttf",
                     "launcher_assets/fonts/NotoSans-Bold.ttf"):
            entries.append(f"{name}={harness.PAYLOAD / name}")
        pack = self.root / "newer.pak"
        subprocess.run([str(harness.HOST_TOOLS / "orvelund-pack"), "assemble", str(pack),
                        *entries], check=True)
        exe = self.root / "OrvelundSetupNewer.exe"
        exe.write_bytes(pe_resources.with_pack(harness.SETUP_EXE.read_bytes(), pack.read_bytes()))
        return exe

    def test_a_running_launcher_stops_the_installation_before_any_write(self):
        folder = self.root / "Orvelund"
        win_folder = harness.win_path(folder)
        code, out = harness.silent_install(win_folder)
        self.assertEqual(code, 0, out)
        earlier = harness.files_under(folder)
        registration = harness.reg_query()
        newer = self.newer_installer()

        launcher = harness.start(folder / "OrvelundLauncher.exe")
        try:
            self.assertIsNotNone(harness.wait_window(LAUNCHER_TITLE, timeout=60,
                                                     what="the installed launcher did not start"),
                                 "the installed launcher did not start")
            code, out = harness.silent_install(win_folder, exe=newer)
            self.assertEqual(code, 2, out)
            self.assertTrue(harness.files_under(folder) == earlier,
                            "the earlier installation was changed")
            self.assertEqual(harness.reg_query(), registration)

            # The window says which file is in use (the picture is kept for a look).
            self.install_until_failed(newer, "--dir", win_folder, "--no-launch",
                                      keep_as="phase_failed_in_use.png")
            self.assertTrue(harness.files_under(folder) == earlier,
                            "the earlier installation was changed")
        finally:
            launcher.kill()
            launcher.wait(timeout=30)
            launcher.stdout.close()

        time.sleep(1)
        code, out = harness.silent_install(win_folder, exe=newer)
        self.assertEqual(code, 0, out)
        installed = harness.files_under(folder)
        self.assertTrue(installed["UninstallOrvelund.exe"] == newer.read_bytes())
        for name in ("OrvelundLauncher.exe", "OrvelundClient.exe", "naujienos.txt",
                     "launcher_assets/patch_banner_ashes.png"):
            self.assertTrue(installed[name].endswith(b"\0version 2"), name)


if __name__ == "__main__":
    harness.main()
