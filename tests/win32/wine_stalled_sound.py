#!/usr/bin/env python3
"""kelvo.exe under wine with a sound server that stops answering.

Wine's desktop and fake battery as in wine_end_to_end.py, sounds on, and a
private PulseAudio server with a null sink (wine plays through it) that the
test stops (SIGSTOP) half a second into a three-second BATTERY.WAV. Under
wine a PlaySoundA on a stopped server never returns; the platform's guard
gives the call up after the sound's length plus two seconds. The program's
ticks are seen from outside, as wine's reads of the fake battery's files.

Checks, and reports: the longest gap between two ticks around the stop,
that the ticks go on at their pace after it, and that a further sound while
the server is still stopped (the adapter plugged in) holds nothing up.

Exit 0 when all hold, 1 when one does not, 77 when a tool or a mount
namespace is missing.
"""

import argparse
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "reliability"))
sys.path.insert(0, HERE)
from stalled_sound_desktop import Events, longest_gap, ticks  # noqa: E402
from wine_end_to_end import Failure, first_line, namespace_prefix, wait_for, write_battery  # noqa: E402

SKIP = 77
SOUND_SECONDS = 3.0
GUARD_MARGIN = 2.0
# The sound's length and the guard's margin, and a second and a half for
# wine to start the sound and for the tick around it.
GAP_LIMIT = SOUND_SECONDS + GUARD_MARGIN + 1.5


def write_tone(path, seconds, frequency):
    rate = 22050
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(2 * math.pi * frequency * i / rate)))
                               for i in range(int(seconds * rate))))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--wine-run", required=True)
    opts = ap.parse_args()
    opts.wine_run = os.path.abspath(opts.wine_run)
    missing = [t for t in ["Xvfb", "unshare", "mount", "pulseaudio", "pacat", "localedef"] if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP
    ns = namespace_prefix()
    if ns is None:
        print("SKIP: no private mount namespace for the fake battery")
        return SKIP

    work = tempfile.mkdtemp(prefix="kelvo-wine-sound-")
    procs = []
    name = "kelvo%d" % os.getpid()
    ini = None
    failed = False
    try:
        app = os.path.join(work, "app")
        os.makedirs(app)
        shutil.copy(opts.kelvo, os.path.join(app, name + ".exe"))
        write_tone(os.path.join(app, "BATTERY.WAV"), SOUND_SECONDS, 440)
        power = os.path.join(work, "power_supply")
        write_battery(power, False, 84)
        battery = os.path.join(power, "BAT0")

        pulse = os.path.join(work, "pulse")
        os.makedirs(pulse)
        socket = os.path.join(pulse, "native")
        env = dict(os.environ, HOME=pulse, PULSE_RUNTIME_PATH=os.path.join(pulse, "runtime"),
                   PULSE_SERVER="unix:" + socket)
        for var in ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"]:
            env.pop(var, None)
        log = open(os.path.join(work, "pulseaudio.log"), "wb")
        server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                   "--use-pid-file=no", "-F", "/dev/null", "--load=module-null-sink sink_name=out",
                                   "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket],
                                  env=env, stdout=log, stderr=subprocess.STDOUT)
        procs.append(server)
        wait_for("the sound server", lambda: os.path.exists(socket))
        # Kept awake at a short latency, as a real output is.
        procs.append(subprocess.Popen(["pacat", "--raw", "--latency-msec=20"], env=env,
                                      stdin=open("/dev/zero", "rb"), stdout=log, stderr=subprocess.STDOUT))

        r, w = os.pipe()
        procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "800x600x24", "-nolisten",
                                       "tcp", "-noreset"], pass_fds=(w,), stdout=log, stderr=subprocess.STDOUT))
        os.close(w)
        env["DISPLAY"] = ":" + first_line(r, "Xvfb's display number")

        # Sounds on, in the prefix user's settings folder.
        probe = subprocess.run([opts.wine_run, "cmd", "/c", "echo", "%APPDATA%"], env=env, cwd=app,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        appdata = probe.stdout.strip().splitlines()[-1].strip()
        prefix = os.environ.get("KELVO_WINEPREFIX") or os.path.join(os.path.dirname(opts.wine_run), "..",
                                                                     "build-win", "wine-prefix")
        folder = os.path.join(prefix, "drive_c", *appdata[3:].split("\\"), "Kelvo")
        os.makedirs(folder, exist_ok=True)
        ini = os.path.join(folder, name + ".ini")
        with open(ini, "w") as f:
            f.write("[BATTERY]\nTalk=True\n")

        events = Events()
        events.watch(battery, Events.IN_OPEN | Events.IN_ACCESS)
        events.watch(app, Events.IN_OPEN)
        script = 'mount --bind "$1" /sys/class/power_supply && shift && exec "$@"'
        wine_log = open(os.path.join(work, "wine.log"), "wb")
        procs.append(subprocess.Popen(ns + ["sh", "-c", script, "sh", power, opts.wine_run, "explorer",
                                            "/desktop=%s,800x600" % name, name + ".exe"],
                                      env=env, cwd=app, stdout=wine_log, stderr=subprocess.STDOUT))

        # The first tick is a change of power source: BATTERY.WAV. The server
        # stops half a second into it.
        started = wait_for("BATTERY.WAV to be opened", lambda: events.times(app, "BATTERY.WAV"), timeout=30)[0]
        time.sleep(0.5)
        server.send_signal(signal.SIGSTOP)
        stopped = time.monotonic()
        time.sleep(SOUND_SECONDS + GUARD_MARGIN + 4.0)
        moments = ticks(events, battery, started - 1.5, time.monotonic())
        gap = longest_gap(moments)
        after = [t for t in moments if t > stopped + SOUND_SECONDS + GUARD_MARGIN]
        print("Server stopped 0.5 s into a %.0f s sound: the longest gap between ticks was %.2f s; %d ticks "
              "came in the %.1f s after the guard's limit." %
              (SOUND_SECONDS, gap, len(after), time.monotonic() - stopped - SOUND_SECONDS - GUARD_MARGIN))
        if gap > GAP_LIMIT or len(after) < 2:
            raise Failure("the ticks did not go on (longest gap %.2f s, %d ticks after)" % (gap, len(after)))

        # Still stopped, the adapter is plugged in: the stuck call has not
        # come back, so the AC sound is skipped instead of queuing behind it.
        plugged = time.monotonic()
        write_battery(power, True, 84)
        time.sleep(4.0)
        moments = ticks(events, battery, plugged - 1.5, time.monotonic())
        gap = longest_gap(moments)
        print("Server still stopped, the adapter plugged in: the longest gap between ticks was %.2f s." % gap)
        if gap > 2.0:
            raise Failure("a sound while the server is stopped held the tick %.2f s" % gap)
        server.send_signal(signal.SIGCONT)
        return 0
    except Failure as e:
        failed = True
        print("FAIL: %s (files kept in %s)" % (e, work))
        return 1
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGCONT)
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        for pid in os.listdir("/proc"):
            try:
                if pid.isdigit() and (name + ".exe").encode() in open("/proc/%s/cmdline" % pid, "rb").read():
                    os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
        if ini and os.path.exists(ini):
            os.remove(ini)
        if not failed:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
