#!/usr/bin/python3
"""UPower on a fake battery, for the peers that read UPower rather than
sysfs: a umockdev testbed with an AC adapter and a battery, a private system
bus, python-dbusmock standing in for logind on it, and upowerd on the
testbed, as UPower's own integration tests run it.

Prints "ready <system bus address> <upowerd pid>" once `upower` could see
the battery, then takes lines "set <ac 0|1> <percent>" on standard input,
each answered by "ok" once the testbed changed and the uevent went out.
Ends (and takes its processes with it) at the end of its input.

Runs under Debian's Python: gi's UMockdev and dbusmock belong to it.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

ENERGY_FULL = 50_000_000  # µWh, as tray_session.FakeBattery
SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
"""


def battery_attributes(ac, percent):
    energy = int(round(ENERGY_FULL * percent / 100))
    return ["type", "Battery", "present", "1", "status", "Charging" if ac else "Discharging",
            "technology", "Li-ion", "energy_full_design", "52000000", "energy_full", str(ENERGY_FULL),
            "energy_now", str(energy), "power_now", "20000000" if ac else "10000000",
            "voltage_now", "11800000", "voltage_min_design", "11100000",
            "capacity", str(int(round(percent))), "model_name", "FAKE50", "manufacturer", "Kelvo bench",
            "serial_number", "1"]


def main():
    work = tempfile.mkdtemp(prefix="kelvo-upower-")
    procs = []
    try:
        bed = UMockdev.Testbed.new()
        ac = bed.add_device("power_supply", "AC", None, ["type", "Mains", "online", "0"], [])
        attrs = battery_attributes(False, 90.4)
        bat = bed.add_device("power_supply", "BAT0", None, attrs, [])

        socket = os.path.join(work, "system_bus_socket")
        config = os.path.join(work, "system.conf")
        with open(config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG % socket)
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, text=True)
        procs.append(bus)
        address = bus.stdout.readline().strip()
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        procs.append(subprocess.Popen([sys.executable, "-m", "dbusmock", "--system", "--template", "logind"],
                                      env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        daemon_env = dict(env, UMOCKDEV_DIR=bed.get_root_dir(), LD_PRELOAD="libumockdev-preload.so.0")
        upowerd = subprocess.Popen(["/usr/libexec/upowerd", "-r"], env=daemon_env,
                                   stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "upowerd.log"), "w"))
        procs.append(upowerd)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            out = subprocess.run(["upower", "-d"], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 text=True).stdout
            if "FAKE50" in out and "percentage" in out:
                break
            time.sleep(0.1)
        else:
            print("failed upowerd did not show the battery", flush=True)
            return 1
        print("ready %s %d" % (address, upowerd.pid), flush=True)
        for line in sys.stdin:
            parts = line.split()
            if len(parts) != 3 or parts[0] != "set":
                print("error expected: set <ac> <percent>", flush=True)
                continue
            online, percent = parts[1] == "1", float(parts[2])
            bed.set_attribute(ac, "online", "1" if online else "0")
            values = battery_attributes(online, percent)
            for name, value in zip(values[0::2], values[1::2]):
                bed.set_attribute(bat, name, value)
            bed.uevent(ac, "change")
            bed.uevent(bat, "change")
            print("ok", flush=True)
        return 0
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
