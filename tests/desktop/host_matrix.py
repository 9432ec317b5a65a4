#!/usr/bin/env python3
"""The real kelvo in the tray hosts people have, side by side.

Each host runs on a desktop of its own (Xvfb through -displayfd, openbox,
a private session bus, its own HOME and XDG folders) and all of them at
once. In each, kelvo starts first with a fake battery and the host comes
10 s later; then the checks: both icons show, level icon first (read from
the screen), every pixel of each picture whole (found 1:1 or at a whole
scale on the screen, no blended pixel), the tip on the time icon and none
on the level icon, the menu beside the icon with the pointer outside it;
the host restarts and the icons come back in order; Quit takes them away.

A host's row may expect a column to fail, with the reason (a fault of the
program not mended yet, or one the host leaves no way around): that column
failing passes, and passing is reported as mended.

Exit 0 when every host passes, 1 on a failure, 77 (skipped) when no host
or tool is there. --host ID runs one host (--list names them); --keep
starts one host alone, prints how to reach its display and bus, and keeps
it for a run by hand; --report writes the matrix as Markdown; --shots
keeps a picture of each host.
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402

SKIP = 77
LATE = 10.0  # seconds between kelvo's start and the host's

XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="28"/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="0.8"/><value type="double" value="0.8"/>
        <value type="double" value="0.8"/><value type="double" value="1"/>
      </property>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""

LXQT_PANEL = """[General]
__userfile__=true
panels=panel1

[panel1]
alignment=1
plugins=statusnotifier
position=Top
panelSize=28
iconSize=22
background-color=#cccccc
width=100
width-percent=true

[statusnotifier]
type=statusnotifier
"""


MATE_PANEL = """[general]
object-id-list=['notification-area']
toplevel-id-list=['top']

[toplevels/top]
expand=true
orientation='top'
screen=0
size=26
background/type='color'
background/color='rgb(204,204,204)'

[objects/notification-area]
applet-iid='NotificationAreaAppletFactory::NotificationArea'
object-type='applet'
toplevel-id='top'
position=0
panel-right-stick=true
locked=true
"""

POLYBAR = """[bar/top]
width = 100%
height = 26
background = #cccccc
foreground = #000000
font-0 = fixed:pixelsize=10
modules-left = text
tray-position = right
tray-background = #cccccc
tray-maxsize = 16

