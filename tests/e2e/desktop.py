"""The desktop the road runs on: a virtual X server, the program under test, and the ways a person
meets it from outside: the accessibility tree (what a screen reader sees: names, roles and places on
screen), X input through xdotool, and screenshots. The display has no window manager unless a test starts
one on it (WindowManager): then the windows get a frame and the screen a work area smaller than itself.

Every wait polls a condition with a deadline; nothing waits on a fixed sleep alone. The deadline is the time
the program has to show what is waited for, not the time a reading of it may take: on a loaded machine one
reading of the accessibility tree can take longer than the whole deadline (see ANSWER and wait_for)."""

import os
import re
import ctypes
import ctypes.util
import signal
import subprocess
import time

import pyatspi


class StepFailed(Exception):
    pass


class ReadFailed(StepFailed):
    """A reading of the window came back incomplete: a request went unanswered, or a part went away while it
    was read. A wait reads again; elsewhere the reading is retried a few times before the step fails."""


# The window answers the accessibility bus on its UI thread, between frames. While something moves on screen
# (a playing result's playhead, the busy face of a render), that thread waits for each frame the software
# renderer draws, and on a loaded machine (the X server and the bus loaded too) a request can wait most of
# a second or more. The accessibility library gives up after 0.8 s and then hands back an empty name, a
# child count of -1 and an empty state set as though they were the answer, so a reading would silently lose
# parts of the window. Each request is waited for up to ANSWER seconds instead: longer means a hung window.
ANSWER = 60
pyatspi.setTimeout(ANSWER * 1000, ANSWER * 1000)

# However slowly the window answers, no wait lasts longer than this: the limit of a wait whose readings
# each take minutes.
PATIENCE = 900

# How long a window's frame must keep one size and place to count as at rest.
REST = 0.5

# How long the program has to map its window, and then to draw it at its place: two loaded cores can hold its
# first frame back for more than 20 s.
START = 120

# The overall limits of the waits in progress; a reading still running past one of them gives up.
_limits = []


def past_limit():
    return bool(_limits) and time.monotonic() > min(_limits)


def wait_for(condition, timeout, what, interval=0.2, overall=PATIENCE, progress=None, shows=None):
    """Polls condition() until it returns something truthy; returns that or fails naming what.

    timeout is how long the program has to show it: the wait fails once a reading that began after the
    timeout still does not find it. A reading that began in time and ends late (each request waiting for the
    window's next frame on a loaded machine) leaves the wait to read again; a reading that comes back
    incomplete counts as not finding it. progress, when given, is what the program reports of the work
    waited on (the size of a file it is writing, say): each change of its value gives the program the whole
    timeout again. A reading of it that comes back incomplete tells nothing either way: it is read again
    at the next round, as the condition is, and only a change between two readings that came back counts.
    overall bounds the wait however slowly the window answers or the work moves. shows, when given, reads
    what the window shows instead when the wait fails, so the failure names the value it found last."""
    began = time.monotonic()
    deadline = began + timeout
    limit = began + max(timeout, overall)
    unread = object()
    failed_reports = 0

    def report():
        nonlocal failed_reports
        try:
            return progress()
        except ReadFailed:
            failed_reports += 1
            return unread

    _limits.append(limit)
    try:
        reported = report() if progress else None
        while True:
            reading = time.monotonic()
            try:
                value = condition()
            except ReadFailed:
                value = None
            if value:
                return value
            now = time.monotonic()
            slow = f" (the last reading took {now - reading:.0f} s)" if now - reading > 5 else ""
            latest = report() if progress else None
            if latest is not unread:
                if reported is unread:
                    reported = latest  # the first reading that came back: nothing to compare it with yet
                elif latest != reported:
                    reported = latest
                    deadline = now + timeout
            if reading > deadline or now > limit:
                what = _with_last_reading(what, shows)
            if reading > deadline:
                moved = ""
                if progress:
                    moved = " (nothing it reports moved for that long" + (
                        f"; {failed_reports} of its readings came back incomplete" if failed_reports else "") + ")"
                raise StepFailed(f"timed out after {timeout:.0f} s waiting for {what}{moved}{slow}")
            if now > limit:
                raise StepFailed(f"gave up after {now - began:.0f} s waiting for {what}" + slow)
            time.sleep(interval)
    finally:
        _limits.pop()


