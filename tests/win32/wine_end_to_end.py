#!/usr/bin/env python3
"""The real kelvo.exe under wine, on wine's own desktop.

`wine explorer /desktop=NAME,800x600` draws a desktop with a task bar whose
notification area draws the icons and takes clicks. The program runs in a
private mount namespace where a fake battery (the charge_* files wine reads)
is bind-mounted over /sys/class/power_supply, so it has no test hook at all.
Everything is driven by real pointer moves, clicks and key presses (xdotool)
and checked from screenshots and from the files the program writes:

  the tray pictures pixel for pixel, on battery with and without an
  estimate and on AC power; the tip; the menu on a left press and nothing
  on a right press;
  the log started from frmStart, written in CP932 with CR LF line ends; the
  5-minute alert window at the centre of the screen; frmConfig changed
  with its access key and saved to its INI file; Quit ending the program and
  taking both icons with it.

Wine is not Windows. What it does differently is left unchecked here and
written down in docs/windows.md: SetForegroundWindow from a timer is never
refused (no foreground lock), GetForegroundWindow does not see windows of
other X clients, and wine's task bar shows buttons for owned windows.

Exit 0 when all checks pass, 1 on a failure, 77 (skipped) when a tool or a
mount namespace is not available. --shots DIR keeps the screenshots the
documentation shows.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from end_to_end import Failure, first_line, namespace_prefix, read_ico, wait_for  # noqa: E402

SKIP = 77
TOOLS = ["Xvfb", "xdotool", "import", "convert", "unshare", "mount", "localedef"]
WIDTH, HEIGHT = 800, 600
PICTURE = 16
TASKBAR_TOP = HEIGHT - 30


class Screen:
    def __init__(self, env):
        ppm = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=env, check=True,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        if not m or m.group(3) != b"255":
            raise Failure("screenshot is not an 8-bit PPM")
        self.width = int(m.group(1))
        self.pixels = ppm[m.end():]
        self.ppm = ppm

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def save(self, path, crop=None, scale=None):
        args = ["convert", "ppm:-"]
        if crop:
            x, y, w, h = crop
            args += ["-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage"]
        if scale:
            args += ["-scale", scale]
        subprocess.run(args + [path], input=self.ppm, check=True)

    def differs(self, other, box):
        x0, y0, w, h = box
        return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if self.at(x, y) != other.at(x, y))


def write_battery(root, ac_online, percent):
    """A notebook battery as wine reads it: charge_* in µAh, not energy_*."""
    for supply, attrs in {
        "AC": {"type": "Mains", "online": "1" if ac_online else "0"},
        "BAT0": {"type": "Battery", "present": "1", "status": "Charging" if ac_online else "Discharging",
                 "charge_full": "5000000", "charge_full_design": "5000000",
                 # Half a percent over, since wine drops the fraction.
                 "charge_now": str(percent * 50000 + 25000),
                 "current_now": "1000000", "voltage_now": "12000000"},
    }.items():
        os.makedirs(os.path.join(root, supply), exist_ok=True)
        for name, text in attrs.items():
            path = os.path.join(root, supply, name)
            with open(path + ".new", "w") as f:
                f.write(text + "\n")
            os.replace(path + ".new", path)


def find_picture(shot, art, area):
    """Where the picture shows 1:1 inside area (x0, y0, x1, y1), or None."""
    x0, y0, x1, y1 = area
    drawn = [(x, y, art[y][x]) for y in range(PICTURE) for x in range(PICTURE) if art[y][x] is not None]
    first = drawn[0]
    for oy in range(y0, y1 - PICTURE + 1):
        for ox in range(x0, x1 - PICTURE + 1):
            if shot.at(ox + first[0], oy + first[1]) != first[2]:
                continue
            if all(shot.at(ox + x, oy + y) == colour for x, y, colour in drawn):
                return ox, oy
    return None


def hold_clipboard(env, text):
    """An X client that owns the CLIPBOARD selection with this text until it
    is ended, as an editor the text was copied from would."""
    holder = ("import sys, tkinter\n"
              "root = tkinter.Tk()\nroot.withdraw()\n"
              "root.clipboard_clear()\nroot.clipboard_append(sys.argv[1])\nroot.update()\n"
              "print('held', flush=True)\nroot.mainloop()\n")
    p = subprocess.Popen([sys.executable, "-c", holder, text], env=env, stdout=subprocess.PIPE)
    if p.stdout.readline().strip() != b"held":
        raise Failure("no clipboard holder")
    return p


def processes_named(name):
    """Pids of the processes whose command line names this run's program."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if name.encode() + b".exe" in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kelvo", required=True, help="kelvo.exe")
    ap.add_argument("--help-file", required=True)
    ap.add_argument("--res", required=True, help="the folder of the .ico files")
    ap.add_argument("--wine-run", required=True, help="scripts/wine-run")
    ap.add_argument("--shots", help="keep the screenshots here")
    opts = ap.parse_args()
    opts.wine_run = os.path.abspath(opts.wine_run)

    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        print("SKIP: missing " + ", ".join(missing))
        return SKIP
    ns = namespace_prefix()
    if ns is None:
        print("SKIP: no private mount namespace for the fake battery")
        return SKIP

    work = tempfile.mkdtemp(prefix="kelvo-wine-e2e-")
    procs = []
    last = [None]  # the latest screenshot, kept when a check fails
    kept = False
    try:
        # The program under a name of this run's own: the settings file is
        # named after the executable, so parallel runs in one wine prefix
        # do not share it.
        app = os.path.join(work, "app")
        os.makedirs(app)
        name = "kelvo%d" % os.getpid()
        shutil.copy(opts.kelvo, os.path.join(app, name + ".exe"))
        shutil.copy(opts.help_file, os.path.join(app, "KELVO.HLP"))
        power = os.path.join(work, "power_supply")
        write_battery(power, False, 30)

        env = dict(os.environ)
        for var in ["WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER"]:
            env.pop(var, None)
        r, w = os.pipe()
        xlog = open(os.path.join(work, "xvfb.log"), "wb")
        procs.append(subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                                       "-nolisten", "tcp", "-noreset", "-dpi", "96"], pass_fds=(w,), stdout=xlog,
                                      stderr=subprocess.STDOUT))
        os.close(w)
        env["DISPLAY"] = ":" + first_line(r, "Xvfb's display number")

        # The settings folder of the prefix's user: Window on, so that the
        # warnings open their alert windows.
        prefix_probe = subprocess.run([opts.wine_run, "cmd", "/c", "echo", "%APPDATA%"], env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, cwd=app)
        appdata = prefix_probe.stdout.strip().splitlines()[-1].strip()
        prefix = os.environ.get("KELVO_WINEPREFIX") or os.path.join(
            os.path.dirname(os.path.abspath(opts.wine_run)), "..", "build-win", "wine-prefix")
        m = re.match(r"^C:\\(.*)$", appdata, re.I)
        if not m:
            raise Failure("unexpected %%APPDATA%%: %r" % appdata)
        settings_dir = os.path.join(prefix, "drive_c", *m.group(1).split("\\"), "Kelvo")
        os.makedirs(settings_dir, exist_ok=True)
        ini = os.path.join(settings_dir, name + ".ini")
        with open(ini, "w") as f:
            f.write("[BATTERY]\nWindow=True\n")

        started = time.monotonic()
        script = 'mount --bind "$1" /sys/class/power_supply && shift && exec "$@"'
        log = open(os.path.join(work, "wine.log"), "wb")
        desktop = subprocess.Popen(ns + ["sh", "-c", script, "sh", power, opts.wine_run, "explorer",
                                         "/desktop=%s,%dx%d" % (name, WIDTH, HEIGHT), name + ".exe"],
                                   env=env, cwd=app, stdout=log, stderr=subprocess.STDOUT)
        procs.append(desktop)

        def note(text):
            print(text)

        def shot():
            last[0] = Screen(env)
            return last[0]

        def xdo(*args):
            subprocess.run(["xdotool"] + [str(a) for a in args], env=env, check=True)

        def focused(*titles, give=False):
            """Waits until wine has given the X keyboard focus to this window:
            with no window manager, keys pressed before that are lost. With
            give, a window that has come up without it is given it (wine
            now and then leaves the X focus where a window of another X
            client had it); never where the check is the focus itself."""
            seen = [""]

            def check():
                seen[0] = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         text=True).stdout.strip()
                return seen[0] in titles
            try:
                # A deadline for a broken program: a loaded machine can take
                # seconds to show a box.
                wait_for("the keyboard at %s" % (titles,), check, timeout=20, step=0.2)
            except Failure:
                shown = [w for t in titles for w in subprocess.run(
                    ["xdotool", "search", "--onlyvisible", "--name", "^%s$" % t], env=env, stdout=subprocess.PIPE,
                    stderr=subprocess.DEVNULL, text=True).stdout.split()]
                if not give or not shown:
                    raise Failure("the keyboard stays at %r, not at %s" % (seen[0], titles))
                xdo("windowfocus", shown[0])
                try:
                    wait_for("the keyboard at %s" % (titles,), check, timeout=5, step=0.2)
                except Failure:
                    raise Failure("the keyboard stays at %r, not at %s" % (seen[0], titles))
            # Wine takes the X focus event in a moment more.
            time.sleep(0.5)

        pictures = {}

        def picture(n):
            if n not in pictures:
                pictures[n] = read_ico(os.path.join(opts.res, n + ".ico"))
            return pictures[n]

        tray = (WIDTH - 120, TASKBAR_TOP, WIDTH, HEIGHT)

        def icons(level, minutes, timeout=10.0):
            found = {}

            def check():
                s = shot()
                found["level"] = find_picture(s, picture(level), tray)
                found["time"] = find_picture(s, picture(minutes), tray)
                found["shot"] = s
                return found["level"] and found["time"]
            try:
                wait_for("%s and %s in the tray" % (level, minutes), check, timeout=timeout, step=0.25)
            except Failure:
                found["shot"].save(os.path.join(work, "failed.png"))
                raise
            return found["level"], found["time"], found["shot"]

        level_at, time_at, first = icons("img30_5", "imgBattery", timeout=30)
        note("Start to icons under wine: %.1f s (wine's desktop started with the program)." %
             (time.monotonic() - started))
        note("30 %% on battery, no estimate: the tray shows img30_5 and imgBattery pixel for pixel "
             "(level at %s, time at %s)." % (level_at, time_at))
        centre = (time_at[0] + 8, time_at[1] + 8)
        background = first.at(10, 10)

        # Pointing at the time icon: its tip comes up above the task bar.
        xdo("mousemove", centre[0], centre[1])
        time.sleep(0.3)
        xdo("mousemove", centre[0] + 1, centre[1])
        above_tray = (WIDTH - 300, TASKBAR_TOP - 40, 300, 40)
        tip = wait_for("the tip", lambda: (lambda s: s if s.differs(first, above_tray) > 50 else None)(shot()),
                       timeout=20, step=0.25)
        note("Pointing at the time icon shows its tip.")
        if opts.shots:
            tip.save(os.path.join(opts.shots, "windows-tray.png"), (WIDTH - 220, HEIGHT - 50, 220, 50), "200%")
        xdo("mousemove", 200, 200)
        time.sleep(1.0)
        rest = shot()

        # Above the band where the tip shows: only the menu reaches up here.
        menu_area = (WIDTH - 260, TASKBAR_TOP - 200, 260, 160)

        def menu_open():
            s = shot()
            return s if s.differs(rest, menu_area) > 500 else None

        # A right press does nothing.
        xdo("mousemove", centre[0], centre[1], "click", 3)
        time.sleep(1.5)
        opened = menu_open()
        if opened:
            opened.save(os.path.join(work, "failed.png"))
            rest.save(os.path.join(work, "before.png"))
            raise Failure("a right press on the time icon opened something")
        note("Right press on the time icon: nothing opens.")

        def visible_windows():
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            return [subprocess.run(["xdotool", "getwindowname", i], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True).stdout.strip() for i in ids]

        def close_menu():
            # A press outside closes it (the keyboard may be elsewhere).
            xdo("mousemove", 200, 200, "click", 1)
            wait_for("the menu to close", lambda: not menu_open(), timeout=20, step=0.2)
            # The tray takes the next press once the menu's loop has ended.
            time.sleep(1.0)

        def open_menu():
            xdo("mousemove", centre[0], centre[1], "click", 1)
            return wait_for("the menu", menu_open, timeout=20, step=0.2)

        def choose(item):
            """Clicks the menu's item: the menu's box from what changed on
            screen (its left border runs down to its bottom), six items of
            equal height inside a 3-pixel frame."""
            s = last[0]
            x0, y0, w, h = menu_area
            changed = [(x, y) for y in range(y0, y0 + h) for x in range(x0, x0 + w) if s.at(x, y) != rest.at(x, y)]
            left = min(x for x, _ in changed)
            top = min(y for _, y in changed)
            bottom = top
            while bottom + 1 < HEIGHT and s.at(left, bottom + 1) == s.at(left, top + 4):
                bottom += 1
            inner = bottom - top + 1 - 6
            y = top + 3 + inner * (2 * item + 1) // 12
            xdo("mousemove", left + 30, y)
            time.sleep(0.3)
            xdo("click", 1)
            # Under a loaded machine wine now and then drops the press: the
            # menu is still open, and the item is pressed again.
            try:
                wait_for("the menu to close", lambda: not menu_open(), timeout=2, step=0.2)
            except Failure:
                xdo("click", 1)

        s = open_menu()
        note("Left press on the time icon opens the menu.")
        if opts.shots:
            s.save(os.path.join(opts.shots, "windows-menu.png"), (WIDTH - 150, HEIGHT - 140, 150, 140), "200%")

        # Logging from frmStart: Enter presses Start, Enter closes the message.
        choose(0)
        focused("Kelvo・ﾛｸﾞ")
        if opts.shots:
            time.sleep(0.5)
            shot().save(os.path.join(opts.shots, "windows-start.png"), (260, 250, 280, 100), "200%")
        xdo("key", "Return")
        log_file = os.path.join(app, "KELVO.LOG")
        wait_for("KELVO.LOG", lambda: os.path.exists(log_file), timeout=20)
        focused("Kelvo")
        xdo("key", "Return")
        note("ログ開始, then Enter in frmStart and on its message: KELVO.LOG is there.")

        # The battery falls a percent every seven seconds: an estimate of a
        # few minutes, below all three warning levels.
        for percent in (29, 28):
            time.sleep(7.0)
            write_battery(power, False, percent)
        mid = (WIDTH // 2, HEIGHT // 2)

        def alert_at_centre(s):
            # frm05min's upper right corner is the centre of the screen, to
            # the pixel: its last column is x = 399, its first row y = 300.
            x, y = mid
            return (s.at(x - 1, y) != background and s.at(x - 1, y + 20) != background and
                    s.at(x, y) == background and s.at(x - 1, y - 1) == background)
        s = wait_for("the 5-minute alert window", lambda: (lambda s: s if alert_at_centre(s) else None)(shot()),
                     timeout=10, step=0.25)
        note("At 28 % falling a percent per 7 s the estimate is under five minutes: frm05min opens "
             "(only the most urgent warning is given) with its upper right corner at the centre of the "
             "screen, to the pixel.")
        if opts.shots:
            s.save(os.path.join(opts.shots, "windows-alert.png"), (240, 290, 170, 95), "200%")
        minutes = [m for m in range(10) if find_picture(s, picture("imgMinute_%02d" % m), tray)]
        if not minutes or not find_picture(s, picture("img20_0"), tray):
            s.save(os.path.join(work, "failed.png"))
            raise Failure("with an estimate of minutes the tray shows no img20_0 and minute picture")
        note("The tray shows img20_0 and imgMinute_%02d pixel for pixel." % minutes[0])
        # It raises itself and takes the focus (wine has no foreground lock),
        # so Enter presses its button, once wine has handed the keyboard to
        # its window (keys pressed before that are lost).
        focused("残量警告")
        xdo("key", "Return")
        wait_for("the alert window to close", lambda: not alert_at_centre(shot()), timeout=20)
        note("Enter presses its button and it closes.")

        # On AC power: the AC picture, and the level picture follows the
        # percent with the next change of the tip.
        write_battery(power, True, 28)
        icons("img20_5", "imgACLine")
        note("AC plugged in at 28 %: the tray shows img20_5 and imgACLine pixel for pixel.")

        # On AC power no warning opens its window while these run; one that
        # came with the estimate's later changes is closed first.
        for _ in range(3):
            alerts = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^残量"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
            if not alerts:
                break
            title = subprocess.run(["xdotool", "getwindowname", alerts[0]], env=env, stdout=subprocess.PIPE,
                                   text=True).stdout.strip()
            xdo("windowfocus", alerts[0])
            focused(title)
            xdo("key", "Return")
            time.sleep(1.0)

        # frmConfig: Alt+S into the step group, Right to 3 %, Enter saves.
        xdo("mousemove", 200, 200)
        time.sleep(0.5)
        rest = shot()
        open_menu()
        choose(2)
        focused("Kelvo設定")
        if opts.shots:
            time.sleep(0.5)
            shot().save(os.path.join(opts.shots, "windows-config.png"), (250, 205, 300, 190), "200%")
        # Alt+S, the frame's access key, puts the focus on its first option;
        # Right moves to and selects 3 %.
        xdo("key", "alt+s")
        time.sleep(0.3)
        xdo("key", "Right")
        time.sleep(0.3)
        xdo("key", "Return")
        want = "[BATTERY]\nWindow=True\nStep=3\nCount=7\nReserve=0\nTalk=False\n"
        seen = [b""]

        def saved():
            seen[0] = open(ini, "rb").read()
            return seen[0].decode() == want
        try:
            wait_for("the settings saved", saved, timeout=20)
        except Failure:
            raise Failure("%s.ini holds %r" % (name, seen[0]))
        note("条件設定, Alt+S, Right, Enter: %s.ini holds Step=3 and the other four keys, the key that "
             "was there kept in its place." % name)

        # A second start in the same session says so and exits; the tray
        # keeps one pair of icons.
        second = subprocess.Popen([opts.wine_run, name + ".exe"], env=env, cwd=app, stdout=log,
                                  stderr=subprocess.STDOUT)
        procs.append(second)
        # Its box is a window of its own on the X display, outside wine's
        # desktop, and with no window manager it gets the keyboard only
        # when given it.
        def second_box():
            return second.poll() is not None or subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^Kelvo$"], env=env, stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL, text=True).stdout.split()
        box = wait_for("the second start's message box", second_box, timeout=30, step=0.25)
        # Under a loaded machine wine has now and then ended the box before
        # it could be seen; the refusal itself is the exit status.
        seen = box is not True
        if seen:
            xdo("windowfocus", box[0])
            focused("Kelvo")
            xdo("key", "Return")
        try:
            status = second.wait(timeout=10)
        except subprocess.TimeoutExpired:
            raise Failure("a second start is still running")
        if status != 1:
            raise Failure("a second start ended with %s, not 1" % status)
        note("A second start exits (1)%s." % (", after saying so in a message box" if seen else
                                                " (its message box was not seen)"))

        # A double click: the first press opens the menu above the pointer,
        # the second chooses nothing (under wine it lands on the task bar,
        # which closes the menu).
        xdo("mousemove", centre[0], centre[1], "click", "--repeat", 2, "--delay", 120, 1)
        time.sleep(2.0)
        opened = [n for n in visible_windows() if n in ("Kelvo", "Kelvo・ﾛｸﾞ", "Kelvo設定", "Kelvo ヘルプ")]
        if not processes_named(name) or opened:
            raise Failure("a double click on the time icon chose an item of the menu (%s)" %
                          (opened or "the program ended"))
        if menu_open():
            close_menu()
        note("Double click on the time icon: nothing is chosen, the program runs on.")

        # The log again: ログ中止 (OK), then ログ開始 with a name in a folder
        # that does not exist, then the right name and a memo of three lines
        # pasted from the clipboard (Tab selects the memo, Ctrl+V replaces it).
        xdo("mousemove", 200, 200)
        time.sleep(1.0)
        rest = shot()
        open_menu()
        choose(1)
        focused("Kelvo", give=True)
        xdo("key", "Return")
        time.sleep(1.0)
        open_menu()
        choose(0)
        focused("Kelvo・ﾛｸﾞ", give=True)
        # A name in a folder that does not exist: the failure message is
        # owned by frmStart and modal to the program (a press on the icon
        # only brings it to the front), and frmStart has the keyboard again
        # once it is closed.
        xdo("type", "--delay", 50, "nofolder/k.log")
        xdo("key", "Return")
        focused("Kelvo", give=True)
        xdo("mousemove", centre[0], centre[1], "click", 1)
        time.sleep(1.5)
        if menu_open():
            raise Failure("the menu opened while a message box was up")
        focused("Kelvo")
        xdo("key", "Return")
        focused("Kelvo・ﾛｸﾞ")
        note("ログファイルが開けません: the tray icon only brings the box to the front; after Enter the "
             "keyboard is back in frmStart.")
        xdo("key", "End", "shift+Home")
        xdo("type", "--delay", 50, "KELVO.LOG")
        procs.append(hold_clipboard(env, "line1\r\nline2\nline3"))
        xdo("key", "Tab")
        time.sleep(0.3)
        xdo("key", "ctrl+v")
        time.sleep(0.5)
        xdo("key", "Return")
        wait_for("the log restarted", lambda: open(log_file, "rb").read().startswith(b'"line1'), timeout=20)
        focused("Kelvo", give=True)
        xdo("key", "Return")
        note("ログ中止 and ログ開始 again with the pasted memo.")

        write_battery(power, True, 95)
        icons("img90_5", "imgACLine")
        note("Charged to 95 % on AC: img90_5 and imgACLine.")

        data = open(log_file, "rb").read()
        lines = data.split(b"\r\n")
        if b"\r\r" in data or lines[-1] != b"" or any(b"\n" in line for line in lines):
            raise Failure("KELVO.LOG does not end each line with one CR LF: %r" % data[:200])
        headings = "\"電源\",\"通算時間\",\"充電量\",\"放電率\"".encode("cp932")
        # Wine may hand the clipboard's LF over as CR LF; either way each
        # break is a space.
        if (not re.fullmatch(rb'"line1 +line2 +line3",3,7,0', lines[0]) or lines[1] != headings or
                not lines[2].startswith(b'"AC",')):
            raise Failure("KELVO.LOG starts %r" % lines[:3])
        note("KELVO.LOG: the pasted memo on one line (%r), the headings in CP932, %d data lines, every line "
             "ended by CR LF." % (lines[0], len(lines) - 3))

        # Quit: the last item. The program ends and both icons go.
        rest = shot()
        open_menu()
        choose(5)

        def gone():
            s = shot()
            return s if not (find_picture(s, picture("img90_5"), tray) or
                             find_picture(s, picture("imgACLine"), tray)) else None
        wait_for("both icons to leave the tray", gone, timeout=8)
        wait_for("the program to end", lambda: not processes_named(name), timeout=8)
        note("終了: the program has ended and both icons are gone from wine's tray.")
        return 0
    except Failure as e:
        if last[0] is not None:
            last[0].save(os.path.join(work, "last.png"))
        print("FAIL: %s (files kept in %s)" % (e, work))
        if os.environ.get("KELVO_E2E_HOLD"):
            print("holding the desktop on %s for a look" % env.get("DISPLAY"))
            sys.stdout.flush()
            time.sleep(float(os.environ["KELVO_E2E_HOLD"]))
        kept = True
        return 1
    finally:
        for pid in processes_named(name) if "name" in locals() else []:
            try:
                os.kill(pid, 15)
            except OSError:
                pass
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
        if "ini" in locals() and os.path.exists(ini):
            os.remove(ini)
        if not kept:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
