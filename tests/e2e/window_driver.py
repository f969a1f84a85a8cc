"""Drives the real brevane window on an X server as an operator does, with the
keyboard: keys are sent through the XTEST extension (libXtst, loaded with ctypes, so
nothing beyond the X server is needed), windows are found by title with xwininfo.

There is no window manager, so the driver gives a window the keyboard itself (and
moves the pointer onto it) before typing into it.
"""

import ctypes
import os
import re
import struct
import subprocess
import time
import zlib

# Punctuation by its X keysym name; letters and digits are their own names.
KEYSYMS = {
    "/": "slash", ".": "period", "-": "minus", "_": "underscore", " ": "space", ":": "colon",
    "~": "asciitilde", "+": "plus", "=": "equal", ",": "comma",
}
WINDOW_LINE = re.compile(r'^\s*(0x[0-9a-f]+) "(.*)": .* (\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)\s*$')


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Window:
    def __init__(self, wid, name, x, y, width, height):
        self.id, self.name, self.x, self.y, self.width, self.height = wid, name, x, y, width, height

    def __repr__(self):
        return f'{self.id} "{self.name}" {self.width}x{self.height}+{self.x}+{self.y}'


class Display:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
        self.x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.POINTER(XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(None)
        if not self.dpy:
            raise RuntimeError(f"cannot open the X display {os.environ.get('DISPLAY')!r}")

    # --- the keyboard ---
    def _code(self, name):
        keysym = self.x11.XStringToKeysym(name.encode())
        if not keysym:
            raise RuntimeError(f"no keysym {name}")
        code = self.x11.XKeysymToKeycode(self.dpy, keysym)
        if not code:
            raise RuntimeError(f"no key for {name}")
        shifted = self.x11.XkbKeycodeToKeysym(self.dpy, code, 0, 0) != keysym
        return code, shifted

    def _event(self, code, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)

    def key(self, name, modifiers=()):
        """Presses and releases one key by keysym name ("Return", "End", "d"), with
        modifier keys held ("Alt_L", "Shift_L")."""
        code, shifted = self._code(name)
        held = [self._code(m)[0] for m in modifiers] + ([self._code("Shift_L")[0]] if shifted else [])
        for m in held:
            self._event(m, True)
        self._event(code, True)
        self._event(code, False)
        for m in reversed(held):
            self._event(m, False)
        time.sleep(0.01)

    def type(self, text):
        for ch in text:
            self.key(KEYSYMS.get(ch, ch))

    # --- the pointer and the windows ---
    def point_at(self, window):
        """Gives the window the keyboard, as a window manager would on a click."""
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, window.x + window.width // 2, window.y + window.height // 2, 0)
        self.x11.XSetInputFocus(self.dpy, int(window.id, 16), 2, 0)  # RevertToParent, CurrentTime
        self.x11.XFlush(self.dpy)
        time.sleep(0.2)

    def windows(self):
        """The top-level windows that are shown, as xwininfo lists them."""
        out = subprocess.run(["xwininfo", "-root", "-children"], stdout=subprocess.PIPE, text=True).stdout
        shown = []
        for line in out.splitlines():
            m = WINDOW_LINE.match(line)
            if not m:
                continue
            info = subprocess.run(["xwininfo", "-id", m.group(1)], stdout=subprocess.PIPE, text=True).stdout
            if "Map State: IsViewable" not in info:
                continue
            shown.append(Window(m.group(1), m.group(2), int(m.group(7)), int(m.group(8)), int(m.group(3)),
                                int(m.group(4))))
        return shown

    def wait_window(self, title, timeout, process=None):
        """The shown window of this title (a string, or a test of the title)."""
        deadline = time.monotonic() + timeout
        matches = title if callable(title) else (lambda name: name == title)
        while time.monotonic() < deadline:
            for window in self.windows():
                if matches(window.name):
                    # A new window gets its place (and may change its title) just
                    # after it shows: look again once it has settled.
                    time.sleep(0.3)
                    settled = [w for w in self.windows() if w.id == window.id]
                    if settled and matches(settled[0].name):
                        return settled[0]
            if process is not None and process.poll() is not None:
                raise RuntimeError(f"brevane ended ({process.returncode}) while waiting for {title}")
            time.sleep(0.1)
        raise RuntimeError(f"no window {title} within {timeout} s; shown: {self.windows()}")

    def wait_gone(self, window, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if all(w.id != window.id for w in self.windows()):
                return
            time.sleep(0.1)
        raise RuntimeError(f"{window} is still shown after {timeout} s")

    def screenshot(self, path, width=1280, height=1024):
        """The screen as a PNG, for looking at a failure."""
        root = self.x11.XDefaultRootWindow(self.dpy)
        image = self.x11.XGetImage(self.dpy, root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return
        img = image.contents
        rows = []
        for y in range(img.height):
            row = bytearray(b"\0")
            base = y * img.bytes_per_line
            for x in range(img.width):
                b, g, r = img.data[base + 4 * x], img.data[base + 4 * x + 1], img.data[base + 4 * x + 2]
                row += bytes((r, g, b))
            rows.append(bytes(row))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", img.width, img.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 6)))
            f.write(chunk(b"IEND", b""))


def write_through_window(brevane, iso, image, env, log, job_timeout=600, on_job=None):
    """Writes `iso` to the new disk image file `image` with the window: the ISO typed
    into step 1, "Disk image file..." chosen in step 4 and the file named in its file
    window, "Go!", "yes", and OK in the completion window; then Exit. `on_job`, when
    given, is called with the window's process once the progress window shows, and
    returns when the job may be watched no more. Returns the window's exit status."""
    display = Display()
    process = subprocess.Popen([brevane], env=env)
    shots = os.path.join(os.path.dirname(image), "window-failure.png")
    try:
        main = display.wait_window("Halvern Brevane", 60, process)
        log(f"main window {main}")
        display.point_at(main)
        display.type(iso)
        display.key("Return")  # the path is detected
        time.sleep(1.0)
        display.key("d", ["Alt_L"])  # "Select &destination drive:"
        display.key("End")  # its last entry: "Disk image file..."
        chooser = display.wait_window(lambda name: name not in ("Halvern Brevane", "", "Brevane"), 30, process)
        log(f"file window {chooser}")
        display.point_at(chooser)
        display.type(image)
        display.key("Return")
        display.wait_gone(chooser, 30)
        display.point_at(main)
        display.key("Return")  # "Go!", the default button
        warning = display.wait_window("Warning", 60, process)
        log(f"warning window {warning}")
        display.point_at(warning)
        display.type("yes")
        display.key("Return")
        started = time.monotonic()
        if on_job is not None:
            on_job(process)
        success = display.wait_window("Success", job_timeout, process)
        log(f"written through the window in {time.monotonic() - started:.1f} s")
        display.point_at(success)
        display.key("Return")
        display.wait_gone(success, 30)
        main = display.wait_window("Halvern Brevane", 30, process)
        display.point_at(main)
        display.key("Escape")  # Exit asks first
        question = display.wait_window("Brevane", 30, process)
        display.point_at(question)
        display.key("y")
        return process.wait(timeout=30)
    except Exception:
        display.screenshot(shots)
        log(f"the screen is in {shots}")
        raise
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
