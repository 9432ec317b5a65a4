#!/usr/bin/env python3
"""The toolkit-free StatusNotifierItem tray (kelvo-sni-tray-probe) on a real
dbus-daemon with a stand-in watcher (this script run with --watcher).

Checks: both items register in reading order, level first, each with its
own name, Id and Title; their pixmaps are the pictures at whole multiples;
the tip; a primary press on the time item is handed on with the host's
program name; the exported menu is kMenuEntries (read from the header) with
the check mark that follows the state as the host opens it, and a chosen
item is handed on; the watcher restarts three times and both items come
back in order each time; a watcher that holds its name and never answers
is reported as no host, and one that was stopped (a hung panel) and goes on
again brings the items back; the bus dies and comes back at the same
address; quit takes the items away.

Exit 0 on success, 1 on a failure, 77 (skipped) when a tool is missing.
"""

import argparse
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Failure(Exception):
    pass


def run_watcher(hung, no_host):
    """A StatusNotifierWatcher that prints each item it is given; with
    `hung`, one that takes the name and never answers anything; with
    `no_host`, one whose host registers only on SIGUSR1."""
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        def __init__(self):
            self.items = []
            self.held = []  # the replies a hung watcher never sends
            self.host = not no_host
            name = dbus.service.BusName(WATCHER, bus)
            super().__init__(name, "/StatusNotifierWatcher")

        @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender",
                             async_callbacks=("ok", "err"))
        def RegisterStatusNotifierItem(self, service, sender=None, ok=None, err=None):
            if hung:
                self.held.append(ok)
                return
            path = "/StatusNotifierItem"
            if service.startswith("/"):
                path, service = service, sender
            self.items.append(service + path)
            print("item %s %s" % (service, path), flush=True)
            ok()

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v",
                             async_callbacks=("ok", "err"))
        def Get(self, interface, prop, ok=None, err=None):
            if hung:
                self.held.append(ok)
                return
            ok({"IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
                "ProtocolVersion": dbus.Int32(0),
                "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s")}[prop])

        @dbus.service.signal(WATCHER, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        def host_comes(self):
            self.host = True
            self.StatusNotifierHostRegistered()
            print("host registered", flush=True)
            return True

    watcher = Watcher()
    import signal as signals
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signals.SIGUSR1, watcher.host_comes)
    print("ready", flush=True)
    GLib.MainLoop().run()


def captions(header):
    """kMenuEntries' names and captions, in menu order, from the header."""
    text = open(header, encoding="utf-8").read()
    body = text[text.index("kMenuEntries"):]
    body = body[:body.index(";")]
    return re.findall(r'\{MenuItem::\w+, "(\w+)", "([^"]*)"\}', body)


