"""A desktop for one tray program at a time: Xvfb, openbox, a private D-Bus
session bus, and either the trayer XEmbed tray or a stand-in
StatusNotifierWatcher; plus a fake battery that the program sees as
/sys/class/power_supply through a bind mount in its own mount namespace.

Builds on the end-to-end test's helpers (tests/desktop/end_to_end.py and,
for the watcher, sni_end_to_end.py) rather than copying them.
"""

import os
import re
import select
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
TESTS = os.path.join(REPO, "tests", "desktop")
sys.path.insert(0, TESTS)
import end_to_end as e2e  # noqa: E402

Failure = e2e.Failure
wait_for = e2e.wait_for
namespace_prefix = e2e.namespace_prefix

# python3-dbus, which the stand-in watcher needs, belongs to Debian's Python.
SYSTEM_PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

# A child line of `xwininfo -tree`: id, first class word, width.
TREE_LINE = re.compile(r'\s*(0x[0-9a-f]+) (?:".*?"|\(has no name\)): \("([^"]*)" "[^"]*"\)\s+(\d+)x(\d+)')

ENERGY_FULL = 50_000_000  # µWh: a 50 Wh notebook battery


class FakeBattery:
    """An adapter AC and a battery BAT0 as the kernel shows them, uevent files
    included (libudev-based programs find supplies through them)."""

    def __init__(self, root):
        self.root = root

    def set(self, ac_online, percent):
        energy = int(round(ENERGY_FULL * percent / 100))
        status = "Charging" if ac_online else "Discharging"
        supplies = {
            "AC": [("type", "Mains"), ("online", "1" if ac_online else "0")],
            "BAT0": [("type", "Battery"), ("status", status), ("present", "1"),
                     ("technology", "Li-ion"), ("cycle_count", "0"),
                     ("voltage_min_design", "11100000"), ("voltage_now", "11800000"),
                     ("power_now", "20000000" if ac_online else "10000000"),
                     ("energy_full_design", "52000000"), ("energy_full", str(ENERGY_FULL)),
                     ("energy_now", str(energy)), ("capacity", str(int(round(percent)))),
                     ("capacity_level", "Normal"), ("model_name", "FAKE50"),
                     ("manufacturer", "Kelvo bench"), ("serial_number", "1")],
        }
        for supply, attrs in supplies.items():
            folder = os.path.join(self.root, supply)
            os.makedirs(folder, exist_ok=True)
            uevent = "POWER_SUPPLY_NAME=%s\n" % supply + "".join(
                "POWER_SUPPLY_%s=%s\n" % (name.upper(), value) for name, value in attrs
                if name != "type") + "POWER_SUPPLY_TYPE=%s\n" % attrs[0][1]
            for name, text in attrs + [("uevent", uevent.rstrip("\n"))]:
                # Rewritten in place, as sysfs regenerates an attribute: a
                # reader that keeps the file open sees the new value. The
                # new text goes over the old before the file is cut to
                # length, so no reader meets an empty file.
                path = os.path.join(folder, name)
                data = (text + "\n").encode()
                fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o644)
                try:
                    os.pwrite(fd, data, 0)
                    os.ftruncate(fd, len(data))
                finally:
                    os.close(fd)


# The XEmbed trays a desktop of the run may have, and how each panel's
# window is told apart.
TRAYS = {
    "trayer": ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "22",
               "--SetDockType", "true", "--transparent", "false"],
    "tint2": ["tint2", "-c", "/etc/xdg/tint2/tint2rc"],
}
PANEL_CLASS = {"trayer": '"panel" "trayer"', "tint2": '"tint2" "Tint2"'}


