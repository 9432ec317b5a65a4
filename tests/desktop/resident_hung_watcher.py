#!/usr/bin/env python3
"""The resident program with a StatusNotifierWatcher that takes its bus name
and never answers (a hung panel), and the real trayer, under Xvfb.

The watcher holds the name before kelvo starts and answers nothing: both
icons dock in trayer, level icon first, pixel for pixel. Then the hung
watcher goes and one that answers takes the name: both icons register with
it as StatusNotifierItems, level first, and leave trayer. The watcher
goes: the icons come back to trayer.

Exit 0 when all hold, 1 when one does not, 77 when a tool is missing.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, the pictures)

WATCHER = os.path.join(HERE, "sni_tray_end_to_end.py")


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
    try:
        import dbus  # noqa: F401
        from gi.repository import GLib  # noqa: F401
    except ImportError:
        print("SKIP: python3-dbus and python3-gi are needed")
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
    work = tempfile.mkdtemp(prefix="kelvo-hung-watcher-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, True, 95)
        desk.start_x()
        desk.start_openbox()
        address = "unix:path=" + os.path.join(work, "bus")
        bus = desk.spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                         "dbus.log")
        e2e.wait_for("the session bus", lambda: os.path.exists(os.path.join(work, "bus")), timeout=10)
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = address

        def start_watcher(hung, log):
            w = desk.spawn([sys.executable, WATCHER, "--watcher"] + (["--hung"] if hung else []), log)
            e2e.wait_for("the watcher (%s)" % log, lambda: "ready" in open(os.path.join(work, log)).read(),
                         timeout=10)
            return w

        hung = start_watcher(True, "hung-watcher.log")
        trayer = desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "22", "--SetDockType", "true", "--transparent", "false"], "trayer.log")
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        def docked():
            wins = desk.windows()
            panel = next((w for w in wins if '"panel" "trayer"' in w[2]), None)
            if not panel:
                return None
            px, py, pw, ph = panel[5], panel[6], panel[3], panel[4]
            icons = [w for w in wins if '"kelvo"' in w[2] and px <= w[5] < px + pw
                     and py <= w[6] < py + ph and w[3] <= 64 and desk.viewable(w[0])]
            return sorted(icons, key=lambda w: w[5]) if len(icons) == 2 else icons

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

        def in_trayer(what):
            last = [""]

            def check():
                icons = docked()
                if not icons or len(icons) != 2:
                    last[0] = "not both docked"
                    return None
                shot = e2e.Screen(desk.env)
                problems = [p for p in (shows(shot, icons[0], "img90_5"), shows(shot, icons[1], "imgACLine")) if p]
                last[0] = "; ".join(problems)
                return icons if not problems else None
            try:
                icons = e2e.wait_for(what, check, timeout=30, step=0.2)
            except e2e.Failure:
                raise e2e.Failure("%s: %s" % (what, last[0]))
            note("%s: level icon (img90_5) at %d,%d, then the time icon (imgACLine) at %d,%d, pixel for pixel."
                 % (what, icons[0][5], icons[0][6], icons[1][5], icons[1][6]))

        in_trayer("With a watcher that never answers, the icons docked in trayer")

        hung.terminate()
        hung.wait()
        good = start_watcher(False, "watcher.log")
        items = []

        def registered():
            items[:] = re.findall(r"item (\S+) ", open(os.path.join(work, "watcher.log")).read())
            return len(items) >= 2
        e2e.wait_for("both items registered with the watcher that answers", registered, timeout=30)
        names = [re.sub(r".*-(\d+)$", r"\1", n) for n in items[:2]]
        if names != ["1", "2"]:
            raise e2e.Failure("registered %r, not the level item then the time item" % items)
        e2e.wait_for("the icons to leave trayer", lambda: not docked(), timeout=10)
        note("A watcher that answers took the name: both items registered with it, level first (%s), "
             "and the icons left trayer." % ", ".join(items[:2]))

        good.terminate()
        good.wait()
        in_trayer("The watcher went: the icons docked in trayer again")

        kelvo.terminate()
        kelvo.wait(timeout=5)
        trayer.terminate()
        bus.terminate()
        ok = True
    except (e2e.Failure, OSError, subprocess.SubprocessError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "The resident program with a hung StatusNotifierWatcher and trayer "
                            "(Xvfb 800x600, openbox):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
