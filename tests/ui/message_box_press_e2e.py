#!/usr/bin/env python3
"""A press on the tray icon while a message box is up brings the box back.

The real kelvo in trayer under Xvfb with openbox. バージョン from the
menu opens the About box in kelvo-ui. It has a close box and nothing to
minimise or maximise, and the window manager refuses to minimise it. Then it
is minimised all the same (as by a window manager that disregards what the
box asks of its frame): a real press on the time icon restores it and makes
it the active window, and no menu opens. The box behind another program's
active window comes back to the front the same way. Enter closes it, and the next
press opens the menu again.

Exit 0 when all hold, 1 when one does not, 77 when a tool is missing.
"""

import argparse
import os
import signal
import sys
import tempfile
import time

import resident_desktop as rd
from resident_desktop import e2e

ABOUT = "Kelvoについて"
ABOUT_ITEM = 3  # バージョン, the fourth of the menu's six items
ITEMS = 6


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True, help="the tray program kelvo, kelvo-ui beside it")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    opts = ap.parse_args()

    prefix = rd.namespace_or_skip(["xmessage"])
    if prefix is None:
        return rd.SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-box-e2e-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, True, 84)
        kelvo, (_, time_icon) = rd.start(desk, work, prefix, opts.kelvo, power)

        def press():
            desk.run("xdotool", "mousemove", str(time_icon[5] + time_icon[3] // 2),
                     str(time_icon[6] + time_icon[4] // 2), "click", "1")

        def menus(known):
            return [w for w in desk.windows() if '"kelvo"' in w[2] and w[0] not in known and w[1] != ABOUT
                    and w[3] > 60 and w[4] > 60 and desk.viewable(w[0])]

        def about():
            return next((w for w in desk.windows() if w[1] == ABOUT and desk.viewable(w[0])), None)

        def states(window):
            return desk.run("xprop", "-id", window, "_NET_WM_STATE")

        def active():
            out = desk.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
            return int(out.rsplit(" ", 1)[-1], 16) if "# 0x" in out else 0

        def in_front(window):
            # Viewable, not minimised, the active window.
            return (desk.viewable(window) and "_NET_WM_STATE_HIDDEN" not in states(window)
                    and active() == int(window, 16))

        known = {w[0] for w in desk.windows()}
        press()
        menu = e2e.wait_for("the menu", lambda: (menus(known) or [None])[0], timeout=20)
        desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2),
                 str(menu[6] + menu[4] * (2 * ABOUT_ITEM + 1) // (2 * ITEMS)), "click", "1")
        box = e2e.wait_for("the About box", about, timeout=20)[0]
        e2e.wait_for("the About box to be active", lambda: in_front(box), timeout=20)
        allowed = desk.run("xprop", "-id", box, "_NET_WM_ALLOWED_ACTIONS")
        for action in ("MINIMIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
            if "_NET_WM_ACTION_" + action + "," in allowed + ",":
                raise e2e.Failure("the About box allows %s: %s" % (action, allowed.strip()))
        if "_NET_WM_ACTION_CLOSE" not in allowed:
            raise e2e.Failure("the About box cannot be closed from its frame: " + allowed.strip())
        note("バージョン opens the About box (%s), active; openbox offers to close it, not to minimise, "
             "maximise or resize it." % box)

        def brought_back_by_press(what):
            known = {w[0] for w in desk.windows()}
            press()
            e2e.wait_for("a press on the icon to bring back " + what, lambda: in_front(box), timeout=20)
            time.sleep(0.7)
            if menus(known):
                raise e2e.Failure("the menu opened with the box up")

        desk.run("xdotool", "windowminimize", box)
        time.sleep(0.7)
        if not in_front(box):
            raise e2e.Failure("the window manager minimised the About box on request")
        note("A request to minimise it is refused: it stays in front.")

        # As a window manager that disregards the frame the box asks for
        # sees it (openbox reads the type again when the Motif hints change).
        desk.run("xprop", "-id", box, "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set", "_NET_WM_WINDOW_TYPE",
                 "_NET_WM_WINDOW_TYPE_DIALOG")
        desk.run("xprop", "-id", box, "-remove", "_MOTIF_WM_HINTS")
        desk.run("xdotool", "windowminimize", box)
        e2e.wait_for("the About box minimised", lambda: "_NET_WM_STATE_HIDDEN" in states(box), timeout=20)
        brought_back_by_press("the minimised box")
        note("Minimised all the same, a press on the time icon restores it and makes it the active window; "
             "no menu opens.")

        # Behind another program's window, which has the focus.
        place = next(w for w in desk.windows() if w[0] == box)
        desk.spawn(["xmessage", "-name", "other", "-geometry", "+%d+%d" % (place[5] - 20, place[6] - 20),
                    "another program's window, over the box"], "xmessage.log")
        other = e2e.wait_for("the other window", lambda: next(
            (w[0] for w in desk.windows() if '"other"' in w[2] and desk.viewable(w[0])), None), timeout=20)
        desk.run("xdotool", "windowactivate", other)
        e2e.wait_for("the other window to take the focus", lambda: active() == int(other, 16), timeout=20)
        brought_back_by_press("the box behind the other window")
        note("Behind another program's active window, a press on the icon brings it to the front again, "
             "active.")

        desk.run("xdotool", "key", "--clearmodifiers", "Return")
        e2e.wait_for("Enter to close the About box", lambda: not about(), timeout=20)
        known = {w[0] for w in desk.windows()}
        press()
        menu = e2e.wait_for("the menu after the box", lambda: (menus(known) or [None])[0], timeout=20)
        desk.run("xdotool", "key", "Escape")
        e2e.wait_for("Esc to close the menu", lambda: not desk.viewable(menu[0]), timeout=20)
        note("Enter closes the box; the next press opens the menu again.")

        kelvo.terminate()
        kelvo.wait(timeout=5)
        ok = True
    except (e2e.Failure, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "A press on the tray icon with a message box up (Xvfb, openbox, trayer):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