class Lines:
    """A child's standard output, line by line, with waits."""

    def __init__(self, proc, name):
        self.proc, self.name, self.lines, self.seen = proc, name, queue.Queue(), []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def drain(self):
        """The lines that came so far and were not read."""
        lines = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return lines
            if line is None:
                return lines
            self.seen.append(line)
            lines.append(line)

    def expect(self, pattern, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                line = ""
            if line is None:
                raise Failure("%s ended waiting for %r (saw %r)" % (self.name, pattern, self.seen[-8:]))
            if line:
                self.seen.append(line)
                m = re.fullmatch(pattern, line)
                if m:
                    return m
            if time.monotonic() > deadline:
                raise Failure("%s: no %r in %ss (saw %r)" % (self.name, pattern, timeout, self.seen[-8:]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--watcher", action="store_true")
    parser.add_argument("--hung", action="store_true")
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--probe")
    parser.add_argument("--header")
    args = parser.parse_args()
    if args.watcher:
        run_watcher(args.hung, args.no_host)
        return 0
    try:
        import dbus  # noqa: F401
        from gi.repository import GLib  # noqa: F401
    except ImportError:
        print("skipped: python3-dbus and python3-gi are needed", file=sys.stderr)
        return SKIP
    if not shutil.which("dbus-daemon"):
        print("skipped: dbus-daemon is needed", file=sys.stderr)
        return SKIP
    import dbus
    entries = captions(args.header)
    if len(entries) != 6:
        raise Failure("menu entries not read from %s: %r" % (args.header, entries))

    work = tempfile.mkdtemp(prefix="kelvo-sni-")
    address = "unix:path=%s/bus" % work
    procs = []

    def start(argv, **kw):
        p = subprocess.Popen(argv, env=env, stdin=kw.get("stdin", subprocess.DEVNULL),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE if kw.get("quiet") else None,
                             text=True)
        procs.append(p)
        return p

    def stop(p, sig=signal.SIGTERM):
        if p.poll() is None:
            os.kill(p.pid, signal.SIGCONT)
            p.send_signal(sig)
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
    env.pop("DISPLAY", None)

    def start_bus():
        p = start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address,
                   "--print-address=1"], quiet=True)
        p.stdout.readline()
        return p

    def start_watcher(hung=False, no_host=False):
        argv = [sys.executable, os.path.abspath(__file__), "--watcher"] + (["--hung"] if hung else []) + \
            (["--no-host"] if no_host else [])
        w = start(argv)
        lines = Lines(w, "watcher")
        lines.expect("ready")
        return w, lines

    def items_of(lines, probe_pid):
        got = [lines.expect(r"item (\S+) (\S+)") for _ in range(2)]
        names = [m.group(1) for m in got]
        want = ["%s-%d-%d" % (ITEM, probe_pid, i) for i in (1, 2)]
        if names != want:
            raise Failure("registered %r, not %r in reading order" % (names, want))
        return names

    results = []
    try:
        bus_proc = start_bus()
        client = dbus.bus.BusConnection(address)

        def prop(name, iface, path, key):
            return client.call_blocking(name, path, dbus.PROPERTIES_IFACE, "Get", "ss", (iface, key), timeout=10)

        watcher, wlines = start_watcher()
        probe = start([args.probe], stdin=subprocess.PIPE)
        plines = Lines(probe, "probe")

        def say(line):
            probe.stdin.write(line + "\n")
            probe.stdin.flush()

        plines.expect("ready")
        plines.expect("host 1")
        level, time_item = items_of(wlines, probe.pid)
        results.append("both items registered, level first")

        # What each item says.
        if prop(level, ITEM, "/StatusNotifierItem", "Id") != "kelvo-level" or \
                prop(time_item, ITEM, "/StatusNotifierItem", "Id") != "kelvo-time":
            raise Failure("the items' Ids")
        if prop(level, ITEM, "/StatusNotifierItem", "Title") != "" or \
                prop(time_item, ITEM, "/StatusNotifierItem", "Title") != "Kelvo 残り時間":
            raise Failure("the items' Titles")
        say("picture 1 img80_2")
        say("tip 2 残り 2:05 (85%)")
        deadline = time.monotonic() + 10
        while prop(time_item, ITEM, "/StatusNotifierItem", "ToolTip")[2] != "残り 2:05 (85%)":
            if time.monotonic() > deadline:
                raise Failure("the tip did not reach the time item")
            time.sleep(0.1)
        art = subprocess.run(["convert", os.path.join(os.path.dirname(args.header), "..", "res", "img80_2.ico"),
                              "-depth", "8", "rgba:-"], stdout=subprocess.PIPE, check=True).stdout
        pixmaps = prop(level, ITEM, "/StatusNotifierItem", "IconPixmap")
        sizes = [(int(w), int(h)) for w, h, _ in pixmaps]
        if sizes != [(16, 16), (32, 32), (48, 48), (64, 64)]:
            raise Failure("pixmap sizes %r" % sizes)
        for w, h, data in pixmaps:
            scale = int(w) // 16
            data = bytes(data)
            for y in range(int(h)):
                for x in range(int(w)):
                    r, g, b, a = art[((y // scale) * 16 + x // scale) * 4:][:4]
                    want = bytes((a, r, g, b)) if a else bytes(4)
                    if data[(y * int(w) + x) * 4:][:4] != want:
                        raise Failure("pixmap %d: pixel %d,%d" % (w, x, y))
        results.append("Ids, Title, tip and the pixmaps at 16, 32, 48 and 64, each a whole multiple")

        # A press on the time item, handed on with the host's name.
        client.call_blocking(time_item, "/StatusNotifierItem", ITEM, "Activate", "ii", (640, 12), timeout=10)
        plines.expect(r"press 2 primary 640 12 python3")
        results.append("Activate handed on with the host's program")

        # The menu the host draws.
        say("export 2 1")
        deadline = time.monotonic() + 10
        while str(prop(time_item, ITEM, "/StatusNotifierItem", "Menu")) != "/MenuBar":
            if time.monotonic() > deadline:
                raise Failure("no exported menu")
            time.sleep(0.1)
        if not prop(time_item, ITEM, "/StatusNotifierItem", "ItemIsMenu"):
            raise Failure("ItemIsMenu is false with the menu exported")
        for logging, checked in ((1, "mnuStart"), (0, "mnuEnd")):
            say("logging %d" % logging)
            plines.expect("logging %d" % logging)
            client.call_blocking(time_item, "/MenuBar", MENU, "AboutToShow", "i", (0,), timeout=10)
            plines.expect("opening")
            _, layout = client.call_blocking(time_item, "/MenuBar", MENU, "GetLayout", "iias", (0, -1, []),
                                             timeout=10)
            children = [c for c in layout[2]]
            labels = [str(c[1].get("label", "")) for c in children]
            if labels != [cap for _, cap in entries]:
                raise Failure("menu labels %r" % labels)
            marks = [name for (name, _), c in zip(entries, children) if int(c[1].get("toggle-state", 0)) == 1]
            if marks != [checked]:
                raise Failure("check marks %r with logging %d" % (marks, logging))
        about = [c for (name, _), c in zip(entries, children) if name == "mnuAbout"][0]
        client.call_blocking(time_item, "/MenuBar", MENU, "Event", "isvu",
                             (int(about[0]), "clicked", dbus.Int32(0, variant_level=1), 0), timeout=10)
        plines.expect("menu mnuAbout")
        # With the host drawing the menu, a primary press is not a second menu.
        client.call_blocking(time_item, "/StatusNotifierItem", ITEM, "Activate", "ii", (1, 1), timeout=10)
        say("export 2 0")
        plines.expect("export 2 0")
        client.call_blocking(time_item, "/StatusNotifierItem", ITEM, "Activate", "ii", (2, 2), timeout=10)
        press = plines.expect(r"press .*").group(0)
        if press != "press 2 primary 2 2 python3":
            raise Failure("presses with the menu exported and after: %s" % press)
        results.append("menu: the entries, the check mark as it opens, a choice, no press while exported")

        # The watcher restarts.
        for n in range(3):
            stop(watcher)
            plines.expect("host 0")
            watcher, wlines = start_watcher()
            plines.expect("host 1")
            items_of(wlines, probe.pid)
        results.append("three watcher restarts: both items back each time, in order")

        def first_host(lines):
            return lines.expect(r"host (\d)", timeout=60).group(1)

        def second_probe():
            p = start([args.probe], stdin=subprocess.PIPE)
            lines = Lines(p, "second probe")
            lines.expect("ready")
            return p, lines

        def quit_probe(p):
            p.stdin.write("quit\n")
            p.stdin.flush()
            p.wait(timeout=10)

        def items_of_second(lines, pid):
            got = []
            while len(got) < 2:
                m = lines.expect(r"item (\S+) (\S+)", timeout=60)
                if m.group(1).startswith("%s-%d-" % (ITEM, pid)):
                    got.append(m.group(1))
            if got != ["%s-%d-%d" % (ITEM, pid, i) for i in (1, 2)]:
                raise Failure("registered %r" % got)

        # A watcher that holds its name and never answers: no host, then the
        # items come once a watcher that answers takes its place.
        stop(watcher)
        plines.expect("host 0")
        hung, _ = start_watcher(hung=True)
        other, olines = second_probe()
        if first_host(olines) != "0":
            raise Failure("a watcher that never answers was taken for a host")
        stop(hung)
        watcher, wlines = start_watcher()
        if first_host(olines) != "1":
            raise Failure("no host once the watcher answered")
        items_of_second(wlines, other.pid)
        plines.expect("host 1")
        quit_probe(other)
        results.append("a watcher that never answers: no host; a watcher that answers: the items, in order")

        # A panel that hangs (stopped) and goes on again.
        os.kill(watcher.pid, signal.SIGSTOP)
        other, olines = second_probe()
        if first_host(olines) != "0":
            raise Failure("a stopped watcher was taken for a host")
        os.kill(watcher.pid, signal.SIGCONT)
        if first_host(olines) != "1":
            raise Failure("no host once the watcher went on")
        items_of_second(wlines, other.pid)
        quit_probe(other)
        results.append("a hung watcher: no host while stopped, both items in order once it goes on")

        # A watcher with no host yet: no host, and nothing registered, until
        # its host comes; then both items, in order.
        stop(watcher)
        plines.expect("host 0")
        watcher, wlines = start_watcher(no_host=True)
        other, olines = second_probe()
        if first_host(olines) != "0":
            raise Failure("a watcher without a host was taken for a host")
        early = [line for line in wlines.drain() if line.startswith("item ")]
        if early:
            raise Failure("items registered with a watcher that has no host: %r" % early)
        os.kill(watcher.pid, signal.SIGUSR1)
        wlines.expect("host registered")
        if first_host(olines) != "1":
            raise Failure("no host once the watcher's host came")
        plines.expect("host 1")
        items_of_second(wlines, other.pid)
        quit_probe(other)
        results.append("a watcher without a host: no host and no registration until its host came, then both "
                       "items in order")

        # The bus dies and comes back at the same address.
        stop(watcher)
        stop(bus_proc)
        plines.expect("host 0")
        bus_proc = start_bus()
        client = dbus.bus.BusConnection(address)
        watcher, wlines = start_watcher()
        plines.expect("host 1", timeout=90)
        m = wlines.expect(r"item (\S+) (\S+)", timeout=30)
        if m.group(1) != "%s-%d-1" % (ITEM, probe.pid):
            raise Failure("after the bus came back: %s" % m.group(1))
        results.append("the bus died and came back: the level item registered again")

        say("quit")
        if probe.wait(timeout=10) != 0:
            raise Failure("the probe ended with %d" % probe.returncode)
        names = client.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                     "ListNames", "", (), timeout=10)
        if any(str(n).startswith(ITEM) for n in names):
            raise Failure("items left on the bus: %r" % [str(n) for n in names if str(n).startswith(ITEM)])
        results.append("quit: the items are gone")
    except Failure as f:
        print("FAIL: %s" % f, file=sys.stderr)
        for r in results:
            print("ok: " + r, file=sys.stderr)
        return 1
    finally:
        for p in reversed(procs):
            stop(p)
        shutil.rmtree(work, ignore_errors=True)
    for r in results:
        print("ok: " + r)
    return 0


if __name__ == "__main__":
    sys.exit(main())
