"""Writes the many-files test pack: the launcher and 600 files of 32 KiB in 12 folders, so
that an installation and an uninstall last long enough to be stopped at points spread over
them. Usage: many_files.py <out.pak> <launcher.exe> <orvelund-pack>"""
import hashlib
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path


def main():
    out, launcher, tool = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        shutil.copyfile(launcher, root / "OrvelundLauncher.exe")
        for d in range(12):
            sub = root / "data" / f"d{d:02}"
            sub.mkdir(parents=True)
            for f in range(50):
                seed = hashlib.sha256(f"{d}/{f}".encode()).digest()
                (sub / f"f{f:02}.bin").write_bytes(seed * 1024)
        subprocess.run([tool, "create", "--quiet", str(root), out], check=True)


if __name__ == "__main__":
    main()
