#!/usr/bin/env python3
"""The real kelvo on a real (virtual) desktop.

Xvfb, the openbox window manager and the trayer XEmbed tray host; kelvo runs
in a private mount namespace where a fake battery folder is bind-mounted over
/sys/class/power_supply, so the program itself has no test hook at all.
Checks from screenshots that both icons show their pictures pixel for pixel,
that they follow the fake battery, that a left press on the time icon opens
the menu and other presses do not, that ヘルプ opens the help window, and that
Quit removes both icons and ends the process. With sounds switched on in its
settings file, kelvo must take the power-change sound and the help document
from the --data folder (default: beside the program; /usr/share/kelvo for an
installed one), seen through inotify.

Exit 0 when all checks pass, 1 on a failure, 77 (skipped) when a tool or a
mount namespace is not available. --report writes what it saw as Markdown;
--screenshot keeps a picture of the tray with its menu open.
"""

import argparse
import ctypes
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from deadlines import Failure, Lines, die_with_parent, ended, first_line  # noqa: E402,F401

SKIP = 77
TOOLS = ["Xvfb", "openbox", "trayer", "xdotool", "xwininfo", "xprop", "import", "convert", "unshare",
         "mount"]
PICTURE = 16
DRAWN = {(0, 0, 0), (255, 0, 0), (255, 255, 0), (0, 255, 0)}


