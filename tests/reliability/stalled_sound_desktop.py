#!/usr/bin/env python3
"""The real kelvo with a sound server that stops answering.

The desktop of the end-to-end test (Xvfb, openbox, the trayer XEmbed tray,
a fake battery folder bind-mounted over /sys/class/power_supply), or with
--host sni a private session bus and the StatusNotifierWatcher of the SNI
end-to-end test instead of the tray, sounds on,
and a private PulseAudio server with a null sink that the test stops
(SIGSTOP) while a sound plays, and later before one. The program's ticks are
seen from outside, as the reads of the fake battery's files (inotify).

Checks, and reports the figures: the longest gap between two ticks while
the server is stopped in the middle of a three-second sound, and when it is
stopped before a sound; that the ticks go on at their pace afterwards; and,
with a sound hanging on the stopped server, the time from SIGTERM to the end
of the process, with both icons gone from the tray.

Exit 0 when all hold, 1 when one does not, 77 when a tool or a mount
namespace is missing.
"""

import argparse
import ctypes
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "desktop"))
import deadlines  # noqa: E402  (waits that end)
import end_to_end as e2e  # noqa: E402  (the desktop, the namespace, waiting)
import sni_end_to_end as sni  # noqa: E402  (the stand-in watcher)

SKIP = 77
SOUND_SECONDS = 3.0
# What the program may take: the sound, a second and a half, and room for a
# loaded machine. A stalled server without these bounds holds it for ever.
GAP_LIMIT = SOUND_SECONDS + 1.5 + 2.0
CONNECT_GAP_LIMIT = 1.0 + 1.0 + 2.0
EXIT_LIMIT = 2.5


class Events:
    """Time-stamped inotify events of some folders, read on a thread."""

    IN_ACCESS, IN_OPEN = 0x1, 0x20

    def __init__(self):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(0o2000000)
        self.folders = {}
        self.seen = []  # (time, folder, name, mask)
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def watch(self, folder, mask):
        wd = self.libc.inotify_add_watch(self.fd, os.fsencode(folder), mask)
        if wd < 0:
            raise e2e.Failure("cannot watch %s" % folder)
        self.folders[wd] = folder

    def read(self):
        while True:
            data = os.read(self.fd, 65536)
            now = time.monotonic()
            at = 0
            with self.lock:
                while at + 16 <= len(data):
                    wd, mask, _, length = struct.unpack_from("iIII", data, at)
                    name = data[at + 16:at + 16 + length].rstrip(b"\0").decode(errors="replace")
                    self.seen.append((now, self.folders.get(wd, "?"), name, mask))
                    at += 16 + length

    def times(self, folder, name=None, since=0.0):
        with self.lock:
            return [t for t, f, n, _ in self.seen if f == folder and (name is None or n == name) and t >= since]


def ticks(events, battery, since, until):
    """The moments the program read the battery: one per tick (reads of one
    tick come within a few milliseconds of each other)."""
    found = []
    for t in events.times(battery, since=since):
        if t <= until and (not found or t - found[-1] > 0.2):
            found.append(t)
    return found


def longest_gap(moments):
    return max((b - a for a, b in zip(moments, moments[1:])), default=0.0)


def held(moments, sound_opened):
    """From the sound file's opening to the next tick: how long the sound
    held the program up."""
    return min((t for t in moments if t > sound_opened), default=float("inf")) - sound_opened