[module/text]
type = custom/text
content = kelvo
"""

I3 = """font pango:monospace 8
bar {
    position top
    colors {
        background #cccccc
    }
}
"""

LXPANEL = """Global {
  edge=top
  align=left
  margin=0
  widthtype=percent
  width=100
  height=26
  transparent=0
  tintcolor=#cccccc
  background=0
  setdocktype=1
  setpartialstrut=1
  iconsize=24
}
Plugin {
  type=space
  expand=1
  Config {
    Size=2
  }
}
Plugin {
  type=tray
  Config {
  }
}
"""

COLUMNS = ["icons", "order", "crisp", "tip", "menu", "late host", "host restarts", "quit"]


class Host:
    """One host on a desktop of its own.

    id: its name for --host and the test's name; command: how it starts
    (a list, or a function of the run that starts it and returns the
    process); restart: how it restarts, when not by ending that process
    and starting it again; wm: it is the window manager itself (no
    openbox); expected: {column: why} for what the host itself does not
    allow."""

    def __init__(self, id, name, command, kind, tools, setup=None, shared_bus=True, env=None, wm=False,
                 restart=None, system_bus=False, expected=None):
        self.id, self.name, self.command, self.kind, self.tools = id, name, command, kind, tools
        self.setup, self.shared_bus, self.extra_env = setup, shared_bus, env or {}
        self.wm, self.restart, self.system_bus = wm, restart, system_bus
        self.expected = expected or {}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def xfce_setup(run):
    write(os.path.join(run.home, "config", "xfce4", "xfconf", "xfce-perchannel-xml", "xfce4-panel.xml"), XFCE_PANEL)


def lxqt_setup(run):
    write(os.path.join(run.home, "config", "lxqt", "panel.conf"), LXQT_PANEL)


def mate_setup(run):
    # Without a layout of its own mate-panel's default one fails to load
    # an applet; dconf reads it from the session bus's dconf service.
    subprocess.run(["dconf", "load", "/org/mate/panel/"], input=MATE_PANEL, text=True, env=run.desk.env,
                   check=True, timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def polybar_setup(run):
    write(os.path.join(run.home, "polybar.ini"), POLYBAR)


def i3_setup(run):
    write(os.path.join(run.home, "config", "i3", "config"), I3)


def lxpanel_setup(run):
    write(os.path.join(run.home, "config", "lxpanel", "default", "panels", "panel"), LXPANEL)


def gnome_setup(run):
    subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions",
                    "['ubuntu-appindicators@ubuntu.com']"], env=run.desk.env, check=True, timeout=30)
    # No screen blanking, and no banners (the shell's own notices about a
    # session without a display manager) in the middle of a run.
    for schema, key, value in (("org.gnome.desktop.session", "idle-delay", "0"),
                               ("org.gnome.desktop.notifications", "show-banners", "false")):
        subprocess.run(["gsettings", "set", schema, key, value], env=run.desk.env, check=True, timeout=30)


def gnome_start(run, log):
    env = dict(run.desk.env, XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
    shell = run.desk.spawn(["gnome-shell", "--x11", "--replace", "--sm-disable"], log, env=env)
    e2e.wait_for("GNOME Shell on the bus", lambda: bus_has(run.desk.env, "org.gnome.Shell"), timeout=40)
    run.desk.leave_gnome_overview()
    return shell


def plasma_start(run, log):
    env = run.desk.env
    if not getattr(run, "kded", None) or run.kded.poll() is not None:
        run.kded = run.desk.spawn(["kded5"], "kded5.log")
        e2e.wait_for("kded5 on the bus", lambda: bus_has(env, "org.kde.kded5"), timeout=30)
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.kded5", "--object-path", "/kded",
                        "--method", "org.kde.kded5.loadModule", "statusnotifierwatcher"], env=env, check=True,
                       timeout=30, stdout=subprocess.DEVNULL)
    return run.desk.spawn(["plasmashell", "--no-respawn"], log,
                          env=dict(env, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                                   XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true"))


def i3_restart(run, log):
    """i3 stays; its bar restarts, as after a crash of i3bar."""
    for pid in named_below(run, "i3bar"):
        os.kill(pid, 15)
    e2e.wait_for("i3bar to end", lambda: not named_below(run, "i3bar"), timeout=10)
    socket = run.desk.run("i3", "--get-socketpath").strip()
    return run.desk.spawn(["i3bar", "--bar_id=bar-0", "-s", socket], log)


def mate_restart(run, log):
    """mate-panel and its notification area, which the bus started."""
    run.process.terminate()
    e2e.ended(run.process, "mate-panel after SIGTERM")
    for pid in named_below(run, "notification-ar"):
        os.kill(pid, 15)
    e2e.wait_for("the notification area to end", lambda: not named_below(run, "notification-ar"), timeout=10)
    return run.desk.spawn(["mate-panel"], log)


def bus_has(env, name):
    return subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                          timeout=10).stdout.startswith("(true")


def named_below(run, comm):
    """The processes of this run (below its own processes) named so."""
    found = []
    for p in run.desk.procs:
        for pid in e2e.descendants(p.pid):
            try:
                stat = open("/proc/%d/stat" % pid).read()
                if stat[stat.index("(") + 1:stat.rindex(")")] == comm and stat[stat.rindex(")") + 2] != "Z":
                    found.append(pid)
            except OSError:
                pass
    return found


TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "22",
          "--SetDockType", "true", "--transparent", "false"]

GNOME_TIPS = ("the AppIndicator extension shows no tooltips (it has no code for an item's ToolTip); the "
              "tip's text leads the menu there instead")

HOSTS = [
    Host("trayer", "trayer", TRAYER, "XEmbed", ["trayer"]),
    Host("trayer-2x", "trayer, QT_SCALE_FACTOR=2", TRAYER, "XEmbed", ["trayer"], env={"QT_SCALE_FACTOR": "2"}),
    Host("tint2", "tint2", ["tint2", "-c", "/etc/xdg/tint2/tint2rc"], "XEmbed", ["tint2"]),
    Host("xfce-sni", "xfce4-panel (SNI)", ["xfce4-panel"], "SNI", ["xfce4-panel", "xfconfd"], setup=xfce_setup),
    Host("xfce-xembed", "xfce4-panel (XEmbed)", ["xfce4-panel"], "XEmbed", ["xfce4-panel", "xfconfd"],
         setup=xfce_setup, shared_bus=False),
    Host("lxqt", "lxqt-panel, SNI only", ["lxqt-panel"], "SNI", ["lxqt-panel"], setup=lxqt_setup),
    Host("gnome", "GNOME Shell 43 + AppIndicator", gnome_start, "SNI", ["gnome-shell", "gsettings", "gdbus"],
         setup=gnome_setup, wm=True, system_bus=True, expected={"tip": GNOME_TIPS}),
    Host("plasma", "Plasma 5.27", plasma_start, "SNI", ["plasmashell", "kded5", "gdbus"]),
    Host("mate-sni", "mate-panel (SNI)", ["mate-panel"], "SNI", ["mate-panel", "dconf"], setup=mate_setup,
         restart=mate_restart),
    Host("mate-xembed", "mate-panel (XEmbed)", ["mate-panel"], "XEmbed", ["mate-panel", "dconf"],
         setup=mate_setup, restart=mate_restart, shared_bus=False),
    Host("polybar", "polybar", lambda run, log: run.desk.spawn(
        ["polybar", "-q", "-c", os.path.join(run.home, "polybar.ini"), "-r", "top"], log), "XEmbed",
         ["polybar"], setup=polybar_setup),
    Host("i3bar", "i3bar (i3)", ["i3"], "XEmbed", ["i3", "i3bar"], setup=i3_setup, wm=True, restart=i3_restart),
    Host("icewm", "icewm", ["icewm"], "XEmbed", ["icewm"], wm=True),
    Host("fluxbox", "fluxbox", ["fluxbox"], "XEmbed", ["fluxbox"], wm=True),
    Host("awesome", "awesome", ["awesome"], "XEmbed", ["awesome"], wm=True),
    Host("lxpanel", "lxpanel", ["lxpanel", "--profile", "default"], "XEmbed", ["lxpanel"], setup=lxpanel_setup),
]


# GNOME's AppIndicator extension draws items at 240/255 opacity by default
# (its icon-opacity setting): each pixel within this of the art's is its.
NEAR = 16


def near(got, want):
    return abs(got[0] - want[0]) <= NEAR and abs(got[1] - want[1]) <= NEAR and abs(got[2] - want[2]) <= NEAR


def find_art(shot, art, rows):
    """(x, y, scale) of every place the art shows whole, at scale 1..3, in rows."""
    width = len(art[0])
    key = next((x, y) for y in range(len(art)) for x in range(width) if art[y][x] is not None)
    blank = next((x, y) for y in range(len(art)) for x in range(width) if art[y][x] is None)
    found = []
    for scale in (1, 2, 3):
        size = width * scale
        for y0 in rows:
            if y0 + size > shot.height:
                continue
            for x0 in range(0, shot.width - size + 1):
                if not near(shot.at(x0 + key[0] * scale, y0 + key[1] * scale), art[key[1]][key[0]]):
                    continue
                ok = True
                # Transparent pixels show the panel: one colour of its own
                # (which may be black), or anything but the pictures' colours.
                background = shot.at(x0 + blank[0] * scale, y0 + blank[1] * scale)
                for y in range(size):
                    row = art[y // scale]
                    for x in range(size):
                        want = row[x // scale]
                        got = shot.at(x0 + x, y0 + y)
                        if want is not None and not near(got, want):
                            ok = False
                        elif want is None and any(near(got, d) for d in e2e.DRAWN) and got != background:
                            ok = False
                        if not ok:
                            break
                    if not ok:
                        break
                if ok:
                    found.append((x0, y0, scale))
        if found:
            break
    return found


def colour_class(c):
    """The pictures' saturated colours, by name; None for anything else."""
    r, g, b = c
    if r >= 190 and b <= 100:
        if g <= 100:
            return "red"
        if g >= 190:
            return "yellow"
    if g >= 190 and r <= 100 and b <= 100:
        return "green"
    return None


