#!/usr/bin/env python3
"""Counts the redraws of X windows from outside, with the X Damage extension.

Run as `x_damage.py WINDOW...` with DISPLAY set: prints "ready" once it
watches every window, then one line "damage WINDOW SECONDS" (CLOCK_MONOTONIC)
each time something was drawn into a window since the last line for it. It
never touches the windows it watches; the X server reports the drawing. On
an XEmbed tray an icon's window is drawn only when its picture changes, so
this counts what a program sends to the notification area.

libX11 and libXdamage through ctypes, so no Python X package is needed.
"""

import ctypes
import ctypes.util
import os
import select
import sys
import time

X_DAMAGE_REPORT_NON_EMPTY = 3
X_DAMAGE_NOTIFY = 0


class XDamageNotifyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotifyEvent), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def load(name):
    path = ctypes.util.find_library(name)
    if not path:
        raise OSError("lib%s is not installed" % name)
    return ctypes.CDLL(path)


def main(argv):
    windows = [int(w, 0) for w in argv[1:]]
    if not windows:
        print("usage: x_damage.py WINDOW...", file=sys.stderr)
        return 2
    x11 = load("X11")
    damage = load("Xdamage")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x11.XPending.argtypes = [ctypes.c_void_p]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
    damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
    damage.XDamageCreate.restype = ctypes.c_ulong
    damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]

    display = x11.XOpenDisplay(None)
    if not display:
        print("x_damage: cannot open the display", file=sys.stderr)
        return 1
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not damage.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        print("x_damage: the X server has no Damage extension", file=sys.stderr)
        return 1
    # A watched window may go away (the program quits): not our error.
    ignore = ERROR_HANDLER(lambda d, e: 0)
    x11.XSetErrorHandler(ignore)

    damages = {}
    for w in windows:
        damages[damage.XDamageCreate(display, w, X_DAMAGE_REPORT_NON_EMPTY)] = w
    # Whatever was drawn before now is not counted.
    for d in damages:
        damage.XDamageSubtract(display, d, 0, 0)
    x11.XSync(display, 0)
    while x11.XPending(display):
        x11.XNextEvent(display, ctypes.byref(XEvent()))
    print("ready", flush=True)

    fd = x11.XConnectionNumber(display)
    event = XEvent()
    while True:
        # Ends when our reader closes standard input.
        ready, _, _ = select.select([fd, sys.stdin], [], [])
        if sys.stdin in ready and not os.read(sys.stdin.fileno(), 4096):
            return 0
        while x11.XPending(display):
            x11.XNextEvent(display, ctypes.byref(event))
            if event.type == event_base.value + X_DAMAGE_NOTIFY:
                d = event.damage.damage
                # Report once per batch of drawing, then start afresh.
                damage.XDamageSubtract(display, d, 0, 0)
                print("damage 0x%x %.6f" % (damages.get(d, event.damage.drawable), time.monotonic()),
                      flush=True)
        x11.XFlush(display)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
