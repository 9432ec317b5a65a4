#!/usr/bin/env python3
"""kelvo with an XEmbed tray that drops every dock request for its first
seconds, as a panel starting on a loaded machine can, under Xvfb.

The tray here is a stand-in (this script's own X connection): it owns
_NET_SYSTEM_TRAY_S0, says MANAGER, drops the requests of its first
DROPPED seconds and then embeds what it is asked to (reparents the window
into its panel window and maps it). Checks: kelvo asks again until both
icons are in the panel, level icon first.

Exit 0 when it holds, 1 when it does not, 77 when a tool is missing.
"""

import argparse
import ctypes
import os
import shutil
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, the X client message)

DROPPED = 12.0  # longer than the first few requests together
CLIENT_MESSAGE, STRUCTURE_NOTIFY = 33, 1 << 17


class StandInTray:
    """A notification area that drops requests until `taking_at`."""

    def __init__(self, display, taking_at):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name, args in (("XDefaultRootWindow", [ctypes.c_void_p]), ("XPending", [ctypes.c_void_p]),
                           ("XFlush", [ctypes.c_void_p])):
            getattr(x, name).argtypes = args
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XGetSelectionOwner.restype = ctypes.c_ulong
        x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(e2e._XEvent)]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(e2e._XEvent)]
        x.XReparentWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int]
        x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.display = x.XOpenDisplay(display.encode())
        if not self.display:
            raise e2e.Failure("the stand-in tray cannot open %s" % display)
        self.taking_at = taking_at
        self.dropped = 0
        self.embedded = []
        root = x.XDefaultRootWindow(self.display)
        self.panel = x.XCreateSimpleWindow(self.display, root, 0, 0, 200, 24, 0, 0, 0xcccccc)
        x.XMapWindow(self.display, self.panel)
        self.opcode = x.XInternAtom(self.display, b"_NET_SYSTEM_TRAY_OPCODE", 0)
        selection = x.XInternAtom(self.display, b"_NET_SYSTEM_TRAY_S0", 0)
        x.XSetSelectionOwner(self.display, selection, self.panel, 0)
        if x.XGetSelectionOwner(self.display, selection) != self.panel:
            raise e2e.Failure("the stand-in tray did not get the tray selection")
        manager = e2e._XEvent()
        manager.xclient.type = CLIENT_MESSAGE
        manager.xclient.window = root
        manager.xclient.message_type = x.XInternAtom(self.display, b"MANAGER", 0)
        manager.xclient.format = 32
        manager.xclient.l[:3] = [0, selection, self.panel]
        x.XSendEvent(self.display, root, 0, STRUCTURE_NOTIFY, ctypes.byref(manager))
        x.XFlush(self.display)

    def serve(self):
        """Handles what has come: requests dropped before `taking_at`,
        embedded after, side by side in the order asked."""
        event = e2e._XEvent()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            m = event.xclient
            if m.type != CLIENT_MESSAGE or m.message_type != self.opcode or m.l[1] != 0:
                continue
            if time.monotonic() < self.taking_at:
                self.dropped += 1
                continue
            icon = m.l[2] & 0xffffffff
            if icon in self.embedded:
                continue
            self.x.XReparentWindow(self.display, icon, self.panel, 4 + 20 * len(self.embedded), 4)
            self.x.XMapWindow(self.display, icon)
            self.embedded.append(icon)
        self.x.XFlush(self.display)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--res", required=True, help="the folder of the .ico files")
    opts = ap.parse_args()

    missing = [t for t in ["Xvfb", "xprop", "xwininfo", "import", "dbus-daemon", "unshare", "mount"]
               if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return e2e.SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here")
        return e2e.SKIP

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-slow-tray-")
    desk = e2e.Desktop(work)
    seen = []
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        desk.start_x()
        # A session bus with no StatusNotifierWatcher: the icons go to the
        # XEmbed tray.
        r, w = os.pipe()
        desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log", pass_fds=(w,))
        os.close(w)
        address = e2e.first_line(r, "the session bus's address")
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "config"))
        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work,
                   DBUS_SESSION_BUS_ADDRESS=address)

        tray = StandInTray(desk.env["DISPLAY"], time.monotonic() + DROPPED)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        def both_in():
            tray.serve()
            if kelvo.poll() is not None:
                raise e2e.Failure("kelvo ended (status %d); see kelvo.log" % kelvo.returncode)
            return len(tray.embedded) == 2
        # A deadline for a program that gave up asking.
        e2e.wait_for("both icons in the tray that dropped the requests of its first %g s" % DROPPED, both_in,
                     timeout=DROPPED + 60, step=0.1)
        if not tray.dropped:
            raise e2e.Failure("no request came while the tray dropped them")
        seen.append("The tray dropped %d dock requests in its first %g s; kelvo asked again, and both icons "
                    "are in it." % (tray.dropped, DROPPED))

        # The level icon first: the tray puts them in the order asked, so
        # the one asked for first must show the level picture.
        def showing(window, name):
            shot = e2e.Screen(desk.env)
            art = e2e.read_ico(os.path.join(opts.res, name + ".ico"))
            at = desk.run("xwininfo", "-id", hex(window))
            left = int(at.split("Absolute upper-left X:")[1].split()[0])
            top = int(at.split("Absolute upper-left Y:")[1].split()[0])
            return all(art[y][x] is None or shot.at(left + x, top + y) == art[y][x]
                       for y in range(e2e.PICTURE) for x in range(e2e.PICTURE))
        e2e.wait_for("the level picture in the first icon and the time picture in the second",
                     lambda: tray.serve() or (showing(tray.embedded[0], "img80_5") and
                                              showing(tray.embedded[1], "imgBattery")), timeout=30, step=0.2)
        seen.append("Level icon first (img80_5), then the time icon (imgBattery), pixel for pixel.")
        ok = True
    except e2e.Failure as e:
        seen.append("FAILED: %s (logs in %s)" % (e, work))
    finally:
        for line in seen:
            print(line)
        status = e2e.finish(desk, ok, work, None, "", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
