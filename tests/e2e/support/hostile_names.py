"""Entry names of the hostile-name installer variant: what each must become on disk.

Shared by the pack generator (run at build time) and the test. Each row is
(name bytes, where the entry must land relative to the installation folder, or None when
the entry must be passed over). The device rows cover every serial and parallel port the
test prefix maps to a scratch file, and AUX and PRN.
"""
import struct
import sys
import zlib

LAUNCHER = b"OrvelundLauncher.exe"


def _rows():
    rows = [
        # Ordinary names, some close to device names: installed.
        (b"ok.txt", "ok.txt"),
        (b"sub/ok.txt", "sub/ok.txt"),
        (b"console.log", "console.log"),
        (b"COM10.txt", "COM10.txt"),
        (b"LPT10", "LPT10"),
        (b"CONIN", "CONIN"),
        (b"CLOCK$", "CLOCK$"),
        (b"auxiliary.dat", "auxiliary.dat"),
        (b"nul_", "nul_"),
        (b"com1x.log", "com1x.log"),
        (b"a.con", "a.con"),
        (b"sub/prnt/x.txt", "sub/prnt/x.txt"),
        # Device names: alone, with an extension, in a folder, as a folder, any case,
        # with spaces before the dot, with a superscript digit.
        (b"aux.txt", None),
        (b"prn", None),
        (b"LPT1.dll", None),
        (b"sub/COM1.log", None),
        (b"Con", None),
        (b"nul", None),
        (b"NUL.tar.gz", None),
        (b"aux ", None),
        (b"con .txt", None),
        (b"CoM5/inner.txt", None),
        (b"sub/aux/x.txt", None),
        (b"sub\\prn.txt", None),
        ("COM\u00b9.txt".encode(), None),
        ("lpt\u00b2".encode(), None),
        ("sub/Com\u00b3.log".encode(), None),
        (b"lpt0", None),
        (b"COM0.txt", None),
        (b"CONIN$", None),
        (b"sub/conout$.log", None),
        # Names Windows cannot store as written (a trailing dot would be dropped and another
        # file result), and a name that is not UTF-8.
        (b"what?.txt", None),
        (b"a<b>|c.txt", None),
        (b"star*.dat", None),
        (b'say "hi".txt', None),
        (b"bell\x07.txt", None),
        (b"notes.", None),
        (b"data./x.txt", None),
        (b"trail.txt ", None),
        (b"caf\xe9.txt", None),
        # A zero byte inside the name: the system would cut it there.
        (LAUNCHER + b"\0.bak", None),
        (b"sub/ok.txt\0x", None),
        # The names skipped before: parent steps, rooted, drives, streams.
        (b"../escape.txt", None),
        (b"x..y.dat", None),
        (b"/rooted.txt", None),
        (b"C:drive.txt", None),
        (b"a.dll:stream", None),
    ]
    for n in range(1, 10):
        rows.append((b"com%d.txt" % n if n % 2 else b"sub/COM%d" % n, None))
        rows.append((b"LPT%d" % n if n % 2 else b"lpt%d.log" % n, None))
    return rows


ROWS = _rows()
DEVICES = ["com%d" % n for n in range(1, 10)] + ["lpt%d" % n for n in range(1, 10)] + ["aux", "prn"]


def content(index):
    """The bytes of row `index` (the launcher is the first entry, index -1)."""
    return b"entry %d of the hostile-name pack\n" % index


def write_pack(path, launcher_bytes):
    entries = [(LAUNCHER, launcher_bytes)] + [(name, content(i)) for i, (name, _) in enumerate(ROWS)]
    out = bytearray(b"ORPAK001" + struct.pack("<I", len(entries)))
    for name, data in entries:
        stream = zlib.compress(data, 9)
        out += struct.pack("<H", len(name)) + name + struct.pack("<QQ", len(data), len(stream))
        out += stream
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    # hostile_names.py <out.pak> <launcher.exe>
    with open(sys.argv[2], "rb") as f:
        write_pack(sys.argv[1], f.read())
