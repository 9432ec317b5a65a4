#!/usr/bin/env python3
"""Tells the moment a program's icons are docked and shown in a tray panel,
from the X server's own notifications rather than by polling.

Run as `x_docked.py PANEL` with DISPLAY set. It follows every window under
the panel (SubstructureNotify on each, new ones as they come) and, after
every change there, counts the viewable windows of each class asked for.
Prints "ready", then takes lines on standard input:
  docked CLASS COUNT  answered "docked CLASS SECONDS" once COUNT windows of
                      that WM_CLASS name are viewable in the panel
  gone CLASS          answered "gone CLASS SECONDS" once there are none
SECONDS is CLOCK_MONOTONIC (Python's time.monotonic) at the moment the
change that settled it was read from the server.

libX11 through ctypes, as x_damage.py, so no Python X package is needed.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import time

SUBSTRUCTURE_NOTIFY = 1 << 19
PROPERTY_CHANGE = 1 << 22  # a WM_CLASS set only after the window was mapped
IS_VIEWABLE = 2
CREATE_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY = 16, 19, 21
BIGGEST_ICON = 64  # as tray_session: a docked icon, not a panel's own window


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClassHint(ctypes.Structure):
    # Pointers, not c_char_p: Xlib's strings are XFree'd, not copies.
    _fields_ = [("res_name", ctypes.c_void_p), ("res_class", ctypes.c_void_p)]


class XAnyWindowEvent(ctypes.Structure):
    # The layout Create, Map and Reparent notifications share up to `window`.
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("any", XAnyWindowEvent), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def main(argv):
    if len(argv) != 2:
        print("usage: x_docked.py PANEL", file=sys.stderr)
        return 2
    panel = int(argv[1], 0)
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name, args in (("XSelectInput", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]),
                       ("XPending", [ctypes.c_void_p]), ("XNextEvent", [ctypes.c_void_p, ctypes.c_void_p]),
                       ("XConnectionNumber", [ctypes.c_void_p]), ("XFlush", [ctypes.c_void_p]),
                       ("XFree", [ctypes.c_void_p]),
                       ("XGetWindowAttributes", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]),
                       ("XGetClassHint", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]),
                       ("XQueryTree", [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_void_p,
                                       ctypes.c_void_p, ctypes.c_void_p])):
        getattr(x, name).argtypes = args
    display = x.XOpenDisplay(None)
    if not display:
        print("no display", flush=True)
        return 1
    # Windows come and go under us: a BadWindow is not a failure.
    ignore = ERROR_HANDLER(lambda d, e: 0)
    x.XSetErrorHandler(ignore)

    followed = set()

    def children(window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                            ctypes.byref(count)):
            return []
        found = [kids[i] for i in range(count.value)]
        if kids:
            x.XFree(kids)
        return found

    def follow(window):
        if window not in followed:
            followed.add(window)
            x.XSelectInput(display, window, SUBSTRUCTURE_NOTIFY | PROPERTY_CHANGE)

    def census():
        """{class name: viewable icon windows} under the panel; follows
        every window met, so later changes under it are heard."""
        counts = {}
        todo = [panel]
        while todo:
            window = todo.pop()
            follow(window)
            todo += children(window)
            if window == panel:
                continue
            attrs = XWindowAttributes()
            if not x.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
                continue
            if attrs.map_state != IS_VIEWABLE or attrs.width > BIGGEST_ICON:
                continue
            hint = XClassHint()
            if x.XGetClassHint(display, window, ctypes.byref(hint)):
                name = ctypes.string_at(hint.res_name).decode(errors="replace") if hint.res_name else ""
                counts[name] = counts.get(name, 0) + 1
                for p in (hint.res_name, hint.res_class):
                    if p:
                        x.XFree(p)
        return counts

    pending = []  # ("docked", class, count) or ("gone", class, 0)

    def settle(moment):
        if not pending:
            return
        counts = census()
        for ask in list(pending):
            kind, name, count = ask
            have = counts.get(name, 0)
            if (kind == "docked" and have >= count) or (kind == "gone" and have == 0):
                print("%s %s %.6f" % (kind, name, moment), flush=True)
                pending.remove(ask)

    census()
    x.XFlush(display)
    print("ready", flush=True)
    fd = x.XConnectionNumber(display)
    event = XEvent()
    while True:
        # Events the last census's replies brought in wait in Xlib's queue,
        # where select does not see them.
        # While a question waits, a look every quarter second as well, in
        # case a change came with no notification to us.
        readable, _, _ = select.select([fd, sys.stdin], [], [], 0 if x.XPending(display) else
                                       0.25 if pending else 1.0)
        moment = time.monotonic()
        changed = bool(pending) and not readable
        if sys.stdin in readable:
            line = sys.stdin.readline()
            if not line:
                return 0
            parts = line.split()
            if len(parts) == 3 and parts[0] == "docked":
                pending.append(("docked", parts[1], int(parts[2])))
            elif len(parts) == 2 and parts[0] == "gone":
                pending.append(("gone", parts[1], 0))
            changed = True
        while x.XPending(display):
            x.XNextEvent(display, ctypes.byref(event))
            if event.type in (CREATE_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY):
                follow(event.any.window)
            changed = True
        if changed:
            settle(moment)
            x.XFlush(display)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