class Session:
    """One desktop. kind "xembed": trayer on the top edge; kind "sni": the
    stand-in StatusNotifierWatcher on the private bus, no XEmbed tray."""

    def __init__(self, work, name, kind="xembed", tray="tint2"):
        self.work = os.path.join(work, name)
        os.makedirs(self.work, exist_ok=True)
        self.kind = kind
        self.tray = tray
        self.desk = e2e.Desktop(self.work)
        self.env = self.desk.env
        self.watcher = None
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home, exist_ok=True)

    def start(self):
        desk = self.desk
        desk.start_x()
        desk.start_openbox()
        # A session bus, as every desktop has one.
        r, w = os.pipe()
        desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log",
                   pass_fds=(w,))
        os.close(w)
        address = e2e.first_line(r, "the session bus's address")
        if not address:
            raise Failure("dbus-daemon gave no address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        if self.kind == "xembed":
            # tint2 by default: cbatticon's icon is never mapped in trayer.
            desk.spawn(TRAYS[self.tray], self.tray + ".log")
            wait_for("the %s panel" % self.tray, lambda: self.panel(desk.windows()))
        else:
            self.watcher = subprocess.Popen(
                [SYSTEM_PYTHON, os.path.join(TESTS, "sni_end_to_end.py"), "--watcher"],
                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=e2e.die_with_parent)
            desk.procs.append(self.watcher)
            self.watcher_lines = e2e.Lines(self.watcher.stdout)
            if self.watcher_lines.next("the stand-in watcher").strip() != "ready":
                raise Failure("the stand-in watcher did not start")
        return self

    def program_env(self):
        home = self.home
        return dict(self.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                    XDG_DATA_HOME=os.path.join(home, "share"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                    XDG_RUNTIME_DIR=self.work)

    def launch(self, argv, power_root, prefix, log, exec_moment=False):
        """The program in a mount namespace with power_root over
        /sys/class/power_supply; unshare and sh exec in turn, so the process
        is the program itself. With exec_moment, returns (process, the
        monotonic moment just before the program's exec), the shell saying
        so on a pipe: what the namespace and the bind mount take is then
        not counted as the program's start."""
        if not exec_moment:
            script = 'mount --bind "$1" /sys/class/power_supply && shift && exec "$@"'
            return self.desk.spawn(prefix + ["sh", "-c", script, "sh", power_root] + argv, log,
                                   env=self.program_env(), cwd=self.home)
        r, w = os.pipe()
        # bash: dash takes no descriptor above 9 in a redirection.
        script = ('mount --bind "$1" /sys/class/power_supply && shift && printf x >&%d && exec %d>&- && '
                  'exec "$@"' % (w, w))
        try:
            proc = self.desk.spawn(prefix + ["bash", "-c", script, "bash", power_root] + argv, log,
                                   env=self.program_env(), cwd=self.home, pass_fds=(w,))
        finally:
            os.close(w)
        with os.fdopen(r, "rb", buffering=0) as marks:
            said = marks.read(1)
            moment = time.monotonic()
        if said != b"x":
            raise Failure("%s did not reach its exec" % argv[0])
        return proc, moment

    def docked_watch(self):
        """x_docked.py on this desktop's panel, started on first use."""
        if getattr(self, "_docked", None) is None:
            panel = self.panel(self.desk.windows())
            if not panel:
                raise Failure("no %s panel to watch" % self.tray)
            proc = subprocess.Popen([sys.executable, os.path.join(HERE, "x_docked.py"), panel[0]],
                                    env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True)
            self.desk.procs.append(proc)
            if proc.stdout.readline().strip() != "ready":
                raise Failure("the docking watcher did not start")
            self._docked = proc
        return self._docked

    def docked_moment(self, wm_class, count, timeout=10):
        """The monotonic moment count windows of wm_class were viewable in
        the panel, as the X server told it."""
        return self._ask_watch("docked %s %d" % (wm_class, count), timeout)

    def gone_moment(self, wm_class, timeout=5):
        return self._ask_watch("gone %s" % wm_class, timeout)

    def _ask_watch(self, question, timeout):
        watch = self.docked_watch()
        watch.stdin.write(question + "\n")
        watch.stdin.flush()
        ready, _, _ = select.select([watch.stdout], [], [], timeout)
        if not ready:
            raise Failure("no answer to '%s' within %g s" % (question, timeout))
        answer = watch.stdout.readline().split()
        if len(answer) != 3 or answer[0] != question.split()[0]:
            raise Failure("the docking watcher answered %r to %r" % (answer, question))
        return float(answer[2])

    def panel(self, wins):
        mark = PANEL_CLASS[self.tray]
        return next((w for w in wins if mark in w[2]), None)

    def _in_panel(self, wm_class):
        """The program's windows inside trayer's panel (its whole subtree)."""
        if not getattr(self, "panel_id", None):
            panel = self.panel(self.desk.windows())
            if not panel:
                return []
            self.panel_id = panel[0]
        tree = self.desk.run("xwininfo", "-tree", "-id", self.panel_id)
        return [m.group(1) for m in (TREE_LINE.match(line) for line in tree.splitlines())
                if m and m.group(2) == wm_class and int(m.group(3)) <= 64]

    def docked(self, wm_class, count):
        """The program's windows docked in trayer and shown, once there are
        count of them: [(id, ..., w, h, x, y)] left to right."""
        ids = self.docked_ids(wm_class, count)
        if not ids:
            return None
        wins = {w[0]: w for w in self.desk.windows()}
        return sorted((wins[i] for i in ids if i in wins), key=lambda w: w[5])

    def docked_ids(self, wm_class, count):
        ids = [w for w in self._in_panel(wm_class) if self.desk.viewable(w)]
        return ids if len(ids) == count else None

    def docked_any(self, wm_class):
        return bool(self._in_panel(wm_class))

    def registered(self, count, timeout):
        """Item names the watcher was given, once there are count of them."""
        items = []
        deadline = time.monotonic() + timeout
        try:
            while len(items) < count:
                line = self.watcher_lines.next("items", deadline=deadline)
                if not line:
                    break
                if line.startswith("item "):
                    items.append(tuple(line.split()[1:3]))
        except Failure:
            pass
        return items if len(items) == count else None

    def stop(self):
        self.desk.stop()


class LineReader:
    """The lines a helper process prints, with the moment each arrived."""

    def __init__(self, proc):
        self.proc = proc
        self.lines = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append((time.monotonic(), line.rstrip("\n")))

    def snapshot(self):
        with self.lock:
            return list(self.lines)


def watch_damage(session, windows):
    """Starts the Damage observer on these windows; returns its LineReader."""
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "x_damage.py")] + list(windows),
                            env=session.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    session.desk.procs.append(proc)
    first = proc.stdout.readline().strip()
    if first != "ready":
        raise Failure("the damage observer did not start: " + first)
    return LineReader(proc)


def watch_signals(session, interface):
    """dbus-monitor on the session bus for the signals of one interface."""
    proc = subprocess.Popen(["dbus-monitor", "--session", "type='signal',interface='%s'" % interface],
                            env=session.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True)
    session.desk.procs.append(proc)
    reader = LineReader(proc)
    # It prints its own NameAcquired first: wait for that, so it is listening.
    wait_for("dbus-monitor", lambda: any("NameAcquired" in l or "member=" in l
                                         for _, l in reader.snapshot()), timeout=5)
    return reader


SIGNAL_LINE = re.compile(r"^signal time=([\d.]+) sender=(\S+) .*member=(\w+)")


def signals_of(reader, interface, since):
    """[(monotonic arrival, member)] of the interface's signals after since."""
    found = []
    for at, line in reader.snapshot():
        m = SIGNAL_LINE.match(line)
        if m and at >= since and ("interface=" + interface + ";") in line:
            found.append((at, m.group(3)))
    return found
