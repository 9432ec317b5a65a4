#!/usr/bin/env python3
"""The toolkit-free StatusNotifierItem tray (kelvo-sni-tray-probe) in the
real GNOME Shell with its AppIndicator extension, under Xvfb.

Checks: both pictures on the panel pixel for pixel at 1:1 (the extension
draws every icon at its icon-opacity, 240 of 255, so each pixel is the
art's blended with the panel's colour by that much), level icon first; a
left press on the time icon opens the menu the shell draws, with the tip's
text as its first line, and a second press opens it again; an item chosen
there is handed on; a press on the level icon opens nothing; the shell
restarts twice and both icons come back in order.

Exit 0 on success, 1 on a failure, 77 (skipped) when a tool is missing.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import end_to_end as e2e  # noqa: E402  (the desktop, the pictures)
from sni_tray_end_to_end import Lines  # noqa: E402

OPACITY = 240 / 255.0
EXTENSION = "ubuntu-appindicators@ubuntu.com"


def find(shot, art, rows):
    """Where `art` shows at 1:1 within `rows`, blended by OPACITY with the
    colour behind it (read at one of its transparent pixels)."""
    opaque = [(x, y, c) for y in range(16) for x in range(16) for c in [art[y][x]] if c is not None]
    clear = next((x, y) for y in range(16) for x in range(16) if art[y][x] is None)
    found = []
    for oy in rows:
        for ox in range(shot.width - 15):
            bg = shot.at(ox + clear[0], oy + clear[1])

            def ok(x, y, c):
                got = shot.at(ox + x, oy + y)
                return all(abs(g - (w * OPACITY + b * (1 - OPACITY))) <= 1.5 for g, w, b in zip(got, c, bg))
            if all(ok(x, y, c) for x, y, c in opaque):
                found.append((ox, oy))
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--probe", required=True)
    ap.add_argument("--res", required=True)
    ap.add_argument("--report")
    opts = ap.parse_args()
    tools = ["Xvfb", "gnome-shell", "gsettings", "dbus-daemon", "xdotool", "import", "convert"]
    missing = [t for t in tools if not shutil.which(t)]
    if missing or not os.path.isdir("/usr/share/gnome-shell/extensions/" + EXTENSION):
        print("SKIP: missing: " + " ".join(missing or [EXTENSION]))
        return e2e.SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-sni-gnome-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        desk.start_x()
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        desk.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "share"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=runtime, XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
        for bus, var in (("session", "DBUS_SESSION_BUS_ADDRESS"), ("system", "DBUS_SYSTEM_BUS_ADDRESS")):
            path = os.path.join(work, bus + "-bus")
            desk.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path],
                       bus + "-bus.log")
            e2e.wait_for("the %s bus" % bus, lambda: os.path.exists(path), timeout=10)
            desk.env[var] = "unix:path=" + path
        subprocess.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", "['%s']" % EXTENSION],
                       env=desk.env, check=True, timeout=30)
        subprocess.run(["gsettings", "set", "org.gnome.desktop.session", "idle-delay", "0"], env=desk.env,
                       timeout=30)

        def bus_has(name):
            out = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                  "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name],
                                 env=desk.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            return "true" in out.stdout

        shells = []

        def start_shell(log):
            shell = desk.spawn(["gnome-shell", "--x11", "--replace", "--sm-disable"], log)
            shells.append(shell)
            e2e.wait_for("GNOME Shell's watcher", lambda: bus_has("org.kde.StatusNotifierWatcher"), timeout=60)
            e2e.wait_for("GNOME Shell", lambda: bus_has("org.gnome.Shell"), timeout=60)
            desk.leave_gnome_overview()

        start_shell("shell.log")
        probe = subprocess.Popen([opts.probe], env=desk.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 text=True)
        desk.procs.append(probe)
        lines = Lines(probe, "probe")

        def say(line):
            probe.stdin.write(line + "\n")
            probe.stdin.flush()

        lines.expect("ready")
        lines.expect("host 1", timeout=60)
        say("picture 1 img80_2")
        say("picture 2 imgMinute_05")
        tip = "残り 2:05 (85%)"
        say("tip 2 " + tip)
        arts = {n: e2e.read_ico(os.path.join(opts.res, n + ".ico")) for n in ("img80_2", "imgMinute_05")}

        def icons(what):
            last = [""]

            def check():
                shot = e2e.Screen(desk.env)
                level = find(shot, arts["img80_2"], range(0, 24))
                timeicon = find(shot, arts["imgMinute_05"], range(0, 24))
                last[0] = "level icon at %s, time icon at %s" % (level, timeicon)
                return (level[0], timeicon[0]) if len(level) == 1 and len(timeicon) == 1 else None
            try:
                level, timeicon = e2e.wait_for(what, check, timeout=30, step=0.5)
            except e2e.Failure:
                raise e2e.Failure("%s: %s" % (what, last[0]))
            if not level[0] < timeicon[0]:
                raise e2e.Failure("%s: the time icon (%s) reads before the level icon (%s)" % (what, timeicon, level))
            note("%s: level icon at %d,%d, then the time icon at %d,%d, 1:1 at the extension's opacity."
                 % (what, level[0], level[1], timeicon[0], timeicon[1]))
            return level, timeicon

        level, timeicon = icons("Both icons")

        def still():
            """The screen once two shots agree (a menu's fading done)."""
            shots = [e2e.Screen(desk.env)]
            for _ in range(20):
                time.sleep(0.3)
                shots.append(e2e.Screen(desk.env))
                if shots[-1].pixels == shots[-2].pixels:
                    break
            return shots[-1]

        def below(icon):
            """The screen now, and the points under the panel below an icon
            to compare with later."""
            shot = still()
            return shot, [(x, y) for y in range(30, 260, 3)
                          for x in range(max(0, icon[0] - 200), min(shot.width, icon[0] + 60), 3)]

        def changed(before, after, points):
            return sum(1 for x, y in points if before.at(x, y) != after.at(x, y))

        # What the shell draws: the menu's first line is the tip, greyed.
        def layout():
            return subprocess.run(["gdbus", "call", "--session", "--dest",
                                   "org.kde.StatusNotifierItem-%d-2" % probe.pid, "--object-path", "/MenuBar",
                                   "--method", "com.canonical.dbusmenu.GetLayout", "0", "@i -1", "@as []"],
                                  env=desk.env, stdout=subprocess.PIPE, text=True, timeout=10).stdout
        first_line = "'label': <'%s'>, 'enabled': <false>" % tip
        e2e.wait_for("the tip as the menu's first line", lambda: first_line in layout(), timeout=10)
        note("The time item's menu leads with the tip, \"%s\", a line that cannot be chosen." % tip)

        for press in ("first", "second"):
            before, points = below(timeicon)
            desk.run("xdotool", "mousemove", str(timeicon[0] + 8), str(timeicon[1] + 8), "click", "1")
            lines.expect("opening")
            e2e.wait_for("the shell's menu at the %s press" % press,
                         lambda: changed(before, e2e.Screen(desk.env), points) > 200, timeout=10)
            shot = e2e.Screen(desk.env)
            shot.save(os.path.join(work, "menu-%s.ppm" % press))
            desk.run("xdotool", "key", "Escape")
            e2e.wait_for("the menu to close", lambda: changed(before, e2e.Screen(desk.env), points) < 20,
                         timeout=10)
            note("The %s left press on the time icon opens the shell's menu (the host asked for it first)." % press)

        # The tip's line, then the separator, then the items; the choice
        # is the third item, 条件設定.
        before, points = below(timeicon)
        desk.run("xdotool", "mousemove", str(timeicon[0] + 8), str(timeicon[1] + 8), "click", "1")
        lines.expect("opening")
        e2e.wait_for("the shell's menu", lambda: changed(before, e2e.Screen(desk.env), points) > 200, timeout=10)
        desk.run("xdotool", "mousemove", str(timeicon[0] - 90), str(timeicon[1] + 175), "click", "1")
        chosen = lines.expect(r"menu (\w+)").group(1)
        if chosen != "mnuConfig":
            raise e2e.Failure("the third item chosen in the shell's menu came as %s" % chosen)
        note("An item chosen in the shell's menu (条件設定) is handed on as %s." % chosen)

        before, points = below(level)
        desk.run("xdotool", "mousemove", str(level[0] + 8), str(level[1] + 8), "click", "1")
        lines.expect(r"press 1 primary .*")
        if changed(before, still(), points) > 200:
            raise e2e.Failure("a press on the level icon opened something")
        note("A press on the level icon opens nothing (its Activate is handed on; the resident ignores it).")

        for n in (1, 2):
            shells[-1].terminate()
            shells[-1].wait(timeout=10)
            start_shell("shell-%d.log" % (n + 1))
            level, timeicon = icons("After shell restart %d" % n)

        say("quit")
        probe.wait(timeout=10)
        ok = True
    except (e2e.Failure, OSError, subprocess.SubprocessError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "The StatusNotifierItem tray in GNOME Shell 43 with the AppIndicator extension "
                            "(Xvfb 800x600):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
