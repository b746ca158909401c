"""The installer names only system DLLs in its import table, and a graphics DLL planted
beside it is never loaded."""
import os
import shutil
import subprocess
import unittest

import harness
from window_pictures import png_size

# Known DLLs and other DLLs of the system folder that the loader never takes from the
# program's own folder.
ALLOWED = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
    "oleaut32.dll", "shlwapi.dll", "comdlg32.dll", "msvcrt.dll", "imm32.dll", "comctl32.dll",
}
PLANTED = ["d3d11.dll", "dxgi.dll", "d3dcompiler_47.dll", "dwmapi.dll"]
PLANTED_DIR = harness.BUILD / "tests" / "planted"
PROBE = harness.BUILD / "tests" / "planted_dll_probe.exe"
OBJDUMP = shutil.which("x86_64-w64-mingw32-objdump")


def imported_dlls(exe):
    out = subprocess.run([OBJDUMP, "-p", str(exe)], capture_output=True, text=True,
                         check=True).stdout
    return sorted({line.split(":", 1)[1].strip().lower() for line in out.splitlines()
                   if line.strip().startswith("DLL Name:")})


class ImportTable(unittest.TestCase):
    @unittest.skipUnless(OBJDUMP, "x86_64-w64-mingw32-objdump is not installed")
    def test_only_system_dlls(self):
        for exe in (harness.SETUP_EXE, harness.BUILD / "tests" / "OrvelundSetupUiReference.exe"):
            with self.subTest(exe=exe.name):
                dlls = imported_dlls(exe)
                self.assertIn("kernel32.dll", dlls)
                self.assertEqual([d for d in dlls if d not in ALLOWED], [])


class PlantedDlls(unittest.TestCase):
    def setUp(self):
        self.folder = harness.scratch("window-planted")
        for name in PLANTED:
            shutil.copy(PLANTED_DIR / name, self.folder / name)
        shutil.copy(harness.SETUP_EXE, self.folder / "OrvelundSetup.exe")
        shutil.copy(PROBE, self.folder / "probe.exe")

    def markers(self):
        return sorted(p.name for p in self.folder.glob("*.loaded"))

    def test_graphics_dlls_come_from_the_system_folder(self):
        # Control: the loader's ordinary search takes a DLL from the program's folder, so
        # the planted DLL's marker is observable under Wine.
        code, _ = harness.run(self.folder / "probe.exe", "d3dcompiler_47.dll")
        if code != 0 or not self.markers():
            self.skipTest("Wine does not load a planted d3dcompiler_47.dll even by the "
                          "ordinary search")
        for marker in self.folder.glob("*.loaded"):
            marker.unlink()

        out = self.folder / "shot.png"
        code, output = harness.run(self.folder / "OrvelundSetup.exe", "--capture-out",
                                   harness.win_path(out), timeout=120)
        self.assertEqual(code, 0, output)
        self.assertEqual(png_size(out), (780, 490), "the window drew with the system's DLLs")
        self.assertEqual(self.markers(), [])


if __name__ == "__main__":
    harness.main()
