"""The real kelvo docked in trayer under Xvfb with openbox, for the tests of
its windows in kelvo-ui: what each of them sets up alike."""

import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "desktop"))
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, the battery)

SKIP = e2e.SKIP


def namespace_or_skip(extra_tools=()):
    """How to get a private mount namespace, or None (having said why) when
    a tool or the namespace is missing: the test is then skipped."""
    missing = [t for t in e2e.TOOLS + list(extra_tools) if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return None
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here")
    return prefix


def docked(desk):
    """The two kelvo icons docked in trayer's panel, left to right, or None."""
    wins = desk.windows()
    panel = next((w for w in wins if '"panel" "trayer"' in w[2]), None)
    if not panel:
        return None
    px, py, pw, ph = panel[5], panel[6], panel[3], panel[4]
    icons = [w for w in wins if '"kelvo"' in w[2] and px <= w[5] < px + pw
             and py <= w[6] < py + ph and w[3] <= 64 and desk.viewable(w[0])]
    return sorted(icons, key=lambda w: w[5]) if len(icons) == 2 else None


def start(desk, work, prefix, kelvo, power, ini=None):
    """openbox, trayer, and kelvo with the battery folder `power` mounted
    over /sys/class/power_supply and `ini` as its settings file. Returns the
    kelvo process and its two icons once they have settled in the tray."""
    e2e.become_subreaper()
    desk.start_x()
    desk.start_openbox()
    desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                "--height", "22", "--SetDockType", "true", "--transparent", "false"], "trayer.log")
    e2e.wait_for("the trayer panel", lambda: any('"panel" "trayer"' in w[2] for w in desk.windows()))
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "config"))
    if ini is not None:
        with open(os.path.join(home, "config", os.path.basename(kelvo) + ".ini"), "w") as f:
            f.write(ini)
    env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"))
    script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
    process = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(kelvo)],
                         "kelvo.log", env=env, cwd=home)
    e2e.wait_for("both icons in the tray", lambda: docked(desk), timeout=15)
    time.sleep(1.5)  # it may dock them afresh once it has seen the order
    return process, e2e.wait_for("both icons in the tray", lambda: docked(desk))
