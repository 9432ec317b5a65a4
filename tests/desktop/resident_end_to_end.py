#!/usr/bin/env python3
"""The resident program's XEmbed icons in the real trayer, under Xvfb.

Started with no notification area (a session bus with no StatusNotifierItem
watcher on it): it says once on standard error that it
is waiting for one; when trayer comes, both icons dock, level icon first,
pixel for pixel, and it says where they are. trayer restarts: they dock
again in reading order. SIGTERM: the icons go with the program. Started
again, then the X server ends under it (the desktop session's end): it says
so and ends at once, with status 0.

Exit 0 when all hold, 1 when one does not, 77 when a tool is missing.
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
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, the pictures)

WAITING = "waiting for one (an XEmbed tray or a StatusNotifierItem host)"
FOUND = "the icons are in an XEmbed tray now"
GONE = "the X display has gone; ending"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--res", required=True, help="the folder of the .ico files")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    opts = ap.parse_args()

    missing = [t for t in e2e.TOOLS + ["dbus-daemon"] if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return e2e.SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here")
        return e2e.SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-resident-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, True, 95)
        desk.start_x()
        desk.start_openbox()
        # A session bus with no StatusNotifierWatcher on it, as on most
        # desktops with an XEmbed tray.
        r, w = os.pipe()
        desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log", pass_fds=(w,))
        os.close(w)
        with os.fdopen(r) as f:
            address = f.readline().strip()
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work,
                   DBUS_SESSION_BUS_ADDRESS=address)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        log = os.path.join(work, "kelvo.log")
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        def said():
            with open(log, encoding="utf-8", errors="replace") as f:
                return f.read()

        e2e.wait_for("the note that it waits for a notification area", lambda: WAITING in said(), timeout=10)
        note("No notification area: kelvo says on standard error: %s" % said().strip())

        def start_trayer(name):
            return desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                               "--height", "22", "--SetDockType", "true", "--transparent", "false"], name)

        def docked():
            wins = desk.windows()
            panel = next((w for w in wins if '"panel" "trayer"' in w[2]), None)
            if not panel:
                return None
            px, py, pw, ph = panel[5], panel[6], panel[3], panel[4]
            icons = [w for w in wins if '"kelvo"' in w[2] and px <= w[5] < px + pw
                     and py <= w[6] < py + ph and w[3] <= 64 and desk.viewable(w[0])]
            return sorted(icons, key=lambda w: w[5]) if len(icons) == 2 else None

        pictures = {}

        def shows(shot, icon, name):
            if name not in pictures:
                pictures[name] = e2e.read_ico(os.path.join(opts.res, name + ".ico"))
            art = pictures[name]
            ox = icon[5] + (icon[3] - e2e.PICTURE) // 2
            oy = icon[6] + (icon[4] - e2e.PICTURE) // 2
            for y in range(e2e.PICTURE):
                for x in range(e2e.PICTURE):
                    want, got = art[y][x], shot.at(ox + x, oy + y)
                    if (want is not None and got != want) or (want is None and got in e2e.DRAWN):
                        return "pixel (%d,%d) of %s is %s" % (x, y, name, got)
            return None

        def in_order(what):
            last = [None]

            def check():
                icons = docked()
                if not icons:
                    last[0] = "not both docked"
                    return None
                shot = e2e.Screen(desk.env)
                problems = [p for p in (shows(shot, icons[0], "img90_5"), shows(shot, icons[1], "imgACLine")) if p]
                last[0] = "; ".join(problems)
                return icons if not problems else None
            try:
                icons = e2e.wait_for(what, check, timeout=10, step=0.2)
            except e2e.Failure:
                raise e2e.Failure("%s: %s" % (what, last[0]))
            time.sleep(1.5)  # it may dock them afresh once it has seen the order
            icons = e2e.wait_for(what, check, timeout=10, step=0.2)
            note("%s: level icon (img90_5) at %d,%d, then the time icon (imgACLine) at %d,%d, %dx%d each, "
                 "pixel for pixel." % (what, icons[0][5], icons[0][6], icons[1][5], icons[1][6],
                                       icons[0][3], icons[0][4]))
            return icons

        trayer = start_trayer("trayer.log")
        in_order("trayer started after kelvo")
        e2e.wait_for("the note that the icons are there", lambda: FOUND in said(), timeout=30)
        if said().count(WAITING) != 1:
            raise e2e.Failure("the waiting note was given %d times" % said().count(WAITING))
        note("Once trayer is there kelvo says: %s" % FOUND)

        trayer.terminate()
        e2e.ended(trayer, "trayer after SIGTERM")
        trayer = start_trayer("trayer-2.log")
        in_order("trayer restarted")
        if said().count(WAITING) != 1:
            raise e2e.Failure("the waiting note was given again: %r" % said())

        kelvo.terminate()
        e2e.ended(kelvo, "kelvo after SIGTERM", timeout=60)
        e2e.wait_for("the icons to go after SIGTERM",
                     lambda: not [w for w in desk.windows() if '"kelvo"' in w[2]], timeout=20)
        note("SIGTERM: kelvo ended with exit status %d and both icons went." % kelvo.returncode)

        # Again, and the X server goes away under it.
        log = os.path.join(work, "kelvo-2.log")
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo-2.log", env=env, cwd=home)
        in_order("kelvo started again")
        server = next(p for p in desk.procs if p.args[0] == "Xvfb" and p.poll() is None)
        server.terminate()
        e2e.ended(server, "Xvfb after SIGTERM")
        try:
            kelvo.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise e2e.Failure("kelvo still runs 5 s after the X server ended")
        if kelvo.returncode != 0 or GONE not in said():
            raise e2e.Failure("with the X server gone kelvo ended with status %d, saying %r" %
                              (kelvo.returncode, said()))
        note("The X server ended: kelvo said \"%s\" and ended with status 0." % GONE)
        ok = True
    except (e2e.Failure, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "The resident program in trayer (Xvfb 800x600, openbox):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
