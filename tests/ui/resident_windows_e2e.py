#!/usr/bin/env python3
"""The resident program's windows in its UI process, killed under it.

The real kelvo in trayer under Xvfb with openbox, a battery that
runs down fast and alert windows on: the 15-minute warning opens frm15min in
kelvo-ui. kelvo-ui is killed (SIGKILL) with the alert window open, and again
with the settings dialog open from the menu: each time the monitor goes on
(the icons stay, the tick goes on), the alert window comes back from a new
UI process, the dialog is gone, and the next window opens from the menu.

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

ALERT = "残量警報"  # frm15min
CONFIG = "Kelvo設定"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True, help="the resident program, kelvo-ui beside it")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    opts = ap.parse_args()

    prefix = rd.namespace_or_skip()
    if prefix is None:
        return rd.SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    work = tempfile.mkdtemp(prefix="kelvo-ui-e2e-")
    desk = e2e.Desktop(work)
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        kelvo, (_, time_icon) = rd.start(desk, work, prefix, opts.kelvo, power,
                                         "[BATTERY]\nWindow=True\n")

        def docked():
            return rd.docked(desk)

        def titled(name):
            return [w for w in desk.windows() if w[1] == name and desk.viewable(w[0])]

        def ui_processes():
            found = []
            for pid in e2e.descendants(os.getpid()):
                try:
                    with open("/proc/%d/comm" % pid) as f:
                        if f.read().strip() == "kelvo-ui":
                            found.append(pid)
                except OSError:
                    pass
            return found

        def alive(pid):
            try:
                with open("/proc/%d/stat" % pid) as f:
                    return f.read().split()[2] != "Z"
            except OSError:
                return False

        # A percent every seven seconds: some ten minutes left at 82 %, the
        # 15-minute warning.
        for percent in (83, 82):
            time.sleep(7.0)
            e2e.write_battery(power, False, percent)
        alert = e2e.wait_for("the 15-minute alert window", lambda: (titled(ALERT) or [None])[0], timeout=10)
        ui = ui_processes()
        if len(ui) != 1:
            raise e2e.Failure("UI processes: %s" % ui)
        note("At some ten minutes left the 15-minute alert window %s opens, in kelvo-ui (process %d)."
             % (alert[0], ui[0]))

        def killed_and_back(what):
            old = ui_processes()
            for pid in old:
                os.kill(pid, signal.SIGKILL)
            e2e.wait_for("kelvo-ui to end", lambda: not any(alive(p) for p in old), timeout=20)
            # A new client may well be given the old one's window ids.
            e2e.wait_for("a new kelvo-ui after " + what,
                         lambda: [p for p in ui_processes() if p not in old and alive(p)], timeout=30)
            back = e2e.wait_for("the alert window back after " + what, lambda: (titled(ALERT) or [None])[0],
                                timeout=30)
            if kelvo.poll() is not None:
                raise e2e.Failure("kelvo ended with the UI process (status %d)" % kelvo.returncode)
            if not docked():
                raise e2e.Failure("the icons are gone after " + what)
            new = ui_processes()
            note("kelvo-ui killed %s: kelvo goes on, both icons docked; the alert window is back (%s) "
                 "from a new kelvo-ui (process %s)." % (what, back[0], ", ".join(map(str, new))))
            return back

        alert = killed_and_back("with the alert window open")

        def centre(icon):
            return str(icon[5] + icon[3] // 2), str(icon[6] + icon[4] // 2)

        def choose(item, what):
            known = {w[0] for w in desk.windows()}
            desk.run("xdotool", "mousemove", *centre(time_icon), "click", "1")
            menu = e2e.wait_for("the menu for " + what, lambda: next(
                (w for w in desk.windows() if '"kelvo"' in w[2] and w[0] not in known and w[3] > 60
                 and w[4] > 60 and desk.viewable(w[0])), None), timeout=20)
            desk.run("xdotool", "mousemove", str(menu[5] + menu[3] // 2),
                     str(menu[6] + menu[4] * (2 * item + 1) // 12), "click", "1")

        choose(2, "条件設定")
        config = e2e.wait_for("the settings dialog", lambda: (titled(CONFIG) or [None])[0], timeout=30)
        note("条件設定 from the menu opens the settings dialog (%s)." % config[0])
        alert = killed_and_back("with the settings dialog open")
        if titled(CONFIG):
            raise e2e.Failure("the settings dialog is back after its UI process was killed")
        note("The settings dialog went with its process and does not come back.")

        choose(2, "条件設定")
        config = e2e.wait_for("the settings dialog again", lambda: (titled(CONFIG) or [None])[0], timeout=30)
        note("条件設定 opens the settings dialog again (%s)." % config[0])
        desk.run("xdotool", "windowactivate", "--sync", config[0], "key", "Escape")
        e2e.wait_for("Esc to close the settings dialog", lambda: not titled(CONFIG), timeout=20)
        desk.run("xdotool", "windowactivate", "--sync", alert[0], "key", "Return")
        e2e.wait_for("Enter to close the alert window", lambda: not titled(ALERT), timeout=20)
        time.sleep(1.5)
        if titled(ALERT):
            raise e2e.Failure("the alert window came back after it was closed")
        note("Esc closes the dialog and Enter the alert window, which stays closed.")

        kelvo.terminate()
        e2e.ended(kelvo, "kelvo after SIGTERM", timeout=60)
        e2e.wait_for("kelvo-ui to go with kelvo", lambda: not any(alive(p) for p in ui_processes()), timeout=20)
        note("SIGTERM: kelvo ended with exit status %d, and its UI process with it." % kelvo.returncode)
        ok = True
    except (e2e.Failure, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        status = e2e.finish(desk, ok, work, opts.report,
                            "The resident's windows in kelvo-ui, killed under it (Xvfb, openbox, trayer):", seen)
    return status


if __name__ == "__main__":
    sys.exit(main())