def find_art_scaled(shot, art, rows, sizes=range(17, 49)):
    """(x, y, size) of the best place the art shows at a size not a whole
    multiple (scaled and smoothed by the host), matched by its saturated
    colours at the centres of its pixels; [] when it is not there."""
    drawn = [(x, y, colour_class(c)) for y, row in enumerate(art) for x, c in enumerate(row)
             if c is not None and colour_class(c)]
    clear = [(x, y) for y, row in enumerate(art) for x, c in enumerate(row) if c is None]
    if not drawn:
        return []
    kx, ky, kc = drawn[len(drawn) // 2]
    anchors = [(x, y) for y in rows if 0 <= y < shot.height for x in range(shot.width)
               if colour_class(shot.at(x, y)) == kc]
    best = None
    for size in sizes:
        scale = size / 16.0
        corners = {(int(ax - (kx + 0.5) * scale) + dx, int(ay - (ky + 0.5) * scale) + dy)
                   for ax, ay in anchors for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
        for x0, y0 in corners:
            if x0 < 0 or y0 < 0 or x0 + size > shot.width or y0 + size > shot.height:
                continue
            allowed = len(drawn) // 10
            misses = 0
            for x, y, c in drawn:
                if colour_class(shot.at(int(x0 + (x + 0.5) * scale), int(y0 + (y + 0.5) * scale))) != c:
                    misses += 1
                    if misses > allowed:
                        break
            if misses > allowed:
                continue
            for x, y in clear:
                if colour_class(shot.at(int(x0 + (x + 0.5) * scale), int(y0 + (y + 0.5) * scale))):
                    misses += 1
                    if misses > allowed:
                        break
            if misses <= allowed and (best is None or misses < best[0]):
                best = (misses, x0, y0, size)
    return [best[1:]] if best else []


def blended(shot, box):
    """Pixels in box that are neither the pictures' colours nor the box's
    commonest colour (the panel behind them): what smoothing leaves."""
    x0, y0, x1, y1 = box
    counts = {}
    for y in range(max(0, y0), min(shot.height, y1)):
        for x in range(max(0, x0), min(shot.width, x1)):
            c = shot.at(x, y)
            counts[c] = counts.get(c, 0) + 1
    if not counts:
        return 0
    background = max(counts, key=counts.get)
    return sum(n for c, n in counts.items() if c != background and c not in e2e.DRAWN)


class Expected(Exception):
    """A column failed as the host's row says it does."""


class Run:
    """kelvo and one host; every check writes a line."""

    def __init__(self, host, opts, prefix, work):
        self.host, self.opts, self.prefix, self.work = host, opts, prefix, work
        self.desk = e2e.Desktop(work)
        self.home = os.path.join(work, "home")
        self.lines = []
        self.row = {c: "–" for c in COLUMNS}
        self.row["icons"] = "no"
        self.expected_seen, self.unexpected_passes = [], []
        self.art = {n: e2e.read_ico(os.path.join(opts.res, n + ".ico")) for n in ("img80_5", "imgBattery")}
        self.process = None  # the host's process
        self.scaled = set()  # the pictures the host shows scaled

    def note(self, text):
        self.lines.append(text)

    def column(self, name, check):
        """Runs one column's check: its value, or None when it failed as
        expected (the run goes on where it can)."""
        why = self.host.expected.get(name)
        try:
            value = check()
        except (e2e.Failure, subprocess.TimeoutExpired) as e:
            if not why:
                raise
            self.row[name] = "no (expected: %s)" % why
            self.expected_seen.append(name)
            self.note("%s: failed as expected (%s): %s" % (name, why, e))
            return None
        self.row[name] = value
        if why:
            self.unexpected_passes.append(name)
            self.note("%s: passed, though the row expects it to fail (%s): mark it mended" % (name, why))
        return value

    def bus(self, log, kind="--session"):
        r, w = os.pipe()
        self.desk.spawn(["dbus-daemon", kind, "--nofork", "--print-address=%d" % w], log, pass_fds=(w,))
        os.close(w)
        address = e2e.first_line(r, "the session bus's address")
        if not address:
            raise e2e.Failure("dbus-daemon gave no address")
        return address

    def icons(self, shot, scaled=None):
        """{name: (x, y, size)} of the two pictures found on the screen:
        whole, or else (when `scaled` is a set) scaled by the host, whose
        names go into `scaled`."""
        rows = list(range(0, 70)) + list(range(shot.height - 70, shot.height))
        out = {}
        for name, art in self.art.items():
            places = find_art(shot, art, rows)
            if len(places) == 1:
                x, y, scale = places[0]
                out[name] = (x, y, 16 * scale)
            elif not places and scaled is not None:
                places = find_art_scaled(shot, art, rows)
                if places:
                    out[name] = places[0]
                    scaled.add(name)
        return out

    def wait_icons(self, what, timeout=15):
        last = [None]

        def check():
            shot = e2e.Screen(self.desk.env)
            last[0] = shot
            self.scaled = set()
            found = self.icons(shot, self.scaled)
            return found if len(found) == 2 else None
        try:
            return e2e.wait_for(what, check, timeout=timeout, step=0.5)
        except e2e.Failure:
            if last[0] is not None:
                last[0].save(os.path.join(self.work, "failed.ppm"))
                strip = [0, 0, last[0].width, 60]
                raise e2e.Failure("%s: the pictures are not on the screen whole (%s found; %d blended pixels "
                                  "in the top strip, %d in the bottom one)" %
                                  (what, ", ".join(sorted(self.icons(last[0]))) or "none",
                                   blended(last[0], strip),
                                   blended(last[0], [0, last[0].height - 60, last[0].width, last[0].height])))
            raise

    def settled(self, what):
        self.wait_icons(what)
        time.sleep(1.5)  # kelvo may dock afresh once it has seen the order
        return self.wait_icons(what + ", settled")

    def order(self, found):
        (lx, ly, ls), (tx, ty, ts) = found["img80_5"], found["imgBattery"]
        if abs(tx - lx) >= abs(ty - ly):
            return tx > lx
        return ty > ly

    def kelvo_popups(self):
        # Menu-sized: no other window of kelvo-ui's (a tip, a dialog)
        # counts.
        return [w for w in self.desk.windows() if '"kelvo"' in w[2] and 60 < w[3] <= 400 and 60 < w[4] <= 400
                and 0 <= w[5] < 2000 and self.desk.viewable(w[0])]

    def start_desktop(self):
        desk, host = self.desk, self.host
        desk.start_x()
        os.makedirs(self.home, exist_ok=True)
        desk.env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_DATA_HOME=os.path.join(self.home, "share"),
                        XDG_CACHE_HOME=os.path.join(self.home, "cache"), XDG_RUNTIME_DIR=self.work)
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus("dbus.log")
        if host.system_bus:
            # A bus of its own stands in for the system bus, so the host's
            # calls to system services fail at once instead of timing out.
            desk.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.bus("system-bus.log")
        if host.setup:
            host.setup(self)
        if not host.wm:
            desk.start_openbox()

    def start_host(self, log):
        if callable(self.host.command):
            self.process = self.host.command(self, log)
        else:
            self.process = self.desk.spawn(self.host.command, log)
        return self.process

    def restart_host(self, log):
        if self.host.restart:
            self.process = self.host.restart(self, log)
            return
        self.process.terminate()
        e2e.ended(self.process, "the host after SIGTERM")
        time.sleep(1.0)
        self.start_host(log)

    def picture(self, found):
        """A picture of the host's bar around the icons found (or of the
        top of the screen), at twice the size, for --shots."""
        if not self.opts.shots:
            return
        shot = e2e.Screen(self.desk.env)
        width, height = 200, 40
        if found:
            left = min(x for (x, _, _) in found.values())
            top = min(y for (_, y, _) in found.values())
            x0 = max(0, min(left - 80, shot.width - width))
            y0 = max(0, min(top - 12, shot.height - height))
        else:
            x0, y0 = shot.width - width, 0
        subprocess.run(["convert", "ppm:-", "-crop", "%dx%d+%d+%d" % (width, height, x0, y0), "+repage",
                        "-scale", "200%", os.path.join(self.opts.shots, self.host.id + ".png")],
                       input=shot.ppm, check=True)

    def main(self):
        desk, host = self.desk, self.host
        power = os.path.join(self.work, "power_supply")
        e2e.write_battery(power, False, 84)
        self.start_desktop()

        kelvo_env = dict(desk.env, **host.extra_env)
        if not host.shared_bus:
            kelvo_env["DBUS_SESSION_BUS_ADDRESS"] = self.bus("dbus-kelvo.log")
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(self.prefix + ["sh", "-c", script, "sh", power, os.path.abspath(self.opts.kelvo)],
                           "kelvo.log", env=kelvo_env, cwd=self.home)
        time.sleep(LATE)
        self.start_host("host.log")
        state = {}

        def icons_shown():
            state["found"] = self.settled("both icons once the host came %d s after kelvo" % LATE)
            found = state["found"]
            self.note("Host started %d s after kelvo: both icons show (%s)." % (LATE, ", ".join(
                "%s %dx%d at %d,%d" % (n, s, s, x, y) for n, (x, y, s) in sorted(found.items()))))
            return "yes"
        if self.column("icons", icons_shown) is None:
            self.picture(self.icons(e2e.Screen(desk.env), set()))
            return
        self.row["late host"] = "yes"
        found = state["found"]

        def in_order():
            (lx, ly, ls), (tx, ty, ts) = found["img80_5"], found["imgBattery"]
            # How far apart the two pictures sit: a running estimate reads
            # across them.
            self.note("The pictures are %d px apart." % max(abs(tx - lx) - ls, abs(ty - ly) - ls))
            if not self.order(found):
                raise e2e.Failure("the time icon reads before the level icon: %s" % found)
            return "level, time"
        self.column("order", in_order)

        def crisp():
            sizes = {s for (_, _, s) in found.values()}
            if self.scaled:
                shot = e2e.Screen(desk.env)
                smooth = sum(blended(shot, [x - 2, y - 2, x + s + 2, y + s + 2]) for (x, y, s) in found.values())
                self.note("The pictures are scaled to %s, %d blended pixels around them." % (
                    "/".join("%d px" % s for s in sorted(sizes)), smooth))
                raise e2e.Failure("scaled to %s" % "/".join("%d px" % s for s in sorted(sizes)))
            return "yes, %s" % "/".join("%d px" % s for s in sorted(sizes))
        self.column("crisp", crisp)
        self.picture(found)

        level, timeicon = found["img80_5"], found["imgBattery"]

        def centre(icon):
            return icon[0] + icon[2] // 2, icon[1] + icon[2] // 2

        # The tip: something shows near the time icon when the pointer
        # rests there, nothing near the level icon.
        def still_screen():
            # What showed at the last place of the pointer (a tip fading
            # out) has gone once two shots agree.
            shots = [e2e.Screen(desk.env)]
            for _ in range(10):
                time.sleep(0.5)
                shots.append(e2e.Screen(desk.env))
                if shots[-1].pixels == shots[-2].pixels:
                    break
            return shots[-1]

        def tip_after_rest(icon, wanted):
            """Whether a tip showed: waited for where one is wanted (a
            loaded machine may be slow to show it), looked for once after
            a rest where none is."""
            desk.run("xdotool", "mousemove", "400", "300")
            time.sleep(0.7)
            before = still_screen()
            cx, cy = centre(icon)
            desk.run("xdotool", "mousemove", str(cx), str(cy))
            time.sleep(2.5)

            seen = {}

            def shown():
                seen["after"] = after = e2e.Screen(desk.env)
                seen["changed"] = 0
                for y in range(0, after.height, 2):
                    for x in range(0, after.width, 2):
                        # The bar's own row changes by itself (clocks, load
                        # graphs); a tip reaches beyond it.
                        on_bar = icon[1] - 6 <= y < icon[1] + icon[2] + 6
                        if not on_bar and before.at(x, y) != after.at(x, y):
                            seen["changed"] += 1
                return seen["changed"] > 20
            if not shown() and wanted:
                try:
                    e2e.wait_for("a tip", shown, timeout=30, step=0.5)
                except e2e.Failure:
                    pass
            after, changed = seen["after"], seen["changed"]
            desk.run("xdotool", "mousemove", "400", "300")
            if changed > 20:
                before.save(os.path.join(self.work, "tip-before-%d.ppm" % icon[0]))
                after.save(os.path.join(self.work, "tip-after-%d.ppm" % icon[0]))
            return changed > 20

        def tips():
            time_tip = tip_after_rest(timeicon, "tip" not in self.host.expected)
            level_tip = tip_after_rest(level, False)
            self.note("Resting on the time icon shows a tip: %s; on the level icon: %s." %
                      ("yes" if time_tip else "no", "yes" if level_tip else "no"))
            if not time_tip or level_tip:
                raise e2e.Failure("tip on the time icon: %s, on the level icon: %s" % (time_tip, level_tip))
            return "yes, level icon none"
        self.column("tip", tips)

        # The menu, beside the icon with the pointer outside it, twice (a
        # host may stop passing presses on once a menu has been shown).
        def open_menu(icon, what):
            """The menu's window (ours), or the place of the one the host
            draws itself (an exported menu): what changed off the bar."""
            cx, cy = centre(icon)
            desk.run("xdotool", "mousemove", str(cx), str(cy))
            time.sleep(0.5)
            before = still_screen()
            desk.run("xdotool", "click", "1")
            try:
                return e2e.wait_for(what, lambda: (self.kelvo_popups() or [None])[0], timeout=4)
            except e2e.Failure:
                pass
            after = still_screen()
            box = changed_box(before, after, icon)
            if not box:
                raise e2e.Failure("timed out waiting for %s: neither a window of ours nor one the host draws" % what)
            x0, y0, x1, y1 = box
            state["host menu"] = (before, box)
            return ("host", "", "", x1 - x0, y1 - y0, x0, y0)

        def changed_box(before, after, icon):
            xs, ys = [], []
            for y in range(0, after.height, 2):
                if icon[1] - 6 <= y < icon[1] + icon[2] + 6:
                    continue
                for x in range(0, after.width, 2):
                    if before.at(x, y) != after.at(x, y):
                        xs.append(x)
                        ys.append(y)
            if len(xs) < 50:
                return None
            return min(xs), min(ys), max(xs) + 2, max(ys) + 2

        def menu_gone():
            if self.kelvo_popups():
                return False
            if "host menu" not in state:
                return True
            before, (x0, y0, x1, y1) = state["host menu"]
            now = e2e.Screen(desk.env)
            if any(now.at(x, y) != before.at(x, y) for y in range(y0, y1, 2) for x in range(x0, x1, 2)):
                return False
            del state["host menu"]
            return True

        def menu_beside():
            for press in ("first", "second"):
                menu = open_menu(timeicon, "the menu at the %s press" % press)
                cx, cy = centre(timeicon)
                inside = menu[5] <= cx < menu[5] + menu[3] and menu[6] <= cy < menu[6] + menu[4]
                gap = max(menu[6] - (timeicon[1] + timeicon[2]), timeicon[1] - (menu[6] + menu[4]), 0)
                beside = not inside and gap <= 24 and menu[5] <= cx + 24 and cx - 24 <= menu[5] + menu[3]
                self.note("The %s left press on the time icon opens the menu at %d,%d (%dx%d), %s." %
                          (press, menu[5], menu[6], menu[3], menu[4], "beside the icon, the pointer outside it"
                           if beside else "not beside the icon"))
                desk.run("xdotool", "key", "Escape")
                e2e.wait_for("the menu to close", menu_gone, timeout=20)
                time.sleep(0.5)
                if not beside:
                    raise e2e.Failure("the menu at %d,%d %dx%d is not beside the time icon at %s" %
                                      (menu[5], menu[6], menu[3], menu[4], timeicon))
            return "beside the icon"
        self.column("menu", menu_beside)
        # Whatever the menu did, none is left open for what follows.
        if not menu_gone():
            desk.run("xdotool", "key", "Escape")
            state.pop("host menu", None)

        # The host restarts, twice.
        def restarts():
            for n in (1, 2):
                self.restart_host("host-%d.log" % (n + 1))
                state["found"] = self.settled("both icons after host restart %d" % n)
                if not self.order(state["found"]):
                    raise e2e.Failure("after restart %d the time icon reads first: %s" % (n, state["found"]))
            self.note("The host restarted twice: both icons back each time, level icon first.")
            return "2 of 2, in order"
        if self.column("host restarts", restarts) is None:
            # Back to a host that shows both, for Quit.
            self.restart_host("host-again.log")
            try:
                state["found"] = self.settled("both icons after one more restart")
            except e2e.Failure:
                self.note("Quit not tried: the icons did not come back.")
                return

        # Quit, the last of the six items.
        def quit():
            timeicon = state["found"]["imgBattery"]
            menu = open_menu(timeicon, "the menu for Quit")
            # The last item: ours is six rows; a host's menu may hold more
            # (the tip's text, a separator) and a margin below the last.
            last = menu[6] + menu[4] * 11 // 12 if menu[0] != "host" else menu[6] + menu[4] - 30
            desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2), str(last), "click", "1")
            e2e.ended(kelvo, "kelvo after Quit", timeout=60)
            e2e.wait_for("the icons to go", lambda: not self.icons(e2e.Screen(desk.env), set()), timeout=30)
            self.note("Quit: kelvo ended (status %d) and both icons left the host." % kelvo.returncode)
            return "yes"
        self.column("quit", quit)


