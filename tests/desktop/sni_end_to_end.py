#!/usr/bin/env python3
"""The real kelvo with a StatusNotifierItem host instead of an XEmbed tray.

A private D-Bus session bus, a stand-in org.kde.StatusNotifierWatcher (this
script run with --watcher), Xvfb for the menu, and the fake battery folder
bind-mounted over /sys/class/power_supply in a private mount namespace.
Checks that both icons register as items, that their pixmaps are the pictures
scaled crisply at every size offered, that Activate on the time item opens
the menu and on the level item does nothing, and that Quit takes both items
away and ends the process.

Exit 0 on success, 1 on a failure, 77 (skipped) when a tool is missing.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402  (shared helpers)

SKIP = 77

INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>"""


def run_watcher():
    """A minimal StatusNotifierWatcher that reports each item it is given."""
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    iface = "org.kde.StatusNotifierWatcher"

    class Watcher(dbus.service.Object):
        def __init__(self):
            self.items = []
            name = dbus.service.BusName(iface, bus)
            super().__init__(name, "/StatusNotifierWatcher")

        @dbus.service.method(iface, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            path = "/StatusNotifierItem"
            if service.startswith("/"):
                path, service = service, sender
            self.items.append(service + path)
            print("item %s %s" % (service, path), flush=True)
            self.StatusNotifierItemRegistered(service + path)

        @dbus.service.method(iface, in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(iface, signature="s")
        def StatusNotifierItemRegistered(self, item):
            pass

        # Qt reads the properties through an introspected interface, so
        # they must be declared here.
        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
        def Introspect(self):
            return INTROSPECTION

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, prop):
            return self.GetAll(interface)[prop]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {"IsStatusNotifierHostRegistered": dbus.Boolean(True),
                    "ProtocolVersion": dbus.Int32(0),
                    "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}

    Watcher()
    print("ready", flush=True)
    GLib.MainLoop().run()


def gdbus(env, dest, path, method, *args):
    out = subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path,
                          "--method", method, *args], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=10)
    if out.returncode != 0:
        raise e2e.Failure("%s on %s: %s" % (method, dest, out.stderr.strip()))
    return out.stdout


def item_property(env, service, path, name):
    return gdbus(env, service, path, "org.freedesktop.DBus.Properties.Get",
                 "org.kde.StatusNotifierItem", name)


def parse_pixmaps(text):
    """[(w, h, bytes)] from gdbus's printing of an a(iiay)."""
    found = []
    for m in re.finditer(r"\((\d+), (\d+), (?:\[([^\]]*)\]|b'([^']*)')\)", text):
        w, h = int(m.group(1)), int(m.group(2))
        if m.group(3) is not None:
            data = bytes(int(v, 16) for v in re.findall(r"0x([0-9a-f]{2})", m.group(3)))
        else:
            data = m.group(4).encode("latin-1").decode("unicode_escape").encode("latin-1")
        found.append((w, h, data))
    return found