def wait_for(what, predicate, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def read_ico(path):
    """The first image of a 4-bit icon file: 16 rows of 16 (r, g, b) or None."""
    data = open(path, "rb").read()
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    if kind != 1 or count < 1:
        raise Failure(path + " is not an icon")
    _, _, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6)
    header = struct.unpack_from("<I", data, offset)[0]
    width, height2, _, bits = struct.unpack_from("<iiHH", data, offset + 4)
    height = height2 // 2
    if bits != 4:
        raise Failure(path + ": expected 4 bits per pixel, found %d" % bits)
    palette_at = offset + header
    palette = [struct.unpack_from("<BBBx", data, palette_at + 4 * i) for i in range(16)]
    xor_at = palette_at + 64
    xor_row = ((width * 4 + 31) // 32) * 4
    and_at = xor_at + xor_row * height
    and_row = ((width + 31) // 32) * 4
    rows = []
    for y in range(height):
        stored = height - 1 - y
        row = []
        for x in range(width):
            byte = data[xor_at + stored * xor_row + x // 2]
            index = (byte >> 4) if x % 2 == 0 else (byte & 15)
            masked = (data[and_at + stored * and_row + x // 8] >> (7 - x % 8)) & 1
            b, g, r = palette[index]
            row.append(None if masked else (r, g, b))
        rows.append(row)
    return rows


class Screen:
    """One screenshot of the root window."""

    def __init__(self, env):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, check=True,
                             stdout=subprocess.PIPE, timeout=60).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not m or m.group(3) != b"255":
            raise Failure("screenshot is not an 8-bit PPM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = ppm[m.end():]
        self.ppm = ppm

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.ppm)

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def window_manager_answers(env, timeout=30.0):
    """Whether the window manager of env's display answers a request from
    its event loop (_NET_REQUEST_FRAME_EXTENTS for a window of ours, never
    mapped). openbox names itself on the root early in its start, and a
    window mapped before its event loop runs is managed but never given
    the focus; the request is sent again until it is answered."""
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(_XEvent)]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        return False
    try:
        root = x.XDefaultRootWindow(display)
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = x.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
        event.xclient.message_type = x.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0)
        event.xclient.format = 32
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            # SubstructureRedirect | SubstructureNotify, as EWMH asks of messages to the root window.
            x.XSendEvent(display, root, 0, (1 << 19) | (1 << 20), ctypes.byref(event))
            x.XFlush(display)
            again = time.monotonic() + 0.5
            while time.monotonic() < again:
                if "=" in subprocess.run(["xprop", "-id", str(event.xclient.window), "_NET_FRAME_EXTENTS"], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout:
                    return True
                time.sleep(0.05)
        return False
    finally:
        x.XCloseDisplay(display)


class Desktop:
    def __init__(self, work):
        self.work = work
        # Orphans of the desktop's programs (a host's helper, a child forked
        # and never run) come to this process, and stop() ends them.
        become_subreaper()
        self.procs = []
        self.env = dict(os.environ)
        for name in ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                     "QT_QPA_PLATFORM"]:
            self.env.pop(name, None)
        # The desktops' file daemons (gvfsd, which a host's bus may start)
        # mount nothing: a FUSE mount outlives a test that is killed.
        self.env["GVFS_DISABLE_FUSE"] = "1"

    def spawn(self, args, log, **kw):
        out = open(os.path.join(self.work, log), "wb")
        kw.setdefault("preexec_fn", die_with_parent)
        p = subprocess.Popen(args, env=kw.pop("env", self.env), stdout=out,
                             stderr=subprocess.STDOUT, **kw)
        self.procs.append(p)
        return p

    def start_x(self):
        # Under a full machine the display Xvfb names has once been one no
        # client could open (servers starting side by side): check that it
        # answers, and start another server when it does not.
        for attempt in range(3):
            r, w = os.pipe()
            # No reset when the last client goes: a client that connects
            # then can fail to open the display.
            server = self.spawn(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                                 "-noreset", "-dpi", "96", "-wr"],
                                "xvfb.log" if attempt == 0 else "xvfb-%d.log" % attempt, pass_fds=(w,))
            os.close(w)
            number = first_line(r, "Xvfb's display number (see xvfb.log)")
            if not number:
                raise Failure("Xvfb did not start (see xvfb.log)")
            self.env["DISPLAY"] = ":" + number
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if subprocess.run(["xprop", "-root"], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL).returncode == 0:
                    return
                time.sleep(0.1)
            server.terminate()
        raise Failure("no Xvfb display could be opened (see xvfb*.log)")

    def start_openbox(self):
        """openbox on this desktop, once its event loop answers."""
        self.spawn(["openbox"], "openbox.log")
        wait_for("openbox (see openbox.log)", lambda: "_NET_SUPPORTING_WM_CHECK" in self.run("xprop", "-root"),
                 timeout=30)
        if not window_manager_answers(self.env):
            raise Failure("openbox named itself but its event loop never answered (see openbox.log)")

    def run(self, *args):
        try:
            return subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True, timeout=60).stdout
        except subprocess.TimeoutExpired:
            raise Failure("%s gave no answer in 60 s" % " ".join(args))

    def leave_gnome_overview(self, timeout=60.0):
        """GNOME Shell starts in its overview, over the desktop and its
        panel's menus: waited for, left by the Activities button as a
        person would, and waited for until it has gone. A press while the
        overview still slides in can be lost: pressed again then."""
        def overview():
            return "true" in self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                                      "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Get",
                                      "org.gnome.Shell", "OverviewActive")
        wait_for("GNOME Shell's overview at its start", overview, timeout=timeout)
        end = time.monotonic() + timeout
        while True:
            self.run("xdotool", "mousemove", "40", "14", "click", "1", "mousemove", "400", "300")
            try:
                wait_for("GNOME Shell to leave its overview", lambda: not overview(), timeout=5)
                return
            except Failure:
                if time.monotonic() > end:
                    raise

    def windows(self):
        """(id, name, class, w, h, abs x, abs y) of every window."""
        found = []
        pattern = re.compile(r'\s*(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)): \((.*?)\)\s+'
                             r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')
        for line in self.run("xwininfo", "-root", "-tree").splitlines():
            m = pattern.match(line)
            if m:
                found.append((m.group(1), m.group(2) or "", m.group(3), int(m.group(4)),
                              int(m.group(5)), int(m.group(8)), int(m.group(9))))
        return found

    def viewable(self, window):
        return "IsViewable" in self.run("xwininfo", "-id", window)

    def stop(self, reap_orphans=True):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    try:
                        p.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        print("process %d (%s) outlived SIGKILL by 10 s; left behind" % (p.pid, p.args[0]))
        # Daemons our processes started and left to us (see become_subreaper).
        if reap_orphans:
            reap_descendants()


def namespace_prefix():
    """How to get a private mount namespace here, or None."""
    tries = [["unshare", "-m"]] if os.geteuid() == 0 else []
    tries.append(["unshare", "-rm"])
    for prefix in tries:
        ok = subprocess.run(prefix + ["sh", "-c", "mount -t tmpfs none /mnt 2>/dev/null || "
                                      "mount --bind /tmp /mnt"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        if ok:
            return prefix
    return None


class OpenWatch:
    """The names of the files opened in one folder (inotify), by anyone."""

    IN_OPEN = 0x20
    IN_NONBLOCK = 0o4000
    IN_CLOEXEC = 0o2000000

    def __init__(self, folder):
        self.folder = folder
        libc = ctypes.CDLL(None, use_errno=True)
        self.fd = libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(folder), self.IN_OPEN) < 0:
            raise Failure("cannot watch %s: %s" % (folder, os.strerror(ctypes.get_errno())))
        self.names = set()

    def opened(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return self.names
            at = 0
            while at + 16 <= len(data):
                _, _, _, length = struct.unpack_from("iIII", data, at)
                self.names.add(data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace"))
                at += 16 + length


TERMINATION_BITS = (1 << (15 - 1)) | (1 << (2 - 1)) | (1 << (1 - 1))  # SIGTERM, SIGINT, SIGHUP


def become_subreaper():
    """Orphans of our children (a daemon kelvo starts) become ours, so they
    can be found and ended."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER


def descendants(pid):
    """pid and every process below it, through /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = open("/proc/%s/stat" % entry).read()
            except OSError:
                continue
            parents.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(parents.get(p, []))
    return found


def reap_descendants():
    """Ends every process left below this one (daemons the run started)."""
    for pid in descendants(os.getpid()):
        if pid == os.getpid():
            continue
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.kill(pid, sig)
                end = time.monotonic() + 5
                while os.waitpid(pid, os.WNOHANG) == (0, 0) and time.monotonic() < end:
                    time.sleep(0.05)
                if time.monotonic() < end:
                    break
            except (OSError, ChildProcessError):
                break


def blocked_termination(pid):
    """The threads of pid that block SIGTERM, SIGINT or SIGHUP: [(tid, name)]."""
    found = []
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return found
    for tid in tasks:
        try:
            status = open("/proc/%d/task/%s/status" % (pid, tid)).read()
        except OSError:
            continue
        fields = dict(line.split(":\t", 1) for line in status.splitlines() if ":\t" in line)
        if int(fields.get("SigBlk", "0"), 16) & TERMINATION_BITS:
            found.append((tid, fields.get("Name", "?").strip()))
    return found


def write_battery(root, ac_online, percent):
    for supply, attrs in {
        "AC": {"type": "Mains", "online": "1" if ac_online else "0"},
        "BAT0": {"type": "Battery", "present": "1",
                 "status": "Charging" if ac_online else "Discharging",
                 "energy_now": str(percent * 500000), "energy_full": "50000000"},
    }.items():
        os.makedirs(os.path.join(root, supply), exist_ok=True)
        for name, text in attrs.items():
            path = os.path.join(root, supply, name)
            with open(path + ".new", "w") as f:
                f.write(text + "\n")
            os.replace(path + ".new", path)


def finish(desk, ok, work, report, heading, seen):
    """Stops the desktop, writes the report, and keeps the work folder (the
    logs) only when the run failed. Returns the exit status."""
    desk.stop()
    if report:
        with open(report, "w") as f:
            f.write(heading + "\n\n")
            f.writelines("- %s\n" % line for line in seen)
    if ok:
        shutil.rmtree(work, ignore_errors=True)
    print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--res", required=True, help="the folder of the .ico files")
    ap.add_argument("--data", help="the folder kelvo must take its sounds and help from "
                    "(default: the program's own folder)")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    ap.add_argument("--screenshot", help="save the tray with its menu open here (PNG)")
    opts = ap.parse_args()

    missing = [t for t in TOOLS if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP
    prefix = namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here (neither 'unshare -m' as root nor "
              "'unshare -rm' works), so the fake battery folder cannot be mounted")
        return SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    # Stopped from outside (a time-out, a killed test run): the desktop's
    # processes are stopped on the way out, as on a failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-e2e-")
    desk = Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        write_battery(power, False, 84)
        become_subreaper()
        desk.start_x()
        desk.start_openbox()
        def start_trayer(log):
            return desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "22", "--SetDockType", "true", "--transparent", "false"], log)

        trayer = start_trayer("trayer.log")
        def trayer_panel(wins):
            return next((w for w in wins if '"panel" "trayer"' in w[2]), None)

        wait_for("the trayer panel", lambda: trayer_panel(desk.windows()))

        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        # Sounds on, so a power change plays one; no sound server to play to
        # (an unused socket, so none is started either): the file is still
        # looked up and opened.
        with open(os.path.join(home, "config", "kelvo.ini"), "w") as f:
            f.write("[BATTERY]\nTalk=True\n")
        kelvo_env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                         XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work,
                         PULSE_SERVER="unix:" + os.path.join(work, "no-sound-server"))
        data = os.path.abspath(opts.data or os.path.dirname(os.path.abspath(opts.kelvo)))
        watch = OpenWatch(data)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'

        def start_kelvo(log):
            # unshare and sh exec in turn, so the process is kelvo itself.
            return desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                              log, env=kelvo_env, cwd=home)

        started = time.monotonic()
        kelvo = start_kelvo("kelvo.log")

        def docked():
            # The panel grows and moves as icons dock: read it afresh.
            wins = desk.windows()
            panel = trayer_panel(wins)
            if not panel:
                return None
            px, py, pw, ph = panel[5], panel[6], panel[3], panel[4]
            icons = [w for w in wins if '"kelvo"' in w[2] and px <= w[5] < px + pw
                     and py <= w[6] < py + ph and w[3] <= 64]
            return sorted(icons, key=lambda w: w[5]) if len(icons) == 2 else None

        def settled(what):
            # kelvo may dock its icons afresh once it has seen the tray's order.
            wait_for(what, docked)
            time.sleep(1.5)
            return wait_for(what, docked)

        icons = settled("both icons in the tray")
        # kelvo has no session bus given: it starts one (dbus-launch), and
        # the processes it starts must not inherit a blocked termination.
        time.sleep(0.5)
        blocked = [(p, blocked_termination(p)) for p in descendants(os.getpid()) if p != os.getpid()]
        blocked = [(p, b) for p, b in blocked if b]
        if blocked:
            raise Failure("processes blocking SIGTERM/SIGINT/SIGHUP: %s" % blocked)
        note("No process of the run blocks SIGTERM, SIGINT or SIGHUP (kelvo and the %d processes "
             "below the test)." % (len(descendants(os.getpid())) - 1))

        # A second start for the same user and display finds the first.
        second = subprocess.run(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                                env=kelvo_env, cwd=home, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=20)
        if second.returncode != 0 or "already running" not in second.stderr:
            raise Failure("a second kelvo: exit %d, stderr %r" % (second.returncode, second.stderr))
        if len(docked() or []) != 2:
            raise Failure("after a second start the tray holds %s" % docked())
        note("A second kelvo on the same display says so and exits 0: %s" % second.stderr.strip())
        note("Both icons docked in trayer %.2f s after the start (this run; not a benchmark)."
             % (time.monotonic() - started))
        # Reading order: the level icon (hours) left of the time icon
        # (minutes), although trayer puts the newest icon on the left.
        level_icon, time_icon = icons
        note("Slots: time icon %dx%d at (%d,%d), level icon %dx%d at (%d,%d)." %
             (time_icon[3], time_icon[4], time_icon[5], time_icon[6],
              level_icon[3], level_icon[4], level_icon[5], level_icon[6]))

        pictures = {}

        def picture(name):
            if name not in pictures:
                pictures[name] = read_ico(os.path.join(opts.res, name + ".ico"))
            return pictures[name]

        def shows(shot, icon, name):
            """None when the slot shows the picture 1:1, centred; else why not."""
            art = picture(name)
            ox = icon[5] + (icon[3] - PICTURE) // 2
            oy = icon[6] + (icon[4] - PICTURE) // 2
            # Drawn pixels must match exactly. Transparent ones show the
            # tray's background, a grey texture here, so they must show none
            # of the four colours the pictures draw with.
            for y in range(PICTURE):
                for x in range(PICTURE):
                    want = art[y][x]
                    got = shot.at(ox + x, oy + y)
                    if want is not None and got != want:
                        return "pixel (%d,%d) is %s, %s wants %s" % (x, y, got, name, want)
                    if want is None and got in DRAWN:
                        return "pixel (%d,%d) is %s, %s has it transparent" % (x, y, got, name)
            return None

        def expect(what, level_name, time_name, timeout=30.0):
            last = [""]

            def check():
                shot = Screen(desk.env)
                problems = [p for p in (shows(shot, level_icon, level_name),
                                        shows(shot, time_icon, time_name)) if p]
                last[0] = "; ".join(problems)
                last.append(shot)
                return not problems
            try:
                wait_for(what, check, timeout=timeout, step=0.2)
            except Failure:
                last[-1].save(os.path.join(work, "failed.ppm"))
                raise Failure("%s: %s" % (what, last[0]))
            note("%s: level icon shows %s and time icon %s, pixel for pixel." %
                 (what, level_name, time_name))

        expect("84 % on battery, no estimate yet", "img80_5", "imgBattery")

        # A battery losing a percent every ten seconds (the estimator takes
        # rates of 6 to 360 s per percent, and two of them; kelvo sees each
        # change at its next tick, which a loaded machine may delay): some
        # fourteen minutes left at 82 %.
        for percent in (83, 82):
            time.sleep(10.0)
            write_battery(power, False, percent)
        fallen = [None, None]

        def shows_fall():
            fallen[0] = Screen(desk.env)
            fallen[1] = [n for n in ("imgMinute_%02d" % m for m in range(30))
                         if shows(fallen[0], time_icon, n) is None]
            return shows(fallen[0], level_icon, "img80_0") is None and len(fallen[1]) == 1
        try:
            wait_for("the fall to 82 %", shows_fall, timeout=30, step=0.2)
        except Failure:
            fallen[0].save(os.path.join(work, "failed.ppm"))
            raise Failure("after the fall to 82 %%: level %s, minutes %s" %
                          (shows(fallen[0], level_icon, "img80_0"), fallen[1]))
        note("Falling to 82 %% at a percent per ten seconds: level icon shows img80_0 and "
             "time icon %s (minutes left), pixel for pixel." % fallen[1][0])

        write_battery(power, True, 84)
        expect("AC plugged in at 84 %", "img80_5", "imgACLine")
        write_battery(power, True, 95)
        # The level picture follows the percent with the next tip change.
        expect("charged to 95 % on AC", "img90_5", "imgACLine")

        def kelvo_popups():
            known = {time_icon[0], level_icon[0]}
            return [w for w in desk.windows() if '"kelvo"' in w[2] and w[0] not in known
                    and w[3] > 60 and w[4] > 60 and w[5] < 800 and desk.viewable(w[0])]

        def kelvo_menus():
            # Menu-sized: on its way to the screen the menu has been seen
            # mapped at 640x480 at 0,0 and the hidden main form (489x369)
            # where it stood before it moves off the screen.
            return [w for w in kelvo_popups() if w[3] <= 400 and w[4] <= 400]

        def centre(icon):
            return str(icon[5] + icon[3] // 2), str(icon[6] + icon[4] // 2)

        # Resting the pointer on the time icon brings up its tip.
        desk.run("xdotool", "mousemove", *centre(time_icon))
        tip = wait_for("the tip of the time icon", lambda: next(
            (w for w in desk.windows() if '"kelvo"' in w[2] and w[0] not in (time_icon[0], level_icon[0])
             and 0 < w[5] < 800 and 10 < w[3] < 300 and w[4] < 40 and desk.viewable(w[0])), None),
            timeout=30)
        note("Pointing at the time icon shows its tip (%dx%d at %d,%d)." % (tip[3], tip[4], tip[5], tip[6]))
        desk.run("xdotool", "mousemove", "10", "300")
        time.sleep(0.5)

        # Presses that must not open the menu.
        for what, icon, button in (("right press on the time icon", time_icon, "3"),
                                   ("left press on the level icon", level_icon, "1")):
            desk.run("xdotool", "mousemove", *centre(icon), "click", button)
            time.sleep(1.0)
            if kelvo_popups():
                raise Failure(what + " opened a window")
            note(what.capitalize() + ": nothing opens.")

        # The menu opens beside the icon, with the pointer outside it.
        press = (int(centre(time_icon)[0]), int(centre(time_icon)[1]))
        desk.run("xdotool", "mousemove", str(press[0]), str(press[1]), "click", "1")
        menu = wait_for("the menu", lambda: (kelvo_menus() or [None])[0], timeout=30)
        note("Left press on the time icon opens the menu (%dx%d at %d,%d)." %
             (menu[3], menu[4], menu[5], menu[6]))
        inside = menu[5] <= press[0] < menu[5] + menu[3] and menu[6] <= press[1] < menu[6] + menu[4]
        below = abs(menu[6] - (time_icon[6] + time_icon[4])) <= 2
        above = abs(menu[6] + menu[4] - time_icon[6]) <= 2
        if inside or not (below or above):
            raise Failure("the menu at %d,%d %dx%d is not beside the time icon at %d,%d %dx%d" %
                          (menu[5], menu[6], menu[3], menu[4], *time_icon[5:7], *time_icon[3:5]))
        note("The menu opens beside the time icon, the pointer outside it.")
        # A press on the icon while the menu is open only closes it.
        desk.run("xdotool", "click", "1")
        wait_for("the menu to close on a press on the icon", lambda: not kelvo_popups(), timeout=30)
        time.sleep(1.0)
        if kelvo_popups():
            raise Failure("a press on the icon with the menu open opened %s" % kelvo_popups())
        note("A press on the icon with the menu open closes it and opens nothing.")
        desk.run("xdotool", "mousemove", str(press[0]), str(press[1]), "click", "1")
        menu = wait_for("the menu after it was closed by a press", lambda: (kelvo_menus() or [None])[0],
                        timeout=30)
        if opts.screenshot:
            time.sleep(0.3)
            x0 = max(0, min(menu[5], time_icon[5]) - 100)
            subprocess.run(["convert", "ppm:-", "-crop",
                            "%dx%d+%d+0" % (800 - x0, menu[6] + menu[4] + 30, x0), "+repage",
                            "-scale", "200%", opts.screenshot], input=Screen(desk.env).ppm, check=True)
            note("Screenshot of the open menu saved.")
        desk.run("xdotool", "key", "Escape")
        wait_for("the menu to close", lambda: not kelvo_popups(), timeout=30)
        # A press before the program has seen the menu close only closes it.
        time.sleep(0.3)

        # ヘルプ, the fifth of the six items, opens the help window; Quit
        # closes it with the program.
        desk.run("xdotool", "mousemove", *centre(time_icon), "click", "1")
        menu = wait_for("the menu for ヘルプ", lambda: (kelvo_menus() or [None])[0], timeout=30)
        desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2), str(menu[6] + menu[4] * 9 // 12),
                 "click", "1")
        wait_for("the menu to close", lambda: menu[0] not in [w[0] for w in kelvo_popups()], timeout=30)
        help_window = wait_for("the help window", lambda: next(
            (w for w in kelvo_popups() if w[3] > 300 and w[4] > 300), None), timeout=30)
        note("ヘルプ opens the help window (%dx%d)." % (help_window[3], help_window[4]))

        wanted = {"ACPOWER.WAV", "KELVO.HLP"}
        taken = wanted & watch.opened()
        if taken != wanted:
            raise Failure("kelvo did not open %s in %s" % (" ".join(sorted(wanted - taken)), data))
        note("kelvo took the plug-in sound ACPOWER.WAV and the help KELVO.HLP from %s." % data)

        # Quit: the last of the six items.
        desk.run("xdotool", "mousemove", *centre(time_icon), "click", "1")
        menu = wait_for("the menu for 終了", lambda: next(
            (w for w in kelvo_menus() if w[0] != help_window[0]), None), timeout=30)
        quit_y = menu[6] + menu[4] * 11 // 12
        desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2), str(quit_y), "click", "1")
        ended(kelvo, "kelvo after Quit", timeout=60)
        note("Quit: kelvo ended with exit status %d." % kelvo.returncode)
        left = [w for w in desk.windows() if '"kelvo"' in w[2]]
        if left:
            raise Failure("windows of kelvo left after Quit: %s" % left)
        shot = Screen(desk.env)
        if shows(shot, time_icon, "imgACLine") is None or shows(shot, level_icon, "img90_5") is None:
            raise Failure("the tray still shows the icons after Quit")
        note("Quit: both icons are gone from the tray.")

        # No tray at the start: the icons appear when one arrives.
        trayer.terminate()
        ended(trayer, "trayer after SIGTERM")
        kelvo = start_kelvo("kelvo-2.log")
        time.sleep(1.5)
        trayer = start_trayer("trayer-2.log")
        level_icon, time_icon = settled("both icons in a tray that came later")
        expect("in a tray that came later", "img90_5", "imgACLine")
        note("Started with no tray: both icons dock once a tray arrives, level icon first.")

        # The tray restarts: the icons dock again, still in reading order.
        trayer.terminate()
        ended(trayer, "trayer after SIGTERM")
        trayer = start_trayer("trayer-3.log")
        level_icon, time_icon = settled("both icons in the restarted tray")
        expect("in a restarted tray", "img90_5", "imgACLine")
        note("trayer restarted: both icons dock again, level icon first.")

        # Closed from outside: SIGTERM unloads the main form as Quit does.
        kelvo.terminate()
        ended(kelvo, "kelvo after SIGTERM", timeout=60)
        wait_for("the icons to go after SIGTERM",
                 lambda: not [w for w in desk.windows() if '"kelvo"' in w[2]], timeout=30)
        note("SIGTERM: kelvo ended with exit status %d and removed both icons." % kelvo.returncode)
        ok = True
    except (Failure, subprocess.CalledProcessError, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = finish(desk, ok, work, opts.report,
                        "End-to-end run of kelvo (Xvfb 800x600 at 96 dpi, openbox, trayer):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