def run_one(host, opts, prefix, results):
    work = tempfile.mkdtemp(prefix="kelvo-host-%s-" % host.id)
    run = Run(host, opts, prefix, work)
    ok = False
    try:
        run.main()
        ok = True
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        run.note("FAILED: %s (logs in %s)" % (e, work))
    except Exception:  # a fault of the test itself: say so with the host
        run.note("FAILED: %s (logs in %s)" % (traceback.format_exc(), work))
    finally:
        run.desk.stop(reap_orphans=False)  # the other hosts' daemons are below us too
        if ok and not opts.keep_logs:
            shutil.rmtree(work, ignore_errors=True)
    results[host.id] = (ok, run)


def keep(host, opts):
    """Starts one host's desktop and the host, says how to reach them, and
    keeps them until stopped (Ctrl-C or SIGTERM)."""
    work = tempfile.mkdtemp(prefix="kelvo-host-%s-" % host.id)
    run = Run(host, opts, None, work)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        run.start_desktop()
        run.start_host("host.log")
        names = ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "HOME", "XDG_CONFIG_HOME",
                 "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"]
        env_file = os.path.join(work, "env.sh")
        with open(env_file, "w") as f:
            for n in names:
                if n in run.desk.env:
                    f.write("export %s=%s\n" % (n, shlex.quote(run.desk.env[n])))
        print("%s (%s) is up; its logs are in %s" % (host.name, host.kind, work))
        for n in names:
            if n in run.desk.env:
                print("%s=%s" % (n, run.desk.env[n]))
        print("In another shell: . %s; then run the program (for a private kelvo on another bus, start a\n"
              "dbus-daemon of its own). Ctrl-C or SIGTERM here ends it all." % env_file, flush=True)
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass
    except e2e.Failure as e:
        print("FAILED: %s (logs in %s)" % (e, work))
        return 1
    finally:
        run.desk.stop()
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo")
    ap.add_argument("--res", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res"))
    ap.add_argument("--report")
    ap.add_argument("--shots", help="a folder for a picture of each host")
    ap.add_argument("--host", action="append", help="run only these hosts (their ids; see --list)")
    ap.add_argument("--list", action="store_true", help="print the hosts' ids, one a line")
    ap.add_argument("--keep", action="store_true", help="start one host only, without kelvo, and keep it")
    ap.add_argument("--keep-logs", action="store_true", help="keep the logs of hosts that passed too")
    opts = ap.parse_args()
    if opts.list:
        for h in HOSTS:
            print(h.id)
        return 0

    unknown = [n for n in opts.host or [] if n not in [h.id for h in HOSTS]]
    if unknown:
        print("unknown host %s; the hosts: %s" % (", ".join(unknown), " ".join(h.id for h in HOSTS)))
        return 2
    hosts = [h for h in HOSTS if not opts.host or h.id in opts.host]
    base = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "dbus-daemon", "unshare",
            "mount"]
    missing = [t for t in base if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP

    def installed(h):
        return all(shutil.which(t) or os.path.exists("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/" + t)
                   for t in h.tools)
    skipped = [h.id for h in hosts if not installed(h)]
    hosts = [h for h in hosts if h.id not in skipped]
    if not hosts:
        print("SKIP: not installed: " + ", ".join(skipped))
        return SKIP
    e2e.become_subreaper()
    if opts.keep:
        if len(hosts) != 1:
            print("--keep takes one --host")
            return 2
        return keep(hosts[0], opts)
    if not opts.kelvo:
        print("--kelvo is needed")
        return 2
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace for the fake battery")
        return SKIP
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
    # Stopped from outside (a time-out): every desktop is stopped on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    results = {}
    threads = [threading.Thread(target=run_one, args=(h, opts, prefix, results), daemon=True) for h in hosts]
    started = time.monotonic()
    try:
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        e2e.reap_descendants()
    took = time.monotonic() - started
    failed = [h.id for h in hosts if not results.get(h.id, (False,))[0]]
    table = ["| host | kind | " + " | ".join(COLUMNS) + " |", "|" + "---|" * (len(COLUMNS) + 2)]
    for h in hosts:
        ok, run = results[h.id]
        table.append("| %s | %s | %s |" % (h.name, h.kind, " | ".join(run.row[c] for c in COLUMNS)))
    for h in hosts:
        ok, run = results[h.id]
        state = "passed" if ok else "FAILED"
        if ok and run.expected_seen:
            state += ", failing as expected in: " + ", ".join(run.expected_seen)
        if run.unexpected_passes:
            state += "; MENDED, expected to fail but passed: " + ", ".join(run.unexpected_passes)
        print("== %s: %s" % (h.name, state))
        for line in run.lines:
            print("   " + line)
    print("\n".join(table))
    print("%d hosts in %.0f s%s" % (len(hosts), took, "; not installed: " + ", ".join(skipped) if skipped else ""))
    if opts.report:
        with open(opts.report, "w") as f:
            f.write("kelvo in each tray host (its own Xvfb, session bus and HOME; host started %d s after "
                    "kelvo):\n\n" % LATE)
            f.write("\n".join(table) + "\n\n")
            for h in hosts:
                ok, run = results[h.id]
                f.write("%s:\n\n" % h.name)
                f.writelines("- %s\n" % line for line in run.lines)
                f.write("\n")
    print("%d passed, %d failed" % (len(hosts) - len(failed), len(failed)))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
