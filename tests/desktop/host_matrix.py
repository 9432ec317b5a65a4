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

Exit 0 when every host passes, 1 on a failure, 77 (skipped) when no host
or tool is there. --report writes the matrix as Markdown; --shots keeps a
picture of each host.
"""

import argparse
import os
import shutil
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


class Host:
    """One host on a desktop of its own."""

    def __init__(self, name, command, kind, tools, setup=None, shared_bus=True, env=None):
        self.name, self.command, self.kind, self.tools = name, command, kind, tools
        self.setup, self.shared_bus, self.extra_env = setup, shared_bus, env or {}


def xfce_setup(home):
    folder = os.path.join(home, "config", "xfce4", "xfconf", "xfce-perchannel-xml")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
        f.write(XFCE_PANEL)


def lxqt_setup(home):
    folder = os.path.join(home, "config", "lxqt")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "panel.conf"), "w") as f:
        f.write(LXQT_PANEL)


HOSTS = [
    Host("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "22",
                    "--SetDockType", "true", "--transparent", "false"], "XEmbed", ["trayer"]),
    Host("trayer, QT_SCALE_FACTOR=2", ["trayer", "--edge", "top", "--align", "right", "--widthtype",
                                       "request", "--height", "22", "--SetDockType", "true",
                                       "--transparent", "false"], "XEmbed", ["trayer"],
         env={"QT_SCALE_FACTOR": "2"}),
    Host("tint2", ["tint2", "-c", "/etc/xdg/tint2/tint2rc"], "XEmbed", ["tint2"]),
    Host("xfce4-panel (SNI)", ["xfce4-panel"], "SNI", ["xfce4-panel", "xfconfd"], setup=xfce_setup),
    Host("xfce4-panel (XEmbed)", ["xfce4-panel"], "XEmbed", ["xfce4-panel", "xfconfd"], setup=xfce_setup,
         shared_bus=False),
    Host("lxqt-panel, SNI only", ["lxqt-panel"], "SNI", ["lxqt-panel"], setup=lxqt_setup),
]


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
                if shot.at(x0 + key[0] * scale, y0 + key[1] * scale) != art[key[1]][key[0]]:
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
                        if want is not None and got != want:
                            ok = False
                        elif want is None and got in e2e.DRAWN and got != background:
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


class Run:
    """kelvo and one host; every check writes a line."""

    def __init__(self, host, opts, prefix, work):
        self.host, self.opts, self.prefix, self.work = host, opts, prefix, work
        self.desk = e2e.Desktop(work)
        self.lines = []
        self.row = {"icons": "no", "order": "–", "crisp": "–", "tip": "–", "menu": "–", "late host": "–",
                    "host restart": "–", "quit": "–"}
        self.art = {n: e2e.read_ico(os.path.join(opts.res, n + ".ico")) for n in ("img80_5", "imgBattery")}

    def note(self, text):
        self.lines.append(text)

    def bus(self, log):
        r, w = os.pipe()
        self.desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], log, pass_fds=(w,))
        os.close(w)
        address = e2e.first_line(r, "the session bus's address")
        if not address:
            raise e2e.Failure("dbus-daemon gave no address")
        return address

    def icons(self, shot):
        """{name: (x, y, size)} of the two pictures found on the screen."""
        rows = list(range(0, 70)) + list(range(shot.height - 70, shot.height))
        out = {}
        for name, art in self.art.items():
            places = find_art(shot, art, rows)
            if len(places) == 1:
                x, y, scale = places[0]
                out[name] = (x, y, 16 * scale)
        return out

    def wait_icons(self, what, timeout=15):
        last = [None]

        def check():
            shot = e2e.Screen(self.desk.env)
            last[0] = shot
            found = self.icons(shot)
            return found if len(found) == 2 else None
        try:
            return e2e.wait_for(what, check, timeout=timeout, step=0.5)
        except e2e.Failure:
            if last[0] is not None:
                last[0].save(os.path.join(self.work, "failed.ppm"))
                strip = [0, 0, last[0].width, 60]
                raise e2e.Failure("%s: the pictures are not on the screen whole (%d blended pixels in "
                                  "the top strip, %d in the bottom one)" %
                                  (what, blended(last[0], strip),
                                   blended(last[0], [0, last[0].height - 60, last[0].width, last[0].height])))
            raise

    def order(self, found):
        (lx, ly, ls), (tx, ty, ts) = found["img80_5"], found["imgBattery"]
        if abs(tx - lx) >= abs(ty - ly):
            return tx > lx
        return ty > ly

    def kelvo_popups(self):
        return [w for w in self.desk.windows() if '"kelvo"' in w[2] and w[3] > 60 and w[4] > 60
                and 0 <= w[5] < 2000 and self.desk.viewable(w[0])]

    def main(self):
        desk, host = self.desk, self.host
        power = os.path.join(self.work, "power_supply")
        e2e.write_battery(power, False, 84)
        desk.start_x()
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        desk.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                        XDG_DATA_HOME=os.path.join(home, "share"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                        XDG_RUNTIME_DIR=self.work)
        if host.setup:
            host.setup(home)
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus("dbus.log")
        desk.start_openbox()

        kelvo_env = dict(desk.env, **host.extra_env)
        if not host.shared_bus:
            kelvo_env["DBUS_SESSION_BUS_ADDRESS"] = self.bus("dbus-kelvo.log")
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(self.prefix + ["sh", "-c", script, "sh", power, os.path.abspath(self.opts.kelvo)],
                           "kelvo.log", env=kelvo_env, cwd=home)
        time.sleep(LATE)
        started = desk.spawn(host.command, "host.log")
        found = self.wait_icons("both icons once the host came %d s after kelvo" % LATE)
        time.sleep(1.5)  # kelvo may dock afresh once it has seen the order
        found = self.wait_icons("both icons, settled")
        self.row["icons"] = "yes"
        self.row["late host"] = "yes"
        self.note("Host started %d s after kelvo: both icons show (%s)." % (LATE, ", ".join(
            "%s %dx%d at %d,%d" % (n, s, s, x, y) for n, (x, y, s) in sorted(found.items()))))
        in_order = self.order(found)
        self.row["order"] = "level, time" if in_order else "time, level"
        if not in_order:
            raise e2e.Failure("the time icon reads before the level icon: %s" % found)
        sizes = {s for (_, _, s) in found.values()}
        self.row["crisp"] = "yes, %s" % "/".join("%d px" % s for s in sorted(sizes))
        self.note("Both pictures whole pixel for pixel (%s), level icon first." % self.row["crisp"])
        if self.opts.shots:
            shot = e2e.Screen(desk.env)
            top = min(y for (_, y, _) in found.values())
            y0 = max(0, top - 12)
            subprocess.run(["convert", "ppm:-", "-crop", "%dx%d+0+%d" % (shot.width, 48, y0), "+repage",
                            os.path.join(self.opts.shots, host.name.split()[0].strip(",") +
                                         ("-xembed" if "XEmbed)" in host.name else "") +
                                         ("-scale2" if "SCALE" in host.name else "") + ".png")],
                           input=shot.ppm, check=True)

        level, timeicon = found["img80_5"], found["imgBattery"]

        def centre(icon):
            return icon[0] + icon[2] // 2, icon[1] + icon[2] // 2

        # The tip: something shows near the time icon when the pointer
        # rests there, nothing near the level icon.
        def tip_after_rest(icon):
            desk.run("xdotool", "mousemove", "400", "300")
            time.sleep(0.7)
            before = e2e.Screen(desk.env)
            cx, cy = centre(icon)
            desk.run("xdotool", "mousemove", str(cx), str(cy))
            time.sleep(2.5)
            after = e2e.Screen(desk.env)
            changed = 0
            for y in range(0, after.height, 2):
                for x in range(0, after.width, 2):
                    on_icon = abs(y - cy) <= icon[2] and abs(x - cx) <= icon[2]
                    if not on_icon and before.at(x, y) != after.at(x, y):
                        changed += 1
            desk.run("xdotool", "mousemove", "400", "300")
            return changed > 20
        time_tip = tip_after_rest(timeicon)
        level_tip = tip_after_rest(level)
        self.row["tip"] = ("yes" if time_tip else "no") + (", level icon none" if not level_tip else
                                                            ", level icon too")
        self.note("Resting on the time icon shows a tip: %s; on the level icon: %s." %
                  ("yes" if time_tip else "no", "yes" if level_tip else "no"))

        # The menu, beside the icon with the pointer outside it.
        cx, cy = centre(timeicon)
        desk.run("xdotool", "mousemove", str(cx), str(cy), "click", "1")
        menu = e2e.wait_for("the menu", lambda: (self.kelvo_popups() or [None])[0], timeout=8)
        inside = menu[5] <= cx < menu[5] + menu[3] and menu[6] <= cy < menu[6] + menu[4]
        gap = max(menu[6] - (timeicon[1] + timeicon[2]), timeicon[1] - (menu[6] + menu[4]), 0)
        beside = not inside and gap <= 24 and menu[5] <= cx + 24 and cx - 24 <= menu[5] + menu[3]
        self.row["menu"] = "beside the icon" if beside else "%dx%d at %d,%d" % (menu[3], menu[4], menu[5], menu[6])
        self.note("A left press on the time icon opens the menu at %d,%d (%dx%d), %s." %
                  (menu[5], menu[6], menu[3], menu[4], "beside the icon, the pointer outside it" if beside
                   else "not beside the icon"))
        if not beside:
            raise e2e.Failure("the menu at %d,%d %dx%d is not beside the time icon at %s" %
                              (menu[5], menu[6], menu[3], menu[4], timeicon))
        desk.run("xdotool", "key", "Escape")
        e2e.wait_for("the menu to close", lambda: not self.kelvo_popups(), timeout=5)
        time.sleep(0.5)

        # The host restarts.
        started.terminate()
        e2e.ended(started, "the host after SIGTERM")
        time.sleep(1.0)
        started = desk.spawn(host.command, "host-2.log")
        found = self.wait_icons("both icons after the host restarted")
        time.sleep(1.5)
        found = self.wait_icons("both icons after the host restarted, settled")
        if not self.order(found):
            self.row["host restart"] = "yes, out of order"
            raise e2e.Failure("after the restart the time icon reads first: %s" % found)
        self.row["host restart"] = "yes, in order"
        self.note("The host restarted: both icons back, level icon first.")

        # Quit, the last of the six items.
        timeicon = found["imgBattery"]
        cx, cy = centre(timeicon)
        desk.run("xdotool", "mousemove", str(cx), str(cy), "click", "1")
        menu = e2e.wait_for("the menu for Quit", lambda: (self.kelvo_popups() or [None])[0], timeout=8)
        desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2), str(menu[6] + menu[4] * 11 // 12),
                 "click", "1")
        try:
            kelvo.wait(timeout=5)
        except subprocess.TimeoutExpired:
            raise e2e.Failure("kelvo still runs 5 s after Quit")
        e2e.wait_for("the icons to go", lambda: not self.icons(e2e.Screen(desk.env)), timeout=5)
        self.row["quit"] = "yes"
        self.note("Quit: kelvo ended (status %d) and both icons left the host." % kelvo.returncode)


def run_one(host, opts, prefix, results):
    work = tempfile.mkdtemp(prefix="kelvo-host-")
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
        if ok:
            shutil.rmtree(work, ignore_errors=True)
    results[host.name] = (ok, run)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--res", required=True)
    ap.add_argument("--report")
    ap.add_argument("--shots", help="a folder for a picture of each host")
    ap.add_argument("--host", action="append", help="run only the hosts whose name starts so")
    opts = ap.parse_args()

    base = ["Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import", "convert", "dbus-daemon", "unshare",
            "mount"]
    missing = [t for t in base if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace for the fake battery")
        return SKIP
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
    hosts = [h for h in HOSTS if not opts.host or any(h.name.startswith(p) for p in opts.host)]
    skipped = [h.name for h in hosts if any(not shutil.which(t) and not os.path.exists(
        "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/" + t) for t in h.tools)]
    hosts = [h for h in hosts if h.name not in skipped]
    if not hosts:
        print("SKIP: none of the hosts is installed")
        return SKIP
    e2e.become_subreaper()
    results = {}
    threads = [threading.Thread(target=run_one, args=(h, opts, prefix, results)) for h in hosts]
    started = time.monotonic()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    e2e.reap_descendants()
    took = time.monotonic() - started
    failed = [n for n, (ok, _) in results.items() if not ok]
    columns = ["icons", "order", "crisp", "tip", "menu", "late host", "host restart", "quit"]
    table = ["| host | kind | " + " | ".join(columns) + " |", "|" + "---|" * (len(columns) + 2)]
    for h in hosts:
        ok, run = results[h.name]
        table.append("| %s | %s | %s |" % (h.name, h.kind, " | ".join(run.row[c] for c in columns)))
    for h in hosts:
        ok, run = results[h.name]
        print("== %s: %s" % (h.name, "passed" if ok else "FAILED"))
        for line in run.lines:
            print("   " + line)
    print("\n".join(table))
    print("%d hosts in %.0f s%s" % (len(hosts), took, "; not installed: " + ", ".join(skipped) if skipped else ""))
    if opts.report:
        with open(opts.report, "w") as f:
            f.write("kelvo in each tray host (its own Xvfb, openbox, session bus; host started %d s after "
                    "kelvo):\n\n" % LATE)
            f.write("\n".join(table) + "\n\n")
            for h in hosts:
                ok, run = results[h.name]
                f.write("%s:\n\n" % h.name)
                f.writelines("- %s\n" % line for line in run.lines)
                f.write("\n")
    print("%d passed, %d failed" % (len(hosts) - len(failed), len(failed)))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
