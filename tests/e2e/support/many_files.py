"""Writes a test pack of the launcher and many files: by default 320 files of 16 KiB in 8
folders, so that an installation and an uninstall last long enough to be stopped at points
spread over them. Usage: many_files.py <out.pak> <launcher.exe> <orvelund-pack>
[<folders> <files per folder> <bytes per file>]"""
import hashlib
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    out, launcher, tool = sys.argv[1:4]
    folders, files, size = (int(v) for v in sys.argv[4:7]) if len(sys.argv) > 4 else (8, 40, 16384)
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        shutil.copyfile(launcher, root / "OrvelundLauncher.exe")
        for d in range(folders):
            sub = root / "data" / f"d{d:02}"
            sub.mkdir(parents=True)
            for f in range(files):
                seed = hashlib.sha256(f"{d}/{f}".encode()).digest()
                (sub / f"f{f:03}.bin").write_bytes((seed * (size // 32 + 1))[:size])
        subprocess.run([tool, "create", "--quiet", str(root), out], check=True)


if __name__ == "__main__":
    main()
