"""Small picture helpers of the window tests (PNG size, pixel comparison by ImageMagick)."""
import struct
import subprocess


def png_size(path):
    """(width, height) from a PNG file's header, or None when it is not a PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def differing_pixels(a, b, region=None):
    """How many pixels differ between two pictures, in a region "WxH+X+Y" or in all."""
    suffix = "[%s]" % region if region else ""
    proc = subprocess.run(["compare", "-metric", "AE", str(a) + suffix, str(b) + suffix, "null:"],
                          capture_output=True, text=True)
    if proc.returncode not in (0, 1):
        raise RuntimeError("compare failed: " + proc.stderr)
    return int(float(proc.stderr.split()[0]))
