#!/usr/bin/env python3
"""In the real GNOME Shell with its AppIndicator extension, which draws the
time icon's menu itself: a press on the icon with a message box up brings
the box to the front, and an item chosen in the shell's menu does nothing.

GNOME Shell 43 under Xvfb (as in host_matrix.py's gnome row), kelvo with a
fake battery. The About box is opened through the exported menu as the
shell sends a choice; another program's window is made active over it.
Then a real press on the time icon in the shell's panel: the shell opens
its menu (which holds the focus while it is open), and once it is closed
the box is in front, active. With the other window active
again, a real click on the last item of the shell's menu (終了): the box
comes back and kelvo runs on. Enter closes the box; 終了 then ends kelvo.

Exit 0 when all hold, 1 when one does not, 77 when a tool or GNOME Shell is
missing.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
import end_to_end as e2e  # noqa: E402
import host_matrix as hm  # noqa: E402

ABOUT = "Kelvoについて"
VERSION = "バージョン"
MENU_IFACE = "com.canonical.dbusmenu"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True, help="the tray program kelvo, kelvo-ui beside it")
    ap.add_argument("--res", required=True, help="the pictures' folder (res)")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    opts = ap.parse_args()

    host = next(h for h in hm.HOSTS if h.id == "gnome")
    tools = ["Xvfb", "xdotool", "xwininfo", "xprop", "xmessage", "dbus-daemon", "unshare", "mount"] + host.tools
    missing = [t for t in tools if not shutil.which(t)]
    try:
        import dbus
    except ImportError:
        missing.append("python3-dbus")
    if missing:
        print("SKIP: missing: " + " ".join(missing))
        return hm.SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here")
        return hm.SKIP
    e2e.become_subreaper()

    work = tempfile.mkdtemp(prefix="kelvo-box-gnome-e2e-")
    run = hm.Run(host, argparse.Namespace(res=opts.res, kelvo=opts.kelvo, shots=None, keep_logs=False), prefix,
                 work)
    desk = run.desk
    seen = []

    def note(text):
        print(text)
        seen.append(text)

    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        run.start_desktop()
        run.start_host("host.log")
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)], "kelvo.log",
                           env=dict(desk.env), cwd=run.home)
        found = run.settled("both icons in the shell's panel")
        t = found["imgBattery"]
        cx, cy = t[0] + t[2] // 2, t[1] + t[2] // 2

        # The time item and its menu on the bus, as the shell reads them.
        bus = dbus.bus.BusConnection(desk.env["DBUS_SESSION_BUS_ADDRESS"])
        time_item = None
        for name in bus.list_names():
            if not str(name).startswith(":"):
                continue
            try:
                obj = bus.get_object(name, "/StatusNotifierItem", introspect=False)
                if str(obj.Get("org.kde.StatusNotifierItem", "Id", dbus_interface=dbus.PROPERTIES_IFACE)) \
                        == "kelvo-time":
                    time_item = obj
                    menu_path = str(obj.Get("org.kde.StatusNotifierItem", "Menu",
                                            dbus_interface=dbus.PROPERTIES_IFACE))
                    menu = bus.get_object(name, menu_path, introspect=False)
                    break
            except dbus.DBusException:
                continue
        if time_item is None:
            raise e2e.Failure("no time item on the bus")
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_IFACE)
        ids = {str(child[1].get("label", "")): int(child[0]) for child in layout[2]}

        def states(window):
            return desk.run("xprop", "-id", window, "_NET_WM_STATE")

        def active():
            out = desk.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
            return int(out.rsplit(" ", 1)[-1], 16) if "# 0x" in out else 0

        def about():
            return next((w for w in desk.windows() if w[1] == ABOUT and desk.viewable(w[0])), None)

        def in_front(window):
            return (desk.viewable(window) and "_NET_WM_STATE_HIDDEN" not in states(window)
                    and active() == int(window, 16))

        menu.Event(ids[VERSION], "clicked", dbus.String("", variant_level=1), dbus.UInt32(0),
                   dbus_interface=MENU_IFACE, ignore_reply=True)
        box = e2e.wait_for("the About box", about, timeout=10)[0]
        e2e.wait_for("the About box to be active", lambda: in_front(box), timeout=10)
        note("%s chosen (as the shell sends it) opens the About box (%s), active." % (VERSION, box))

        desk.spawn(["xmessage", "-name", "other", "-center", "another program's window, over the box"],
                   "xmessage.log")
        other = e2e.wait_for("the other window", lambda: next(
            (w[0] for w in desk.windows() if '"other"' in w[2] and desk.viewable(w[0])), None), timeout=10)

        def cover():
            desk.run("xdotool", "windowactivate", other)
            e2e.wait_for("the other window to take the focus", lambda: active() == int(other, 16), timeout=10)

        def shell_menu():
            """A real press on the time icon; the box the shell's menu
            covers (what changed off the bar and off the windows, whose
            frames change as the shell takes the focus)."""
            desk.run("xdotool", "mousemove", str(cx), str(cy))
            time.sleep(0.5)
            margin = 40
            windows = [(w[5] - margin, w[6] - margin, w[5] + w[3] + margin, w[6] + w[4] + margin)
                       for w in desk.windows() if w[0] in (box, other) and desk.viewable(w[0])]
            before = e2e.Screen(desk.env)
            desk.run("xdotool", "click", "1")
            time.sleep(1.5)
            after = e2e.Screen(desk.env)
            xs, ys = [], []
            for y in range(t[1] + t[2] + 6, after.height, 2):
                for x in range(0, after.width, 2):
                    if any(x0 <= x < x1 and y0 <= y < y1 for (x0, y0, x1, y1) in windows):
                        continue
                    if before.at(x, y) != after.at(x, y):
                        xs.append(x)
                        ys.append(y)
            return (min(xs), min(ys), max(xs), max(ys)) if len(xs) > 50 else None

        cover()
        if not shell_menu():
            raise e2e.Failure("the shell's menu did not open at the press")
        # The shell's menu holds the focus while it is open; closed, the
        # box has it.
        desk.run("xdotool", "key", "Escape")
        e2e.wait_for("a press on the icon to bring the box back", lambda: in_front(box), timeout=10)
        note("Behind another program's active window, a real press on the time icon opens the shell's menu, and "
             "as it closes (Esc) the box is in front, active.")

        cover()
        place = shell_menu()
        if not place:
            raise e2e.Failure("the shell's menu did not open at the press")
        x0, y0, x1, y1 = place
        # The last item, 終了, above the menu's bottom margin.
        desk.run("xdotool", "mousemove", str((x0 + x1) // 2), str(y1 - 30), "click", "1")
        e2e.wait_for("終了 in the shell's menu to bring the box back", lambda: in_front(box), timeout=10)
        time.sleep(1.5)
        if kelvo.poll() is not None:
            raise e2e.Failure("kelvo ended on 終了 with the box up")
        if not about():
            raise e2e.Failure("the About box went on 終了")
        note("With the box covered, a real click on 終了 in the shell's menu brings the box back, active; "
             "kelvo runs on.")

        desk.run("xdotool", "windowactivate", box)
        desk.run("xdotool", "key", "--clearmodifiers", "Return")
        e2e.wait_for("Enter to close the About box", lambda: not about(), timeout=10)
        # The menu opens where it opened before (where the box was, the
        # screen changes too now).
        if not shell_menu():
            raise e2e.Failure("the shell's menu did not open after the box")
        desk.run("xdotool", "mousemove", str((x0 + x1) // 2), str(y1 - 30), "click", "1")
        e2e.ended(kelvo, "kelvo after 終了", timeout=30)
        note("Enter closes the box; then 終了 in the shell's menu ends kelvo.")
        ok = True
    except (e2e.Failure, OSError, subprocess.TimeoutExpired, dbus.DBusException) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "A message box up in GNOME Shell 43 + AppIndicator (Xvfb):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
