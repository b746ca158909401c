"""Watching an X window go: its unmapping or destruction, told by the X server the moment it
happens. A search of the window tree (xdotool) takes a program of its own and some
milliseconds, in which a program whose box was closed may do all it had left to do."""
import ctypes
import ctypes.util
import select
import time

_STRUCTURE_NOTIFY_MASK = 1 << 17
_DESTROY_NOTIFY = 17
_UNMAP_NOTIFY = 18

_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)


class _XAnyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong),
                ("window", ctypes.c_ulong)]


class _XEvent(ctypes.Union):
    _fields_ = [("xany", _XAnyEvent), ("pad", ctypes.c_long * 24)]


def _library():
    x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


class WindowGone:
    """Told as soon as an X window is unmapped or destroyed. Made before whatever closes the
    window; `wait(timeout)` returns True once it has gone, False when `timeout` ran out."""

    def __init__(self, window):
        self._x = x = _library()
        # A window that goes meanwhile answers with an X error (BadWindow), which would end
        # this process: such errors are passed over while the watch lives.
        self._handler = x.XSetErrorHandler(ctypes.cast(_ignore_errors, ctypes.c_void_p))
        self._restore = True
        self._display = x.XOpenDisplay(None)
        if not self._display:
            self.close()
            raise AssertionError("cannot open the test display")
        self._window = int(window)
        x.XSelectInput(self._display, self._window, _STRUCTURE_NOTIFY_MASK)
        x.XSync(self._display, 0)
        # Gone before it was watched: no event will tell.
        attributes = ctypes.create_string_buffer(512)  # more than an XWindowAttributes
        self.gone = not x.XGetWindowAttributes(self._display, self._window, attributes)

    def wait(self, timeout):
        """True once the window has gone (at once when it had); False when `timeout` seconds
        passed first."""
        deadline = time.monotonic() + timeout
        event = _XEvent()
        while not self.gone:
            while self._x.XPending(self._display):
                self._x.XNextEvent(self._display, ctypes.byref(event))
                if event.xany.type in (_UNMAP_NOTIFY, _DESTROY_NOTIFY) and \
                        event.xany.window == self._window:
                    self.gone = True
            left = deadline - time.monotonic()
            if self.gone or left <= 0:
                break
            select.select([self._x.XConnectionNumber(self._display)], [], [], left)
        return self.gone

    def close(self):
        """Closes the watch's connection to the display."""
        if self._display:
            self._x.XCloseDisplay(self._display)
            self._display = None
        if self._restore:  # the handler before (None: Xlib's own)
            self._x.XSetErrorHandler(self._handler)
            self._restore = False