def check_pixmap(w, h, data, art, name):
    """None when the ARGB (network order) pixmap is the art scaled crisply."""
    if len(data) != w * h * 4:
        return "%s %dx%d: %d bytes" % (name, w, h, len(data))
    scale = max(1, min(w, h) // e2e.PICTURE)
    ox, oy = (w - e2e.PICTURE * scale) // 2, (h - e2e.PICTURE * scale) // 2
    for y in range(h):
        for x in range(w):
            a, r, g, b = data[(y * w + x) * 4:(y * w + x) * 4 + 4]
            ax, ay = (x - ox) // scale, (y - oy) // scale
            want = art[ay][ax] if 0 <= x - ox and 0 <= y - oy and ax < 16 and ay < 16 else None
            got = (r, g, b) if a == 255 else None if a == 0 else ("alpha", a)
            if got != want:
                return "%s %dx%d: pixel (%d,%d) is %s, wants %s" % (name, w, h, x, y, got, want)
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo")
    ap.add_argument("--res")
    ap.add_argument("--report")
    ap.add_argument("--watcher", action="store_true")
    opts = ap.parse_args()
    if opts.watcher:
        run_watcher()
        return 0

    tools = ["Xvfb", "xdotool", "xwininfo", "dbus-daemon", "dbus-send", "gdbus", "unshare", "mount"]
    missing = [t for t in tools if not shutil.which(t)]
    try:
        import dbus  # noqa: F401
        from gi.repository import GLib  # noqa: F401
    except ImportError:
        missing.append("python3-dbus/python3-gi")
    if missing:
        print("SKIP: missing: " + " ".join(missing))
        return SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here (neither 'unshare -m' as root nor "
              "'unshare -rm' works)")
        return SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    work = tempfile.mkdtemp(prefix="kelvo-sni-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        desk.start_x()

        def start_bus(log):
            r, w = os.pipe()
            daemon = desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], log,
                                pass_fds=(w,))
            os.close(w)
            address = e2e.first_line(r, "the session bus's address")
            if not address:
                raise e2e.Failure("dbus-daemon gave no address")
            desk.env["DBUS_SESSION_BUS_ADDRESS"] = address
            return daemon

        start_bus("dbus.log")

        def start_watcher():
            w = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--watcher"],
                                 env=desk.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 preexec_fn=e2e.die_with_parent)
            desk.procs.append(w)
            w.lines = e2e.Lines(w.stdout)
            if w.lines.next("the stand-in watcher").strip() != "ready":
                raise e2e.Failure("the stand-in watcher did not start")
            return w

        def registrations(w, count=2, timeout=30):
            # A bound for a start that never comes, generous for a loaded machine.
            found = []
            deadline = time.monotonic() + timeout
            try:
                while len(found) < count:
                    line = w.lines.next("items", deadline=deadline)
                    if not line:
                        break
                    if line.startswith("item "):
                        found.append(tuple(line.split()[1:3]))
            except e2e.Failure:
                pass
            return found

        def names(found):
            def text(i, prop):
                m = re.search(r"'([^']*)'", item_property(desk.env, i[0], i[1], prop))
                return m.group(1) if m else ""
            return [(text(i, "Id"), text(i, "Title")) for i in found]

        watcher = start_watcher()

        home = os.path.join(work, "home")
        os.makedirs(home)
        kelvo_env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                         XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=kelvo_env, cwd=home)

        items = registrations(watcher)
        if len(items) < 2 or len(set(items)) != 2:
            raise e2e.Failure("kelvo registered %s as status notifier items, not two items" % items)
        ids = names(items)
        # Each its own Id; the time item names itself, the level item has no
        # Title, which hosts would show as its tip.
        if len({i for i, _ in ids}) != 2 or not ids[1][1] or ids[0][1]:
            raise e2e.Failure("Ids and Titles: %s" % ids)
        if "level" not in ids[0][0] or "time" not in ids[1][0]:
            raise e2e.Failure("registered out of reading order (level icon first): %s" % ids)
        note("Both icons registered as StatusNotifierItems, level icon first, each with its own Id: "
             "%s." % "; ".join("%s (Title %r)" % n for n in ids))

        # The host restarts while the bus stays: both items again, in order.
        for restart in (1, 2, 3):
            watcher.terminate()
            e2e.ended(watcher, "the stand-in watcher after SIGTERM")
            watcher = start_watcher()
            again = registrations(watcher)
            if again != items:
                raise e2e.Failure("after watcher restart %d the items registered were %s, not %s"
                                  % (restart, again, items))
        note("The watcher restarted three times: each time both items registered again, level first.")

        # The time item carries the tip; the level item has none.
        def tip_of(item):
            return item_property(desk.env, item[0], item[1], "ToolTip")

        def pixmaps_of(item):
            return parse_pixmaps(item_property(desk.env, item[0], item[1], "IconPixmap"))

        def expect(what, level_name, time_name):
            last = [""]

            def check():
                tips = [tip_of(i) for i in items]
                with_tip = [i for i, t in zip(items, tips) if re.search(r"'[^']+', '[^']+'\)", t)
                            or "%" in t]
                if len(with_tip) != 1:
                    last[0] = "expected one item with a tip: %s" % tips
                    return None
                time_item = with_tip[0]
                level_item = items[1] if time_item == items[0] else items[0]
                for item, name in ((level_item, level_name), (time_item, time_name)):
                    maps = pixmaps_of(item)
                    if not maps:
                        last[0] = "no pixmaps for " + name
                        return None
                    art = e2e.read_ico(os.path.join(opts.res, name + ".ico"))
                    for (w, h, data) in maps:
                        problem = check_pixmap(w, h, data, art, name)
                        if problem:
                            last[0] = problem
                            return None
                    sizes = sorted({m[0] for m in maps})
                    if [sz for sz in sizes if sz % e2e.PICTURE] or sizes != [16, 32, 48, 64]:
                        last[0] = "%s offered at sizes %s, not whole multiples of 16 up to 64" % (
                            name, sizes)
                        return None
                last[0] = ""
                return time_item, level_item, sizes
            try:
                result = e2e.wait_for(what, check, timeout=8, step=0.3)
            except e2e.Failure:
                raise e2e.Failure("%s: %s" % (what, last[0]))
            note("%s: level item shows %s and time item %s, crisp at sizes %s." %
                 (what, level_name, time_name, ", ".join(map(str, result[2]))))
            return result[0], result[1]

        time_item, level_item = expect("84 % on battery, no estimate yet", "img80_5", "imgBattery")
        e2e.write_battery(power, True, 84)
        expect("AC plugged in at 84 %", "img80_5", "imgACLine")

        def kelvo_popups():
            # Menu-sized: on its way to the screen the menu has been seen
            # mapped at 640x480 at 0,0 and the hidden main form (489x369)
            # where it stood before it moves off the screen.
            return [w for w in desk.windows() if '"kelvo"' in w[2] and 60 < w[3] <= 400 and 60 < w[4] <= 400
                    and w[5] < 800 and desk.viewable(w[0])]

        desk.run("xdotool", "mousemove", "400", "100")
        def activate(item):
            # As a host does it: a call that does not wait for the reply.
            subprocess.run(["dbus-send", "--session", "--type=method_call", "--dest=" + item[0],
                            item[1], "org.kde.StatusNotifierItem.Activate", "int32:400", "int32:100"],
                           env=desk.env, check=True, timeout=10)

        activate(level_item)
        time.sleep(1.0)
        if kelvo_popups():
            raise e2e.Failure("Activate on the level item opened a window")
        note("Activate on the level item: nothing opens.")

        activate(time_item)
        menu = e2e.wait_for("the menu", lambda: (kelvo_popups() or [None])[0], timeout=20)
        note("Activate on the time item opens the menu (%dx%d at %d,%d)." %
             (menu[3], menu[4], menu[5], menu[6]))
        quit_y = menu[6] + menu[4] * 11 // 12
        desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2), str(quit_y), "click", "1")
        e2e.ended(kelvo, "kelvo after Quit", timeout=60)
        def items_left():
            names = set(re.findall(r"'([^']*)'", gdbus(
                desk.env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.ListNames")))
            return [i for i in items if i[0] in names]
        try:
            e2e.wait_for("the items to leave the bus", lambda: not items_left(), timeout=3)
        except e2e.Failure:
            raise e2e.Failure("items still on the bus after Quit: %s" % items_left())
        note("Quit: kelvo ended with exit status %d; both items left the bus." % kelvo.returncode)

        # The session bus dies under the host: an XEmbed tray that comes
        # then gets both icons.
        bus = start_bus("dbus-2.log")
        watcher = start_watcher()
        kelvo_env["DBUS_SESSION_BUS_ADDRESS"] = desk.env["DBUS_SESSION_BUS_ADDRESS"]
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo-2.log", env=kelvo_env, cwd=home)
        if len(registrations(watcher)) < 2:
            raise e2e.Failure("the second kelvo did not register its items")
        bus.kill()
        e2e.ended(bus, "dbus-daemon after SIGKILL")
        watcher.kill()
        time.sleep(1.0)
        if shutil.which("trayer"):
            desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                        "--height", "22", "--SetDockType", "true", "--transparent", "false"], "trayer.log")

            def docked():
                icons = [w for w in desk.windows() if '"kelvo"' in w[2] and w[3] <= 64 and w[6] < 30
                         and desk.viewable(w[0])]
                return icons if len(icons) == 2 else None
            e2e.wait_for("both icons in the XEmbed tray after the bus died", docked, timeout=10)
            note("The session bus died under the host: both icons docked in trayer, which came then.")
        kelvo.terminate()
        kelvo.wait(timeout=5)
        ok = True
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "StatusNotifierItem run of kelvo (private session bus, stand-in watcher):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