def _with_last_reading(what, shows):
    if shows is None:
        return what
    try:
        return f"{what} (it shows {shows()!r})"
    except ReadFailed:
        return f"{what} (what it shows could not be read)"


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


class Box:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @property
    def cx(self):
        return self.x + self.w // 2

    @property
    def cy(self):
        return self.y + self.h // 2

    def __repr__(self):
        return f"({self.x},{self.y} {self.w}x{self.h})"


class Element:
    """One node of the accessibility tree as it was when read."""

    def __init__(self, name, role, box, showing, node):
        self.name, self.role, self.box, self.showing, self.node = name, role, box, showing, node

    def __repr__(self):
        return f"{self.role} {self.name!r} {self.box}"


class VirtualDisplay:
    def __init__(self, width=1600, height=1000):
        read_end, write_end = os.pipe()
        # Without key repeat (-r): on a loaded machine xdotool's key release can come a second or more after
        # its press, and the server would repeat the key meanwhile (about 24 presses in 1.5 s), so one
        # Ctrl+G started two renders.
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset", "-r"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise StepFailed("the virtual X server did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class WindowManager:
    """Openbox on a display, as on a person's desktop: it frames each window (a title bar with its buttons, thin
    borders) and keeps a panel's strip at the top of the screen out of the work area it announces. The strip is
    the top margin of its rc file, which openbox counts in its work area as it counts a panel's strut; the rest
    of the rc file is Debian's own, with its mouse and key bindings."""

    def __init__(self, display, folder, panel=36):
        os.makedirs(folder, exist_ok=True)
        with open("/etc/xdg/openbox/rc.xml") as f:
            rc, found = re.subn(r"(<margins>\s*<top>)\d+(</top>)", rf"\g<1>{panel}\g<2>", f.read(), count=1)
        if not found:
            raise StepFailed("openbox's rc.xml has no top margin to leave a panel's strip with")
        config = os.path.join(folder, "rc.xml")
        with open(config, "w") as f:
            f.write(rc)
        self.display, self.panel = display, panel
        self.log = open(os.path.join(folder, "openbox.log"), "ab")
        env = dict(os.environ, DISPLAY=display.name, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"), XDG_DATA_HOME=os.path.join(folder, "data"))
        self.env = env
        self.process = subprocess.Popen(["openbox", "--config-file", config], env=env, stdout=self.log,
                                        stderr=self.log)
        wait_for(self._announced, 60, "the window manager to announce its work area")

    def _announced(self):
        if self.process.poll() is not None:
            raise StepFailed(f"openbox exited with status {self.process.returncode} while starting")
        area = x_property(self.env, "_NET_WORKAREA")
        return x_property(self.env, "_NET_SUPPORTING_WM_CHECK") and area and area[1] == self.panel

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


def x_property(env, name, window=None):
    """A numeric property of a window (the root window when none is named) as a list of numbers, [] while it is
    not set. xprop writes numbers after "=" and window ids after "#"."""
    where = ["-id", str(window)] if window else ["-root"]
    out = subprocess.run(["xprop", *where, name], env=env, capture_output=True, text=True).stdout
    values = re.split(r"[=#]", out, maxsplit=1)
    return [int(v, 0) for v in re.findall(r"0x[0-9a-fA-F]+|\d+", values[1])] if len(values) == 2 else []


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("client", _ClientMessage), ("pad", ctypes.c_long * 24)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def _xlib():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(_XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    return x


class ScreenReader:
    """Reads screen pixels straight from the X server: quick enough to catch a short animation."""

    def __init__(self, display_name):
        self.x = _xlib()
        self.display = self.x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise StepFailed(f"cannot open display {display_name}")
        self.root = self.x.XDefaultRootWindow(self.display)

    def rgb(self, box):
        image = self.x.XGetImage(self.display, self.root, box.x, box.y, box.w, box.h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise StepFailed(f"cannot read the screen at {box}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise StepFailed(f"unexpected screen format: {im.bits_per_pixel} bits per pixel")
            raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            out = bytearray()
            for row in range(im.height):
                line = raw[row * im.bytes_per_line: row * im.bytes_per_line + 4 * im.width]
                pixels = bytearray(3 * im.width)
                pixels[0::3] = line[2::4]
                pixels[1::3] = line[1::4]
                pixels[2::3] = line[0::4]
                out += pixels
            return bytes(out)
        finally:
            self.x.XFree(image.contents.data)
            self.x.XFree(image)


def send_close_request(display_name, window):
    """Sends the window the WM_DELETE_WINDOW message a window manager sends for its close button."""
    x = _xlib()
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise StepFailed(f"cannot open display {display_name}")
    event = _XEvent()
    event.client.type = 33  # ClientMessage
    event.client.window = window
    event.client.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.client.format = 32
    event.client.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    event.client.data[1] = 0  # CurrentTime
    x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
    x.XFlush(display)
    x.XCloseDisplay(display)


class Desktop:
    """The program's windows on the virtual display, seen and driven from outside."""

    def __init__(self, display, artefacts):
        self.display = display
        self.artefacts = artefacts
        self.env = dict(os.environ, DISPLAY=display.name)
        self.shot_count = 0
        self.reader = None

    # --- X input ---------------------------------------------------------------------------------
    def xdotool(self, *args):
        return run(["xdotool", *map(str, args)], env=self.env)

    def pointer(self):
        """Where the pointer is on the screen."""
        place = dict(re.findall(r"^(X|Y)=(-?\d+)$", self.xdotool("getmouselocation", "--shell"), re.MULTILINE))
        return int(place["X"]), int(place["Y"])

    def move(self, x, y):
        x, y = int(x), int(y)
        # xdotool's --sync waits for the pointer to move, which it does not when it is there already: over a
        # window the wait then lasts about 15 s before the next input goes out.
        if self.pointer() == (x, y):
            return
        self.xdotool("mousemove", "--sync", x, y)

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def double_click(self, x, y):
        self.move(x, y)
        self.xdotool("click", "--repeat", 2, "--delay", 80, 1)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.move(x0, y0)
        self.xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        self.xdotool("mouseup", 1)

    def key(self, *combos):
        self.xdotool("key", "--clearmodifiers", "--delay", 60, *combos)

    def type(self, text):
        self.xdotool("type", "--delay", 30, text)

    def clipboard(self):
        """What the clipboard holds as text ("" while it holds nothing)."""
        try:
            return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env, capture_output=True,
                                  text=True, timeout=10).stdout
        except subprocess.TimeoutExpired:
            return ""

    # --- windows ---------------------------------------------------------------------------------
    def windows(self, title_pattern):
        try:
            out = self.xdotool("search", "--onlyvisible", "--name", title_pattern)
        except subprocess.CalledProcessError:
            return []
        return [int(w) for w in out.split()]

    def geometry(self, window):
        """The window's place on the screen and its size, without a window manager's frame. Read through
        xwininfo: xdotool counts a framed window's offset in its frame twice."""
        out = run(["xwininfo", "-id", str(window)], env=self.env)
        values = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s+(-?\d+)$", out,
                                 re.MULTILINE))
        return Box(int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                   int(values["Height"]))

    def screen(self):
        """The whole screen as a box."""
        width, height = self.xdotool("getdisplaygeometry").split()
        return Box(0, 0, int(width), int(height))

    def drawn(self, box):
        """Whether anything is drawn in the box's row through its middle, on the part of it on the screen. A
        window that has not drawn its first frame leaves the black of the bare display (it asks the X server
        for no background of its own)."""
        screen = self.screen()
        left, right = max(box.x, 0), min(box.x + box.w, screen.w)
        row = box.cy
        if right <= left or not 0 <= row < screen.h:
            return False
        return max(self.grab(Box(left, row, right - left, 1))) > 8

    def work_area(self):
        """The work area the window manager announces (the screen less its panels), or None without one."""
        area = x_property(self.env, "_NET_WORKAREA")
        return Box(*area[:4]) if len(area) >= 4 else None

    def frame_extents(self, window):
        """What the window manager's frame adds on each side of the window: (left, right, top, bottom), or None
        while it has not framed it."""
        extents = x_property(self.env, "_NET_FRAME_EXTENTS", window)
        return tuple(extents[:4]) if len(extents) >= 4 else None

    def outer_geometry(self, window):
        """The window with its frame, as it lies on the screen."""
        inner = self.geometry(window)
        left, right, top, bottom = self.frame_extents(window) or (0, 0, 0, 0)
        return Box(inner.x - left, inner.y - top, inner.w + left + right, inner.h + top + bottom)

    def activate(self, window):
        """Gives the window the keyboard focus and raises it, as a window manager does on a click."""
        self.xdotool("windowraise", window)
        self.xdotool("windowfocus", "--sync", window)

    def focused_window(self):
        try:
            return int(self.xdotool("getwindowfocus", "-f"))
        except subprocess.CalledProcessError:
            return 0

    # --- screenshots -----------------------------------------------------------------------------
    def grab(self, box):
        """The pixels of a screen area as RGB bytes, row by row."""
        if self.reader is None:
            self.reader = ScreenReader(self.display.name)
        return self.reader.rgb(box)

    def screenshot(self, name, box):
        """Keeps a screenshot of the area as an artefact, numbered in the order taken."""
        self.shot_count += 1
        path = os.path.join(self.artefacts, f"{self.shot_count:02d}-{name}.png")
        subprocess.run(
            ["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size", f"{box.w}x{box.h}", "-i",
             f"{self.display.name}+{box.x},{box.y}", "-frames:v", "1", path],
            check=True, capture_output=True, env=self.env)
        return path


def unanswered(error):
    """Whether an accessibility request failed because the window did not answer it in time."""
    text = str(error)
    return "Did not receive a reply" in text or "Timeout was reached" in text or "NoReply" in text


def current_name(node):
    """What the window calls a part now, asked of it (one request): the accessibility library keeps the name it
    last heard. "" when the part has gone. A request the window did not answer says nothing of the part, which
    may still be there under its name: that raises ReadFailed, for the caller to ask again."""
    try:
        node.clear_cache()
        return node.name or ""
    except Exception as error:
        if unanswered(error):
            raise ReadFailed(f"the window did not answer within {ANSWER} s: {error}")
        return ""


def element(node, name):
    """The node as an Element under the given name: its role, its place and whether it shows (three requests)."""
    states = node.getState()
    extents = component(node).getExtents(pyatspi.DESKTOP_COORDS)
    return Element(name, node.getRoleName(), Box(extents.x, extents.y, extents.width, extents.height),
                   states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE), node)


