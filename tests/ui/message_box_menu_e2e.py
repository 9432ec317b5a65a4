#!/usr/bin/env python3
"""The exported menu with a message box up: the box comes to the front and
no item acts.

The real kelvo under Xvfb with openbox and a private session bus, its
StatusNotifierItem host a stand-in watcher (this script with --watcher)
whose process is named gnome-shell, so the time item exports its menu
(com.canonical.dbusmenu) for the host to draw, as it does for GNOME Shell's
AppIndicator extension. The menu is driven over the bus as such a host
drives it: バージョン chosen opens the About box in kelvo-ui. With another
program's window active over it, the host opening the menu (AboutToShow
and the "opened" event on the root) brings the box back to the front,
active, and so does its closing the menu (the "closed" event). With the other window active again, choosing 条件設定 or 終了 in
the host's menu only brings the box back: no settings window opens and
kelvo runs on. Enter closes the box; then 条件設定 opens the settings
window, and 終了 ends kelvo.

Exit 0 when all hold, 1 when one does not, 77 when a tool is missing.
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

import resident_desktop as rd
from resident_desktop import e2e

HERE = os.path.dirname(os.path.abspath(__file__))
ABOUT = "Kelvoについて"
# What the host's menu lists, by its labels.
CONFIG, VERSION, QUIT = "条件設定", "バージョン", "終了"
MENU_IFACE = "com.canonical.dbusmenu"


def run_watcher():
    """The stand-in watcher, its process named as GNOME Shell's."""
    PR_SET_NAME = 15
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_NAME, b"gnome-shell", 0, 0, 0)
    sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
    import sni_end_to_end
    sni_end_to_end.run_watcher()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", help="the tray program kelvo, kelvo-ui beside it")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    ap.add_argument("--watcher", action="store_true")
    opts = ap.parse_args()
    if opts.watcher:
        run_watcher()
        return 0
    if not opts.kelvo:
        ap.error("--kelvo is needed")

    try:
        import dbus
    except ImportError:
        print("SKIP: no python3-dbus")
        return rd.SKIP
    prefix = rd.namespace_or_skip(["xmessage", "dbus-daemon"])
    if prefix is None:
        return rd.SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-box-menu-e2e-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, True, 84)
        e2e.become_subreaper()
        desk.start_x()
        desk.start_openbox()

        r, w = os.pipe()
        desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log", pass_fds=(w,))
        os.close(w)
        address = e2e.first_line(r, "the session bus's address")
        if not address:
            raise e2e.Failure("dbus-daemon gave no address")
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = address

        watcher = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--watcher"], env=desk.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, preexec_fn=e2e.die_with_parent)
        desk.procs.append(watcher)
        watcher.lines = e2e.Lines(watcher.stdout)
        if watcher.lines.next("the stand-in watcher").strip() != "ready":
            raise e2e.Failure("the stand-in watcher did not start")

        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        items = []
        deadline = time.monotonic() + 30
        while len(items) < 2:
            line = watcher.lines.next("the items' registrations", deadline=deadline)
            if not line:
                raise e2e.Failure("the watcher ended before both items registered: %s" % items)
            if line.startswith("item "):
                items.append(tuple(line.split()[1:3]))

        bus = dbus.bus.BusConnection(address)

        def prop(item, name):
            return bus.get_object(item[0], item[1]).Get("org.kde.StatusNotifierItem", name,
                                                         dbus_interface=dbus.PROPERTIES_IFACE)

        time_item = next((i for i in items if str(prop(i, "Id")) == "kelvo-time"), None)
        if time_item is None:
            raise e2e.Failure("no time item among %s" % items)
        menu = bus.get_object(time_item[0], str(prop(time_item, "Menu")))
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU_IFACE)
        ids = {str(child[1].get("label", "")): int(child[0]) for child in layout[2]}
        if not all(label in ids for label in (CONFIG, VERSION, QUIT)):
            raise e2e.Failure("the exported menu lists %s" % sorted(ids))
        note("Under a host named gnome-shell the time item exports its menu (%s)." % ", ".join(sorted(ids)))

        def event(item_id, name):
            # As a host sends it: the reply is not waited for.
            menu.Event(item_id, name, dbus.String("", variant_level=1), dbus.UInt32(0), dbus_interface=MENU_IFACE,
                       ignore_reply=True)

        def host_opens_menu():
            menu.AboutToShow(0, dbus_interface=MENU_IFACE)
            event(0, "opened")

        def states(window):
            return desk.run("xprop", "-id", window, "_NET_WM_STATE")

        def active():
            out = desk.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
            return int(out.rsplit(" ", 1)[-1], 16) if "# 0x" in out else 0

        def in_front(window):
            return (desk.viewable(window) and "_NET_WM_STATE_HIDDEN" not in states(window)
                    and active() == int(window, 16))

        def about():
            return next((w for w in desk.windows() if w[1] == ABOUT and desk.viewable(w[0])), None)

        def kelvo_windows():
            # kelvo-ui's windows big enough to be a form (tips and the
            # hidden leader aside).
            return {w[0] for w in desk.windows() if '"kelvo"' in w[2] and w[3] > 60 and w[4] > 60
                    and desk.viewable(w[0])}

        known = kelvo_windows()
        event(ids[VERSION], "clicked")
        box = e2e.wait_for("the About box", about, timeout=10)[0]
        e2e.wait_for("the About box to be active", lambda: in_front(box), timeout=5)
        note("%s chosen in the host's menu opens the About box (%s), active." % (VERSION, box))

        place = next(w for w in desk.windows() if w[0] == box)
        desk.spawn(["xmessage", "-name", "other", "-geometry", "+%d+%d" % (place[5] - 20, place[6] - 20),
                    "another program's window, over the box"], "xmessage.log")
        other = e2e.wait_for("the other window", lambda: next(
            (w[0] for w in desk.windows() if '"other"' in w[2] and desk.viewable(w[0])), None), timeout=5)

        def cover():
            desk.run("xdotool", "windowactivate", other)
            e2e.wait_for("the other window to take the focus", lambda: active() == int(other, 16), timeout=5)

        cover()
        host_opens_menu()
        e2e.wait_for("the host opening the menu to bring the box back", lambda: in_front(box), timeout=5)
        note("Behind another program's active window, the host opening the menu (AboutToShow, \"opened\") "
             "brings the box to the front, active.")
        # GNOME Shell's menu holds the focus while it is open and hands it
        # back as it closes, to the window that had it.
        cover()
        event(0, "closed")
        e2e.wait_for("the host closing the menu to bring the box back", lambda: in_front(box), timeout=5)
        note("So does the host closing it (\"closed\").")

        for label in (CONFIG, QUIT):
            cover()
            event(ids[label], "clicked")
            e2e.wait_for("%s chosen to bring the box back" % label, lambda: in_front(box), timeout=5)
            time.sleep(1.0)
            if kelvo.poll() is not None:
                raise e2e.Failure("kelvo ended on %s with the box up" % label)
            extra = kelvo_windows() - known - {box}
            if extra:
                raise e2e.Failure("%s opened %s with the box up" % (label, sorted(extra)))
            if not about():
                raise e2e.Failure("the About box went on %s" % label)
        note("With the box covered, %s and %s chosen in the host's menu bring it back, active, and do nothing "
             "else: no window opens, kelvo runs on." % (CONFIG, QUIT))

        desk.run("xdotool", "key", "--clearmodifiers", "Return")
        e2e.wait_for("Enter to close the About box", lambda: not about(), timeout=5)
        known = kelvo_windows()
        event(ids[CONFIG], "clicked")
        e2e.wait_for("the settings window after the box", lambda: kelvo_windows() - known, timeout=10)
        event(ids[QUIT], "clicked")
        try:
            kelvo.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise e2e.Failure("終了 did not end kelvo once the box was closed")
        note("Enter closes the box; then %s opens the settings window and %s ends kelvo." % (CONFIG, QUIT))
        ok = True
    except (e2e.Failure, OSError, dbus.DBusException) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "The exported menu with a message box up (Xvfb, openbox, a host named gnome-shell):",
                            seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
