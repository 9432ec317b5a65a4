#!/usr/bin/env python3
"""Presses on the screen as a user would (the XTest extension, as xdotool)
and times the popup the press brings up, from the X server's own
notifications.

Run as `x_press.py` with DISPLAY set; prints "ready", then takes lines:
  press X Y BUTTON   the pointer to X,Y and BUTTON pressed and released;
                     answered "mapped SECONDS WIDTH HEIGHT STRAYS" with the
                     time from the press being sent to the first popup
                     (override-redirect window) mapped, its size and how
                     many popups had come unasked just before the press;
                     "none" when none came within 10 s
  key NAME           a key pressed and released (e.g. Escape); answered
                     "unmapped SECONDS" once every popup mapped since is
                     unmapped again, or "none" after 10 s
Times are measured here, on CLOCK_MONOTONIC, around the requests flushed
to the server and the notifications read back.
"""

import ctypes
import ctypes.util
import select
import sys
import time

SUBSTRUCTURE_NOTIFY = 1 << 19
MAP_NOTIFY, UNMAP_NOTIFY, DESTROY_NOTIFY = 19, 18, 17
WAIT = 10.0


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("map", XMapEvent), ("pad", ctypes.c_long * 24)]


def main():
    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.restype = ctypes.c_ubyte
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x.XOpenDisplay(None)
    if not display:
        print("no display", flush=True)
        return 1
    x.XSelectInput(display, x.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY)
    x.XSync(display, 0)
    fd = x.XConnectionNumber(display)
    event = XEvent()
    shown = set()  # popups mapped and not unmapped since

    def events_until(done, deadline):
        """Reads notifications until done(event, moment) says so; None at
        the deadline."""
        while True:
            while x.XPending(display):
                x.XNextEvent(display, ctypes.byref(event))
                moment = time.monotonic()
                if event.type == MAP_NOTIFY and event.map.override_redirect:
                    shown.add(event.map.window)
                elif event.type in (UNMAP_NOTIFY, DESTROY_NOTIFY):
                    shown.discard(event.map.window)
                else:
                    continue
                if done(event, moment):
                    return moment
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            select.select([fd], [], [], left)

    print("ready", flush=True)
    for line in sys.stdin:
        parts = line.split()
        if len(parts) == 4 and parts[0] == "press":
            # Whatever the server did before is read first (the round trip
            # of XSync brings every notification sent until then), so it is
            # not taken for the answer; a popup that came unasked meanwhile
            # is counted.
            xtst.XTestFakeMotionEvent(display, -1, int(parts[1]), int(parts[2]), 0)
            x.XSync(display, 0)
            before = len(shown)
            events_until(lambda e, m: False, time.monotonic())
            strays = max(0, len(shown) - before)
            button = int(parts[3])
            xtst.XTestFakeButtonEvent(display, button, 1, 0)
            x.XFlush(display)
            pressed = time.monotonic()
            xtst.XTestFakeButtonEvent(display, button, 0, 0)
            x.XFlush(display)
            at = events_until(lambda e, m: e.type == MAP_NOTIFY and e.map.override_redirect,
                              pressed + WAIT)
            if at is None:
                print("none", flush=True)
                continue
            root, gx, gy = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
            width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
            x.XGetGeometry(display, event.map.window, ctypes.byref(root), ctypes.byref(gx), ctypes.byref(gy),
                           ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth))
            print("mapped %.6f %d %d %d" % (at - pressed, width.value, height.value, strays), flush=True)
        elif len(parts) == 2 and parts[0] == "key":
            code = x.XKeysymToKeycode(display, x.XStringToKeysym(parts[1].encode()))
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
            x.XFlush(display)
            sent = time.monotonic()
            at = sent if not shown else events_until(lambda e, m: not shown, sent + WAIT)
            print("none" if at is None else "unmapped %.6f" % (at - sent), flush=True)
        else:
            print("error: press X Y BUTTON | key NAME", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