def write_tone(path, seconds, frequency):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(22050)
        frames = bytearray()
        for i in range(int(seconds * 22050)):
            frames += struct.pack("<h", int(6000 * math.sin(2 * math.pi * frequency * i / 22050)))
        w.writeframes(bytes(frames))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--report", help="write what was seen here (Markdown)")
    ap.add_argument("--host", choices=["trayer", "sni"], default="trayer")
    opts = ap.parse_args()

    tools = e2e.TOOLS + ["pulseaudio", "pacat"] + (["dbus-daemon", "gdbus"] if opts.host == "sni" else [])
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP
    prefix = e2e.namespace_prefix()
    if prefix is None:
        print("SKIP: no private mount namespace here, so the fake battery folder cannot be mounted")
        return SKIP

    seen = []

    def note(text):
        print(text)
        seen.append(text)

    deadlines.exit_on_termination()
    work = tempfile.mkdtemp(prefix="kelvo-stalled-")
    desk = e2e.Desktop(work)
    server = None
    ok = False
    try:
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        battery = os.path.join(power, "BAT0")
        e2e.become_subreaper()

        # The sound server, kept awake at a short latency as a real output is.
        pulse = os.path.join(work, "pulse")
        os.makedirs(pulse)
        socket = os.path.join(pulse, "native")
        pulse_env = dict(os.environ, HOME=pulse, PULSE_RUNTIME_PATH=os.path.join(pulse, "runtime"),
                         PULSE_SERVER="unix:" + socket)
        server = desk.spawn(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                             "--use-pid-file=no", "-F", "/dev/null",
                             "--load=module-null-sink sink_name=out",
                             "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket],
                            "pulseaudio.log", env=pulse_env)
        e2e.wait_for("the sound server", lambda: os.path.exists(socket))
        desk.spawn(["pacat", "--raw", "--latency-msec=20"], "pacat.log", env=pulse_env,
                   stdin=open("/dev/zero", "rb"))
        time.sleep(2.5)

        desk.start_x()
        desk.start_openbox()

        def panel(wins):
            return next((w for w in wins if '"panel" "trayer"' in w[2]), None)

        watcher = None
        if opts.host == "trayer":
            desk.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                        "--height", "22", "--SetDockType", "true", "--transparent", "false"], "trayer.log")
            e2e.wait_for("the trayer panel", lambda: panel(desk.windows()))
        else:
            r, w = os.pipe()
            desk.spawn(["dbus-daemon", "--session", "--nofork", "--print-address=%d" % w], "dbus.log",
                       pass_fds=(w,))
            os.close(w)
            desk.env["DBUS_SESSION_BUS_ADDRESS"] = deadlines.first_line(r, "the session bus's address")
            watcher = subprocess.Popen([sys.executable, sni.__file__, "--watcher"], env=desk.env,
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                       preexec_fn=deadlines.die_with_parent)
            desk.procs.append(watcher)
            said = deadlines.Lines(watcher.stdout)
            if said.next("the stand-in watcher").strip() != "ready":
                raise e2e.Failure("the stand-in watcher did not start")

        home = os.path.join(work, "home")
        config = os.path.join(home, "config")
        # The current folder is where sounds are looked for first.
        sounds = home
        os.makedirs(config)
        with open(os.path.join(config, "kelvo.ini"), "w") as f:
            f.write("[BATTERY]\nTalk=True\n")
        for name, frequency in (("BATTERY.WAV", 440), ("ACPOWER.WAV", 660)):
            write_tone(os.path.join(sounds, name), SOUND_SECONDS, frequency)

        events = Events()
        events.watch(battery, Events.IN_ACCESS | Events.IN_OPEN)
        events.watch(sounds, Events.IN_OPEN)

        env = dict(desk.env, HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home, "share"),
                   XDG_RUNTIME_DIR=work, PULSE_SERVER="unix:" + socket)
        script = 'mount --bind "$1" /sys/class/power_supply && exec "$2"'
        kelvo = desk.spawn(prefix + ["sh", "-c", script, "sh", power, os.path.abspath(opts.kelvo)],
                           "kelvo.log", env=env, cwd=home)

        items = []

        def docked():
            if watcher is not None:
                # The watcher prints each item it is given; wait_for's own
                # deadline is checked between short waits for a line.
                while len(items) < 2:
                    try:
                        line = said.next("an item", timeout=0.2)
                    except e2e.Failure:
                        return None
                    if not line:
                        raise e2e.Failure("the stand-in watcher ended")
                    if line.startswith("item "):
                        items.append(line.split()[1])
                return items
            wins = desk.windows()
            p = panel(wins)
            if not p:
                return None
            icons = [w for w in wins if '"kelvo"' in w[2] and p[5] <= w[5] < p[5] + p[3]
                     and p[6] <= w[6] < p[6] + p[4] and w[3] <= 64]
            return icons if len(icons) == 2 else None

        def sound_started(name, since):
            return e2e.wait_for(name + " to start", lambda: events.times(sounds, name, since), timeout=15)[0]

        # 1. The first tick plays the battery sound; the server stops half a
        # second into it.
        started = sound_started("BATTERY.WAV", 0)
        time.sleep(0.5)
        server.send_signal(signal.SIGSTOP)
        stopped = time.monotonic()
        e2e.wait_for("both icons in the tray", docked, timeout=20)
        time.sleep(SOUND_SECONDS + 1.5 + 4.0)
        moments = ticks(events, battery, started - 1.5, time.monotonic())
        gap = longest_gap(moments)
        after = [t for t in moments if t > stopped + SOUND_SECONDS + 1.5]
        note("Server stopped 0.5 s into a %.0f s sound: the sound held the program %.2f s, the longest "
             "gap between ticks was %.2f s; %d ticks came in the %.1f s after it." %
             (SOUND_SECONDS, held(moments, started), gap, len(after),
              time.monotonic() - stopped - SOUND_SECONDS - 1.5))
        if gap > GAP_LIMIT or len(after) < 2:
            raise e2e.Failure("the ticks did not go on (longest gap %.2f s, %d ticks after)" % (gap, len(after)))

        # 2. Still stopped, the adapter is plugged in: the sound cannot even
        # connect.
        plugged = time.monotonic()
        e2e.write_battery(power, True, 84)
        opened = sound_started("ACPOWER.WAV", plugged)
        time.sleep(5.0)
        moments = ticks(events, battery, plugged - 1.5, time.monotonic())
        gap = longest_gap(moments)
        note("Server stopped before a sound: the sound held the program %.2f s, the longest gap between "
             "ticks was %.2f s." % (held(moments, opened), gap))
        if gap > CONNECT_GAP_LIMIT:
            raise e2e.Failure("a sound on a stopped server held the tick %.2f s" % gap)

        # 3. The server back, the adapter pulled: the battery sound plays,
        # the server stops in it, and the program is told to close.
        server.send_signal(signal.SIGCONT)
        time.sleep(0.5)
        pulled = time.monotonic()
        e2e.write_battery(power, False, 84)
        sound_started("BATTERY.WAV", pulled)
        time.sleep(0.3)
        server.send_signal(signal.SIGSTOP)
        time.sleep(0.7)
        asked = time.monotonic()
        kelvo.send_signal(signal.SIGTERM)
        try:
            kelvo.wait(timeout=15)
        except subprocess.TimeoutExpired:
            raise e2e.Failure("kelvo still runs 15 s after SIGTERM, with a sound hanging")
        took = time.monotonic() - asked
        if watcher is not None:
            def items_left():
                names = set(re.findall(r"'([^']*)'", sni.gdbus(
                    desk.env, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")))
                return [i for i in items if i in names]
            e2e.wait_for("the items to leave the bus", lambda: not items_left(), timeout=3)
            where = "both StatusNotifierItems have left the bus"
        else:
            e2e.wait_for("the icons to go", lambda: not [w for w in desk.windows() if '"kelvo"' in w[2]],
                         timeout=3)
            where = "both icons are gone from the tray"
        note("SIGTERM with a sound hanging on the stopped server: kelvo ended %.2f s later "
             "(exit status %d), and %s." % (took, kelvo.returncode, where))
        if took > EXIT_LIMIT:
            raise e2e.Failure("kelvo took %.2f s to end after SIGTERM" % took)
        ok = True
    except (e2e.Failure, subprocess.CalledProcessError, OSError) as e:
        note("FAILED: %s (logs in %s)" % (e, work))
    finally:
        if server is not None and server.poll() is None:
            server.send_signal(signal.SIGCONT)
    return e2e.finish(desk, ok, work, opts.report,
                      "# The tray program with a stalled sound server (%s)" % opts.host, seen)


if __name__ == "__main__":
    sys.exit(main())
