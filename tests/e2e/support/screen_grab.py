"""Pictures of the test display read straight from the X server (XGetImage), and PNG files
written from them: a grab takes a few milliseconds, where ImageMagick's import, identify and
convert took three programs and a tenth of a second of processor time."""
import ctypes
import ctypes.util
import struct
import zlib


class _XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, as far as bits_per_pixel.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


_ALL_PLANES = 0xFFFFFFFF
_Z_PIXMAP = 2
_LSB_FIRST = 0
_x = None
_display = None


def _connection():
    """libX11 and one connection to $DISPLAY, made at the first grab."""
    global _x, _display
    if _display is None:
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        display = x.XOpenDisplay(None)
        if not display:
            raise AssertionError("cannot open the test display")
        _x, _display = x, display
    return _x, _display


def grab_rgba(x0, y0, width, height):
    """The screen's pixels in the rectangle, as RGBA bytes, row by row."""
    x, display = _connection()
    image = x.XGetImage(display, x.XDefaultRootWindow(display), x0, y0, width, height,
                        _ALL_PLANES, _Z_PIXMAP)
    if not image:
        raise AssertionError("XGetImage failed for %dx%d+%d+%d" % (width, height, x0, y0))
    try:
        info = image.contents
        if info.bits_per_pixel != 32 or info.byte_order != _LSB_FIRST:
            raise AssertionError("unexpected screen format: %d bits, byte order %d"
                                 % (info.bits_per_pixel, info.byte_order))
        stride = info.bytes_per_line
        raw = ctypes.string_at(info.data, stride * height)
    finally:
        x.XDestroyImage(image)
    if stride != width * 4:
        raw = b"".join(raw[row * stride:row * stride + width * 4] for row in range(height))
    # In memory each pixel is blue, green, red, unused.
    rgba = bytearray(len(raw))
    rgba[0::4] = raw[2::4]
    rgba[1::4] = raw[1::4]
    rgba[2::4] = raw[0::4]
    rgba[3::4] = b"\xff" * (len(raw) // 4)
    return bytes(rgba)


def write_png(path, width, height, rgba):
    """Writes RGBA bytes as an 8-bit RGBA PNG file."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    row = width * 4
    lines = b"".join(b"\0" + rgba[y * row:(y + 1) * row] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(lines, 1)) + chunk(b"IEND", b""))