def component(node):
    """The node's geometry interface. The toolkit offers it only while the node has an area, and the client
    library keeps the interfaces it first read: a part read while hidden (a closed notice strip, a faded toast)
    and shown since is asked again."""
    try:
        return node.queryComponent()
    except NotImplementedError:
        node.clear_cache()
        return node.queryComponent()


def named(element, name):
    """Whether the element's name is the name given, or passes it when it is a test."""
    return element.name == name if isinstance(name, str) else bool(name(element.name))


class Program:
    """The real program, started with a private home on the virtual display, found in the accessibility
    tree by its process id."""

    def __init__(self, desktop, binary, home, log_path):
        self.desktop = desktop
        self.binary = binary
        self.home = home
        self.log = open(log_path, "ab")
        env = dict(desktop.env, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb",
                   SDL_DISKAUDIOFILE=os.path.join(os.path.dirname(home), "audio-out.raw"))
        env.pop("QT_QPA_PLATFORMTHEME", None)
        self.env = env
        self.process = subprocess.Popen([binary], env=env, stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        self.app = None
        try:
            self.window = wait_for(self._main_window, START, "the main window to be mapped")
            self.frame = self.frame_at_rest()
        except BaseException:
            self.kill()  # no one else holds the process of a start that failed
            raise

    def frame_at_rest(self, timeout=START):
        """The window's frame once the window has come to rest at its place. The program can map its window
        before its event loop runs, and it puts the window at its place (where it was left, or centred) from
        that loop, so a frame read as the window maps can be one it leaves a moment later; under a window
        manager it judges the place again once the window is framed. The window draws only from that loop too,
        whose first turn runs the placing posted at start: the window is at rest once something is drawn in
        it and two readings of its frame REST s apart agree."""
        readings = []

        def read():
            try:
                frame = self.desktop.geometry(self.window)
            except subprocess.CalledProcessError as error:
                raise ReadFailed(f"the window could not be read: {error}")
            if not readings or repr(readings[-1]) != repr(frame):
                readings.append(frame)
            return frame

        def at_rest():
            if self.process.poll() is not None:
                raise StepFailed(f"the program exited with status {self.process.returncode} while starting")
            first = read()
            if not self.desktop.drawn(first):
                return None
            time.sleep(REST)
            second = read()
            return second if repr(second) == repr(first) else None

        try:
            return wait_for(at_rest, timeout, "the window to come to rest at its place")
        except StepFailed as failure:
            held = ", then ".join(map(repr, readings[-4:])) or "never read"
            drawn = "" if readings and self.desktop.drawn(readings[-1]) else "; nothing drawn in it"
            raise StepFailed(f"{failure}: its frame read at {held}{drawn}") from None

    def attach(self):
        """Finds the program in the accessibility tree and gives its window the keyboard focus."""
        self.app = wait_for(self._accessible_app, 60, "the program in the accessibility tree")
        self.desktop.activate(self.window)

    def _main_window(self):
        if self.process.poll() is not None:
            raise StepFailed(f"the program exited with status {self.process.returncode} while starting")
        for window in self.desktop.windows("^Nimbral$"):
            try:
                pid = int(self.desktop.xdotool("getwindowpid", window))
            except (subprocess.CalledProcessError, ValueError):
                continue
            if pid == self.process.pid:
                return window
        return None

    def _accessible_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        return None

    @property
    def running(self):
        return self.process.poll() is None

    # --- reading the tree ------------------------------------------------------------------------
    def elements(self, attempts=3):
        """Every named or placed node below the program's windows, in tree order. A reading that comes back
        incomplete (a part went away while it was read, or the window did not answer) is made again."""
        for attempt in range(attempts):
            try:
                return self._read_tree()
            except ReadFailed:
                if attempt + 1 == attempts or past_limit():
                    raise

    def _read_tree(self):
        found = []

        def walk(node):
            if past_limit():
                raise ReadFailed("a wait's overall limit passed while the window was being read")
            try:
                count = node.childCount
            except Exception as error:
                raise ReadFailed(f"a part of the window did not say how many parts it holds: {error}")
            if count < 0:
                # What the accessibility library hands back for a request that failed or went unanswered.
                raise ReadFailed("a part of the window did not say how many parts it holds")
            for i in range(count):
                try:
                    child = node.getChildAtIndex(i)
                    if child is None:
                        continue
                    found.append(element(child, child.name or ""))
                except Exception as error:
                    if unanswered(error):
                        raise ReadFailed(f"the window did not answer within {ANSWER} s: {error}")
                    continue  # a part without an area, or one that went away while it was read
                walk(child)

        walk(self.app)
        return found

    def visible(self, name=None, role=None, within=None, elements=None):
        """Nodes on screen (showing, with an area inside the window or the given box) that match, among the
        given elements (one reading of the tree) or a fresh reading."""
        area = within or self.frame
        result = []
        for e in self.elements() if elements is None else elements:
            if not e.showing or e.box.w <= 0 or e.box.h <= 0:
                continue
            if name is not None and not named(e, name):
                continue
            if role is not None and e.role != role:
                continue
            if not (area.x <= e.box.cx < area.x + area.w and area.y <= e.box.cy < area.y + area.h):
                continue
            result.append(e)
        return result

    def find_last(self, name, timeout=60, within=None):
        """find for a part near the end of the tree (the Generate pill's faces), read from the end: the names
        first, then the place and state of a part with that name only. While something moves on screen each
        request waits for a frame, and a whole reading can outlast a short render."""
        def last():
            def walk(node):
                count = node.childCount
                if count < 0:
                    raise ReadFailed("a part of the window did not say how many parts it holds")
                for i in reversed(range(count)):
                    try:
                        child = node.getChildAtIndex(i)
                        if child is None:
                            continue
                        # The library keeps the name a part had when it appeared; one named a moment later (a
                        # text bound to a property) reads as unnamed from that copy and is asked again.
                        text = child.name or current_name(child)
                        if text == name:
                            e = element(child, text)
                            if self.visible(name, within=within, elements=[e]):
                                return e
                    except ReadFailed:
                        raise
                    except Exception as error:
                        if unanswered(error):
                            raise ReadFailed(f"the window did not answer within {ANSWER} s: {error}")
                        continue  # a part that went away while it was read
                    found = walk(child)
                    if found:
                        return found
                return None

            try:
                return walk(self.app)
            except Exception:
                return None  # a reading cut short: the wait reads again
        try:
            return wait_for(last, timeout, f"{name!r} on screen", interval=0.05)
        except StepFailed as failure:
            raise StepFailed(f"{failure}{self.whereabouts(name, within=within)}") from None

    def find(self, name, role=None, timeout=60, within=None):
        try:
            found = wait_for(lambda: self.visible(name, role, within), timeout, f"{name!r} on screen")
        except StepFailed as failure:
            raise StepFailed(f"{failure}{self.whereabouts(name, role, within)}") from None
        return found[0]

    def whereabouts(self, name, role=None, within=None):
        """Where the window is and where the parts of that name are, for a wait that did not find one on
        screen to say: a part outside the box looked in, or not showing, or not in the tree at all."""
        try:
            window = repr(self.desktop.geometry(self.window))
        except subprocess.CalledProcessError:
            window = "gone"
        held = "" if window == repr(self.frame) else f", its frame held as {self.frame}"
        try:
            parts = [e for e in self.elements() if named(e, name) and (role is None or e.role == role)]
            found = "; ".join(f"{e}{'' if e.showing else ' not showing'}" for e in parts[:4]) or "none"
            if len(parts) > 4:
                found += f"; and {len(parts) - 4} more"
        except ReadFailed:
            found = "the window could not be read"
        return f" (the window at {window}{held}; looked within {within or self.frame}; parts so named: {found})"

    def gone(self, name, timeout=60, within=None):
        wait_for(lambda: not self.visible(name, within=within), timeout, f"{name!r} to leave the screen")

    def has(self, name, within=None):
        return bool(self.visible(name, within=within))

    def click_on(self, name, role=None, timeout=60, within=None):
        e = self.find(name, role, timeout, within)
        self.desktop.click(e.box.cx, e.box.cy)
        return e

    def shot(self, name):
        return self.desktop.screenshot(name, self.frame)

    def focus(self):
        self.desktop.activate(self.window)

    # --- leaving ---------------------------------------------------------------------------------
    def quit(self, timeout=60):
        """Closes the window the way a window manager does when a person clicks its close button."""
        send_close_request(self.desktop.display.name, self.window)
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise StepFailed("the program did not exit when its window was closed")
        return self.process.returncode

    def kill(self):
        if self.running:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(10)
