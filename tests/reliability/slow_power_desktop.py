#!/usr/bin/env python3
"""The real kelvo with a power-supply attribute that takes seconds to read.

The fake battery folder is served through a FUSE file system
(slow_power_fs) in which reading the battery's energy_now takes as long as
slow embedded-controller firmware does, and that is bind-mounted over
/sys/class/power_supply in kelvo's private mount namespace. kelvo shows its
icons as StatusNotifierItems on a private session bus (the stand-in watcher
of the SNI end-to-end test), so that how quickly its user-interface thread
answers can be timed from outside: a property of the time icon is read ten
times a second, each answer timed.

Checks, and reports: with every reading taking three seconds, the slowest
answer stays well under a second (the reading waits on its own thread) and
the tip goes on showing real levels (the last reading stands in while it is
recent); with a reading stuck for longer than that, the tip shows "cannot
tell", and once the attribute answers quickly again a later tick shows the
real level; with a reading hanging, SIGTERM takes the items off the bus at
once (the process itself lingers until the kernel lets the read go, as it
would with a stuck driver).

Every wait has a deadline, so a kelvo that does not start fails the test
in seconds. The file system is mounted in a mount namespace of the test's
own and every helper dies with the test, so even a test killed outright
leaves no mount and no process behind.

Exit 0 when all hold, 1 when one does not, 77 when a tool is missing or
this is not root (mounting the file system needs it).
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "desktop"))
import deadlines  # noqa: E402  (waits that end)
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, waiting)
import sni_end_to_end as sni  # noqa: E402  (the stand-in watcher)

SKIP = 77
SLOW_MS = 3000
ANSWER_LIMIT = 1.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--fs", required=True, help="the slow_power_fs program")
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    opts = ap.parse_args()

    missing = [t for t in ["Xvfb", "dbus-daemon", "unshare", "mount", "umount"] if not shutil.which(t)]
    try:
        import dbus
    except ImportError:
        missing.append("python3-dbus")
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        print("SKIP: mounting the slow file system needs root and /dev/fuse")
        return SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    deadlines.exit_on_termination()
    deadlines.private_mounts()
    work = tempfile.mkdtemp(prefix="kelvo-slowpower-")
    desk = e2e.Desktop(work)
    mounted = None
    ok = False
    try:
        source = os.path.join(work, "power_supply")
        e2e.write_battery(source, False, 84)
        delay = os.path.join(work, "delay-ms")
        with open(delay, "w") as f:
            f.write("0\n")
        mounted = os.path.join(work, "slow")
        os.makedirs(mounted)
        fs = desk.spawn([opts.fs, source, delay, "energy_now", mounted], "slow_power_fs.log")
        e2e.wait_for("the slow file system", lambda: os.path.ismount(mounted))

        desk.start_x()
        r, w = os.pipe()
        desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log",
                   pass_fds=(w,))
        os.close(w)
        address = deadlines.first_line(r, "the session bus's address")
        desk.env["DBUS_SESSION_BUS_ADDRESS"] = address
        watcher = subprocess.Popen([sys.executable, sni.__file__, "--watcher"], env=desk.env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   preexec_fn=deadlines.die_with_parent)
        desk.procs.append(watcher)
        said = deadlines.Lines(watcher.stdout)
        if said.next("the stand-in watcher").strip() != "ready":
            raise e2e.Failure("the stand-in watcher did not start")

        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), XDG_RUNTIME_DIR=work)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(["unshare", "-m", "sh", "-c", script, "sh", mounted, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        items = []
        deadline = time.monotonic() + 20
        try:
            while len(items) < 2:
                line = said.next("kelvo's items", deadline=deadline)
                if not line:
                    break
                if line.startswith("item "):
                    items.append(tuple(line.split()[1:3]))
        except e2e.Failure:
            pass
        if len(items) < 2:
            raise e2e.Failure("kelvo did not register its two items: %s" % items)
        # The time icon, registered second, carries the tip.
        bus = dbus.bus.BusConnection(address)
        tip_item = bus.get_object(items[1][0], items[1][1], introspect=False)

        def tip():
            """The tip text and how long the answer took."""
            start = time.monotonic()
            value = tip_item.Get("org.kde.StatusNotifierItem", "ToolTip",
                                 dbus_interface="org.freedesktop.DBus.Properties", timeout=30)
            return str(value[2]), time.monotonic() - start

        e2e.wait_for("the tip at 84 %", lambda: "84%" in tip()[0], timeout=10)
        quick = max(tip()[1] for _ in range(10))
        note("Readings answered at once: the tip %s, the slowest of ten answers %.3f s." % (tip()[0], quick))

        # Every reading now takes three seconds; the level moves meanwhile.
        with open(delay, "w") as f:
            f.write("%d\n" % SLOW_MS)
        e2e.write_battery(source, False, 83)
        slowest, tips, end = 0.0, [], time.monotonic() + 8
        while time.monotonic() < end:
            text, took = tip()
            slowest = max(slowest, took)
            if not tips or tips[-1] != text:
                tips.append(text)
            time.sleep(0.1)
        note("Each reading taking %.1f s, for 8 s: the slowest answer of the time icon took %.3f s; "
             "the tips shown in turn: %s." % (SLOW_MS / 1000, slowest, " / ".join(tips)))
        if slowest > ANSWER_LIMIT:
            raise e2e.Failure("the user-interface thread took %.2f s to answer" % slowest)
        if any(not re.search(r"\(8[34]%\)", t) for t in tips):
            raise e2e.Failure("a merely slow reading showed as cannot tell: %s" % tips)
        if not any("83%" in t for t in tips):
            raise e2e.Failure("the slow readings never reached the tip: %s" % tips)

        # Stuck for longer than the last reading may stand in: cannot tell.
        with open(delay, "w") as f:
            f.write("9000\n")
        e2e.write_battery(source, False, 82)
        e2e.wait_for("the tip to show the reading is out", lambda: not re.search(r"\(8[234]%\)", tip()[0]),
                     timeout=12)
        note("A reading stuck for 9 s: the tip became %s once the last reading was too old." % tip()[0])

        # Quick again: a later tick shows the real level.
        with open(delay, "w") as f:
            f.write("0\n")
        e2e.wait_for("the tip at 82 %", lambda: "82%" in tip()[0], timeout=12)
        note("The attribute quick again: a later tick shows %s." % tip()[0])

        # A reading that hangs (ten seconds) when the program is told to close.
        with open(delay, "w") as f:
            f.write("10000\n")
        time.sleep(1.5)
        asked = time.monotonic()
        kelvo.send_signal(signal.SIGTERM)

        def items_left():
            names = set(re.findall(r"'([^']*)'", sni.gdbus(
                desk.env, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")))
            return [i for i in items if i[0] in names]
        e2e.wait_for("the items to leave the bus", lambda: not items_left(), timeout=5)
        gone = time.monotonic() - asked
        # The kernel keeps the process until the stuck read returns.
        deadlines.ended(kelvo, "kelvo after SIGTERM", timeout=15)
        ended = time.monotonic() - asked
        note("SIGTERM with a reading hanging: both items left the bus %.2f s later; the process itself "
             "ended %.2f s later (exit status %d), once the kernel let the stuck read go." %
             (gone, ended, kelvo.returncode))
        if gone > 2.5:
            raise e2e.Failure("the items stayed %.2f s after SIGTERM with a reading hanging" % gone)
        ok = True
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    except Exception as e:  # dbus errors
        note("FAILED: %s: %s (logs in %s)" % (type(e).__name__, e, work))
    finally:
        if mounted and os.path.ismount(mounted):
            with open(delay, "w") as f:
                f.write("0\n")
            subprocess.run(["umount", "-l", mounted], timeout=30)
    return e2e.finish(desk, ok, work, opts.report, "# The tray program with a slow power-supply attribute", seen)


if __name__ == "__main__":
    sys.exit(main())
