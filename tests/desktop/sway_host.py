#!/usr/bin/env python3
"""The real kelvo in waybar's tray under sway (headless), the program on
Wayland and through Xwayland, both at once.

Each run has a mount and network namespace of its own (so Xwayland's
display and sockets meet no other), sway, waybar and a session bus run as
an unprivileged user (sway refuses root), and the fake battery is mounted
over /sys/class/power_supply. kelvo starts first and waybar 10 s later;
then: both icons whole and level icon first (from grim screenshots), a
press on the time icon through a virtual pointer opens the menu (where, and
as what), waybar restarts and the icons come back in order, Quit ends kelvo.

Exit 0 when both pass, 1 on a failure, 77 when sway or a tool is missing or
the test is not run as root.
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import host_matrix as hm  # noqa: E402

SKIP = 77
# Dropping root clears the parent-death signal; setpriv sets it again.
NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--pdeathsig", "KILL"]
POINTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wl_pointer.py")
WIDTH, HEIGHT = 800, 600


class Shot:
    def __init__(self, ppm):
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not m:
            raise e2e.Failure("grim gave no PPM")
        self.width, self.height = int(m.group(1)), int(m.group(2))
        self.pixels = ppm[m.end():]
        self.ppm = ppm

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save(self, path):
        with open(path, "wb") as f:
            f.write(self.ppm)


def inner(opts):
    """In the namespace, as root: everything else as nobody."""
    work = opts.work
    lines, row = [], {}
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "none", "/tmp/.X11-unix"], check=True)
    subprocess.run(["mount", "--bind", opts.power, "/sys/class/power_supply"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], stderr=subprocess.DEVNULL)
    run = os.path.join(work, "run")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "config", "waybar"), exist_ok=True)
    os.makedirs(run, exist_ok=True)
    os.chmod(run, 0o700)
    with open(os.path.join(home, "sway.conf"), "w") as f:
        f.write("output HEADLESS-1 resolution %dx%d\ndefault_border none\nxwayland enable\nseat seat0 hide_cursor 0\n" % (WIDTH, HEIGHT))
    with open(os.path.join(home, "config", "waybar", "config"), "w") as f:
        json.dump({"layer": "top", "position": "top", "height": 26, "modules-right": ["tray"],
                   "tray": {"spacing": 4}}, f)
    subprocess.run(["chown", "-R", "nobody:nogroup", run, home, work], check=True)
    # What nobody runs, where nobody can read it: the checkout may sit in a
    # 0700 home folder. The program's folder (what it finds beside itself
    # too) is bound read-only into the work folder, the pointer copied.
    program = os.path.join(work, "program")
    os.makedirs(program)
    subprocess.run(["mount", "--bind", "-o", "ro", os.path.dirname(os.path.abspath(opts.kelvo)), program],
                   check=True)
    kelvo_program = os.path.join(program, os.path.basename(opts.kelvo))
    pointer_script = os.path.join(work, os.path.basename(POINTER))
    shutil.copyfile(POINTER, pointer_script)
    os.chmod(pointer_script, 0o644)
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": run,
           "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "share"),
           "LANG": os.environ.get("LANG", "C.UTF-8"), "GVFS_DISABLE_FUSE": "1"}
    procs = []

    def spawn(args, log, extra=None):
        p = subprocess.Popen(NOBODY + args, env=dict(env, **(extra or {})), cwd=home,
                             stdout=open(os.path.join(work, log), "wb"), stderr=subprocess.STDOUT,
                             preexec_fn=e2e.die_with_parent)
        procs.append(p)
        return p

    def run_(args, extra=None, **kw):
        return subprocess.run(NOBODY + args, env=dict(env, **(extra or {})), cwd=home, **kw)

    ok = False
    try:
        bus = subprocess.Popen(NOBODY + ["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                               stdout=subprocess.PIPE, stderr=open(os.path.join(work, "dbus.log"), "wb"),
                               preexec_fn=e2e.die_with_parent)
        procs.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = e2e.Lines(bus.stdout).next("the session bus's address").strip()
        spawn(["sway", "-c", os.path.join(home, "sway.conf")], "sway.log",
              {"WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_HEADLESS_OUTPUTS": "1",
               "WLR_LIBINPUT_NO_DEVICES": "1"})
        socket = e2e.wait_for("sway's socket", lambda: next(
            (n for n in sorted(os.listdir(run)) if re.fullmatch(r"wayland-\d+", n)), None), timeout=10)
        env["WAYLAND_DISPLAY"] = socket
        swaysock = e2e.wait_for("sway's IPC socket", lambda: next(
            (os.path.join(run, n) for n in os.listdir(run) if n.startswith("sway-ipc")), None), timeout=10)
        env["SWAYSOCK"] = swaysock

        def shot():
            return Shot(run_(["grim", "-t", "ppm", "-"], stdout=subprocess.PIPE, check=True).stdout)

        def pointer(action, x, y):
            run_([sys.executable, pointer_script, str(WIDTH), str(HEIGHT), action, str(x), str(y)], check=True,
                 timeout=20)

        art = {n: e2e.read_ico(os.path.join(opts.res, n + ".ico")) for n in ("img80_5", "imgBattery")}

        def icons():
            s = shot()
            found = {}
            for name, a in art.items():
                places = hm.find_art(s, a, range(0, 40))
                if len(places) == 1:
                    found[name] = (places[0][0], places[0][1], 16 * places[0][2])
            return found if len(found) == 2 else None

        def in_order(found):
            return found["imgBattery"][0] > found["img80_5"][0]

        kelvo_env = {"QT_QPA_PLATFORM": "wayland"}
        if opts.variant == "xwayland":
            # Its display number skips those whose lock files other X
            # servers hold in the shared /tmp.
            sock = e2e.wait_for("Xwayland", lambda: next(
                (n for n in os.listdir("/tmp/.X11-unix") if re.fullmatch(r"X\d+", n)), None), timeout=10)
            kelvo_env = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": ":" + sock[1:]}
            time.sleep(0.5)
        kelvo = spawn([kelvo_program], "kelvo.log", kelvo_env)
        time.sleep(hm.LATE)
        waybar = spawn(["waybar"], "waybar.log")
        found = e2e.wait_for("both icons in waybar, which came %d s after kelvo" % hm.LATE, icons, timeout=15,
                             step=0.5)
        time.sleep(1.0)
        found = e2e.wait_for("both icons, settled", icons, timeout=10, step=0.5)
        row["icons"], row["late host"] = "yes", "yes"
        row["order"] = "level, time" if in_order(found) else "time, level"
        row["crisp"] = "yes, %s" % "/".join(sorted({"%d px" % s for (_, _, s) in found.values()}))
        lines.append("waybar started %d s after kelvo: both icons show whole (%s), %s." % (
            hm.LATE, row["crisp"], "level icon first" if in_order(found) else "time icon first"))
        if opts.shots:
            s = shot()
            subprocess.run(["convert", "ppm:-", "-crop", "%dx30+0+0" % WIDTH, "+repage",
                            os.path.join(opts.shots, "waybar-%s.png" % opts.variant)], input=s.ppm, check=True)
        if not in_order(found):
            raise e2e.Failure("the time icon reads first: %s" % found)

        # The menu, from a press through the virtual pointer.
        t = found["imgBattery"]
        cx, cy = t[0] + t[2] // 2, t[1] + t[2] // 2
        xwayland = opts.variant == "xwayland"

        def press_time_icon(x, y):
            if not xwayland:
                pointer("click", x, y)
                return
            # sway 1.7's wlroots crashes when a virtual pointer meets
            # Xwayland: hand on the press the way waybar does, over the bus.
            names = run_(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                          "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
                         stdout=subprocess.PIPE, text=True).stdout
            item = re.search(r"org\.kde\.StatusNotifierItem-\d+-2", names)
            if not item:
                raise e2e.Failure("no time item on the bus")
            run_(["gdbus", "call", "--session", "--dest", item.group(0), "--object-path", "/StatusNotifierItem",
                  "--method", "org.kde.StatusNotifierItem.Activate", str(x), str(y)], stdout=subprocess.DEVNULL,
                 timeout=10)

        if not xwayland:
            pointer("move", 400, 400)
        time.sleep(0.5)
        before = shot()
        press_time_icon(cx, cy)
        time.sleep(1.5)
        after = shot()
        box = None
        for y in range(0, HEIGHT):
            for x in range(0, WIDTH, 2):
                on_icon = abs(x - cx) <= t[2] // 2 + 4 and abs(y - cy) <= t[2] // 2 + 4
                if not on_icon and before.at(x, y) != after.at(x, y):
                    box = (min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)) if box else (x, y, x, y)
        tree = run_(["swaymsg", "-t", "get_tree"], stdout=subprocess.PIPE, text=True).stdout
        tiled = '"app_id": "kelvo"' in tree or '"class": "kelvo"' in tree
        if box is None:
            row["menu"] = "nothing opens"
        else:
            w, h = box[2] - box[0] + 1, box[3] - box[1] + 1
            inside = box[0] <= cx <= box[2] and box[1] <= cy <= box[3]
            # Our own menu must leave the pointer outside; a menu the host
            # shows (on Wayland) is the host's to place.
            beside = (not tiled and (not inside or not xwayland) and w < WIDTH // 2 and h < HEIGHT // 2
                      and box[1] <= t[1] + t[2] + 30 and box[0] <= cx + 40 and cx - 40 <= box[2])
            row["menu"] = ("beside the icon" if beside else
                           "a %s window %dx%d at %d,%d" % ("tiled" if tiled else "", w, h, box[0], box[1]))
        lines.append("A press on the time icon: the menu shows as %s." % row["menu"])
        if opts.shots and box:
            subprocess.run(["convert", "ppm:-", "-crop", "%dx%d+0+0" % (WIDTH, min(HEIGHT, box[3] + 20)), "+repage",
                            os.path.join(opts.shots, "waybar-%s-menu.png" % opts.variant)], input=after.ppm,
                           check=True)
        menu_ok = row["menu"] == "beside the icon"
        # Closed by a press elsewhere (or Esc).
        if xwayland:
            run_(["xdotool", "key", "Escape"], {"DISPLAY": kelvo_env["DISPLAY"]})
        else:
            pointer("click", 400, 500)
        time.sleep(1.0)

        waybar.terminate()
        e2e.ended(waybar, "waybar after SIGTERM")
        time.sleep(1.0)
        waybar = spawn(["waybar"], "waybar-2.log")
        found = e2e.wait_for("both icons after waybar restarted", icons, timeout=15, step=0.5)
        time.sleep(1.0)
        found = e2e.wait_for("both icons after the restart, settled", icons, timeout=10, step=0.5)
        row["host restart"] = "yes, in order" if in_order(found) else "yes, out of order"
        lines.append("waybar restarted: both icons back, %s." % (
            "level icon first" if in_order(found) else "time icon first"))
        if not in_order(found):
            raise e2e.Failure("after the restart the time icon reads first")

        if menu_ok and not xwayland:
            t = found["imgBattery"]
            cx, cy = t[0] + t[2] // 2, t[1] + t[2] // 2
            pointer("click", cx, cy)
            time.sleep(1.5)
            pointer("click", box[0] + (box[2] - box[0]) // 2, box[1] + (box[3] - box[1]) * 11 // 12)

        else:
            kelvo.terminate()
        e2e.ended(kelvo, "kelvo after it was asked to end", timeout=60)
        e2e.wait_for("the icons to go", lambda: not icons(), timeout=20, step=0.5)
        quit_by_menu = menu_ok and not xwayland
        row["quit"] = "yes" if quit_by_menu else "SIGTERM: icons gone"
        lines.append("%s: kelvo ended and both icons left waybar." % ("Quit" if quit_by_menu else "SIGTERM"))
        ok = menu_ok
        if not menu_ok:
            lines.append("FAILED: the menu does not open beside the icon")
    except (e2e.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError) as e:
        lines.append("FAILED: %s (logs in %s)" % (e, work))
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        with open(os.path.join(work, "result.json"), "w") as f:
            json.dump({"ok": ok, "lines": lines, "row": row}, f)
    return 0 if ok else 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True)
    ap.add_argument("--res", required=True)
    ap.add_argument("--report")
    ap.add_argument("--shots")
    ap.add_argument("--inner", action="store_true")
    ap.add_argument("--work")
    ap.add_argument("--power")
    ap.add_argument("--variant", choices=["wayland", "xwayland"])
    opts = ap.parse_args()
    if opts.inner:
        return inner(opts)

    tools = ["sway", "waybar", "grim", "Xwayland", "dbus-daemon", "setpriv", "unshare", "mount", "convert"]
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return SKIP
    if os.geteuid() != 0:
        print("SKIP: sway runs as nobody here, which takes root to arrange")
        return SKIP
    if opts.shots:
        os.makedirs(opts.shots, exist_ok=True)
        os.chmod(opts.shots, 0o777)
    results = {}

    def one(variant):
        work = tempfile.mkdtemp(prefix="kelvo-sway-")
        os.chmod(work, 0o755)
        power = os.path.join(work, "power_supply")
        e2e.write_battery(power, False, 84)
        subprocess.run(["chmod", "-R", "a+rX", power])
        args = ["unshare", "-m", "-n", "--propagation", "private", sys.executable, os.path.abspath(__file__),
                "--inner", "--kelvo", os.path.abspath(opts.kelvo), "--res", os.path.abspath(opts.res),
                "--work", work, "--power", power, "--variant", variant]
        if opts.shots:
            args += ["--shots", os.path.abspath(opts.shots)]
        try:
            subprocess.run(args, timeout=170, preexec_fn=e2e.die_with_parent)
        except subprocess.TimeoutExpired:
            print("the %s run was still going after 170 s and was killed" % variant)
        try:
            with open(os.path.join(work, "result.json")) as f:
                results[variant] = json.load(f)
        except OSError:
            results[variant] = {"ok": False, "lines": ["FAILED: no result (logs in %s)" % work], "row": {}}
        if results[variant]["ok"]:
            shutil.rmtree(work, ignore_errors=True)

    threads = [threading.Thread(target=one, args=(v,)) for v in ("wayland", "xwayland")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    columns = ["icons", "order", "crisp", "menu", "late host", "host restart", "quit"]
    table = ["| program on | " + " | ".join(columns) + " |", "|" + "---|" * (len(columns) + 1)]
    for v in ("wayland", "xwayland"):
        r = results[v]
        table.append("| %s | %s |" % ("Wayland" if v == "wayland" else "Xwayland",
                                       " | ".join(r["row"].get(c, "–") for c in columns)))
        print("== sway + waybar, kelvo on %s: %s" % (v, "passed" if r["ok"] else "FAILED"))
        for line in r["lines"]:
            print("   " + line)
    print("\n".join(table))
    if opts.report:
        with open(opts.report, "w") as f:
            f.write("kelvo in waybar's tray under headless sway:\n\n" + "\n".join(table) + "\n")
    failed = [v for v in results if not results[v]["ok"]]
    print("%d passed, %d failed" % (2 - len(failed), len(failed)))
    return 0 if not failed else 1


if __name__ == "__main__":
    sys.exit(main())
