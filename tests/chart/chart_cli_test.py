#!/usr/bin/env python3
"""kelvo-chart as a program: the SVG read back by an XML parser, the PNG by
ImageMagick, logs in both code pages as the replay's own log writer makes
them, and refusals that leave no picture behind."""
import os
import re
import resource
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

chart, replay = sys.argv[1], sys.argv[2]
sanitized = len(sys.argv) > 3 and sys.argv[3] == "1"
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, **kw)


SVG = "{http://www.w3.org/2000/svg}"
LEVEL, WARNING, SOURCE, AC, FRAME = (31, 119, 180), (214, 39, 40), (117, 107, 177), (255, 237, 160), (64, 64, 64)


def colour(style, key):
    m = re.search(key + r":rgb\(([\d.]+)%,([\d.]+)%,([\d.]+)%\)", style)
    return tuple(round(float(v) * 2.55) for v in m.groups()) if m else None


def subpaths(d):
    """Each subpath of an absolute M/L/Z path as a list of points."""
    out = []
    for part in re.split(r"(?=M )", d.strip()):
        nums = [float(v) for v in re.findall(r"-?[\d.]+", part)]
        if len(nums) >= 4:  # cairo ends a closed path with a lone move
            out.append(list(zip(nums[0::2], nums[1::2])))
    return out


def paths(root, key, rgb):
    found = []
    for p in root.iter(SVG + "path"):
        if colour(p.get("style", ""), key) == rgb:
            found += subpaths(p.get("d"))
    return found


with tempfile.TemporaryDirectory() as tmp:
    # Constant 60 s a percent from 100% down to 0%, then ten minutes of
    # charging: the estimate is exact, so each warning comes exactly its
    # minutes before the end of the discharge.
    trace = os.path.join(tmp, "run.csv")
    with open(trace, "w") as f:
        clock = 80000
        for t in range(6000):
            f.write("%d,0,%d\n" % ((clock + t) % 86400, 100 - t // 60))
        for t in range(6000, 6600):
            f.write("%d,1,%d\n" % ((clock + t) % 86400, (t - 6000) // 60))
    end = 6599

    check(run(chart, "--help").returncode == 0, "--help")
    out = os.path.join(tmp, "run.svg")
    r = run(chart, trace, "-o", out)
    check(r.returncode == 0 and r.stderr == "", "svg exit status: " + r.stderr)
    root = ET.parse(out).getroot()
    check(root.get("width") == "1200px" and root.get("height") == "600px", "svg size")
    check(root.find(SVG + "title").text == trace, "svg title is the file name")
    desc = root.find(SVG + "desc").text
    check("time 0-%.4g h" % (end / 3600) in desc and "time left 0-2 h" in desc, "svg desc: " + desc)

    frames = [s for s in paths(root, "stroke", FRAME) if len(s) >= 4]
    check(len(frames) == 1, "one frame")
    xs, ys = [x for x, _ in frames[0]], [y for _, y in frames[0]]
    left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)

    def x_of(seconds):
        return left + (right - left) * seconds / end

    level = paths(root, "stroke", LEVEL)
    plot_level = [s for s in level if s[0][1] >= top - 1]
    check(len(plot_level) == 1, "one level line in the plot")
    line = plot_level[0]
    check(abs(line[0][0] - left) <= 1 and abs(line[0][1] - top) <= 1, "level starts at 100% on the left")
    check(abs(max(x for x, _ in line) - right) <= 1, "level runs to the right edge")
    check(abs(max(y for _, y in line) - bottom) <= 1, "level reaches 0% at the bottom")
    y50 = [y for x, y in line if abs(x - x_of(50 * 60)) < 1]
    check(any(abs(y - (top + (bottom - top) * 0.5)) <= 1 for y in y50), "level is 50% after 50 minutes")

    warnings = sorted(s[0][0] for s in paths(root, "stroke", WARNING) if len(s) == 2 and s[0][0] == s[1][0]
                      and s[0][1] <= top + 1 and s[1][1] >= bottom - 1)
    check(len(warnings) == 3, "three warning marks, got %d" % len(warnings))
    for x, minutes in zip(warnings, (30, 15, 5)):
        check(abs(x - x_of(6000 - minutes * 60)) <= 1.5, "%d-minute warning in place" % minutes)
    changes = [s for s in paths(root, "fill", SOURCE) if min(y for _, y in s) > top]
    check(len(changes) == 1 and abs(changes[0][0][0] - x_of(6000)) <= 1, "one source change, at the plug-in")
    ac = [s for s in paths(root, "fill", AC) if min(y for _, y in s) >= top - 1]
    check(len(ac) == 1 and abs(min(x for x, _ in ac[0]) - x_of(6000)) <= 1 and
          abs(max(x for x, _ in ac[0]) - right) <= 1, "AC shaded from the plug-in to the end")

    # The PNG: its size and a few pixels, through ImageMagick.
    png = os.path.join(tmp, "run.png")
    check(run(chart, "--size", "800x400", trace, "-o", png).returncode == 0, "png exit status")
    check(run("identify", "-format", "%w %h %m", png).stdout == "800 400 PNG", "png size")

    def pixel(x, y):
        text = run("convert", png, "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:").stdout
        return tuple(int(v) for v in re.findall(r"\d+", text)[:3])

    check(pixel(2, 2) == (255, 255, 255), "png background white")
    # The plot frame at this size spans 70..736 by 96..344.
    check(pixel(730, 150) == AC, "png AC shade near the right edge, got %s" % (pixel(730, 150),))
    column = [pixel(70 + 333, y) for y in range(96 + 120, 96 + 134)]  # 50 minutes in: about 50%
    check(any(abs(p[0] - LEVEL[0]) < 30 and abs(p[2] - LEVEL[2]) < 30 for p in column), "png level line at 50%")

    # Logs written by the program's own writer, in both code pages.
    for cp in ("cp932", "utf-8"):
        log = os.path.join(tmp, "k-%s.log" % cp)
        run(replay, "--log", log, "--codepage", cp, "--memo", "通勤, 電池Ｂ", "--reserve", "5", trace)
        with open(log, "rb") as f:
            head = f.read(60)
        check(("通勤".encode("cp932") in head) == (cp == "cp932"), cp + " log bytes")
        out = os.path.join(tmp, "log-%s.svg" % cp)
        r = run(chart, log, "-o", out)
        check(r.returncode == 0, cp + " log chart: " + r.stderr)
        root = ET.parse(out).getroot()
        check(root.find(SVG + "title").text == "通勤, 電池Ｂ", cp + " log memo is the title")
        check("warnings 3" in root.find(SVG + "desc").text, cp + " log warnings")
        r = run(chart, "--codepage", "utf-8" if cp == "cp932" else "cp932", log, "-o", out + ".x.svg")
        check(r.returncode == 2 and ":2: not the heading line" in r.stderr, cp + " log under the other code page")

    # A window of the time line, in the clock a trace carries (it starts at
    # 22:13:20) or in the elapsed time of replay output.
    out = os.path.join(tmp, "window.svg")
    r = run(chart, "--from", "22:30", "--to", "23:30", trace, "-o", out)
    check(r.returncode == 0, "window exit status: " + r.stderr)
    desc = ET.parse(out).getroot().find(SVG + "desc").text
    check("time %.4g-%.4g h" % (1000 / 3600, 4600 / 3600) in desc, "window on the clock: " + desc)
    check("warning labels 1;" in desc, "only the window's warnings labelled: " + desc)
    replayed = os.path.join(tmp, "run.jsonl")
    with open(replayed, "w") as f:
        subprocess.run([replay, trace], stdout=f, check=True)
    r = run(chart, "--from", "1:00", replayed, "-o", out)
    check(r.returncode == 0, "window on replay output: " + r.stderr)
    desc = ET.parse(out).getroot().find(SVG + "desc").text
    check("time 1-%.4g h" % (end / 3600) in desc, "window on the elapsed time: " + desc)
    check(desc.startswith("kelvo-replay: 6600 ticks, 1:50:00; "), "replay output says its span: " + desc)
    r = run(chart, "--step", "3", replayed, "-o", out)
    desc = ET.parse(out).getroot().find(SVG + "desc").text
    check(desc.startswith("kelvo-replay: 6600 ticks, 1:50:00 / Step 3 / Count 7 / Reserve 0%; "),
          "replay output with the settings it was made with: " + desc)
    check("warning labels 3;" in ET.parse(os.path.join(tmp, "run.svg")).getroot().find(SVG + "desc").text,
          "every warning labelled when there is room")

    # Refusals: exit 2, FILE:LINE, and no picture or temporary file left.
    bad = os.path.join(tmp, "bad.csv")
    with open(bad, "w") as f:
        f.write("100,0,85\n101,0,85,7\n")
    before = sorted(os.listdir(tmp))
    r = run(chart, bad, "-o", os.path.join(tmp, "bad.png"))
    check(r.returncode == 2 and r.stderr == "kelvo-chart: %s:2: expected 3 fields clock,acline,percent, found 4\n" % bad,
          "bad line refused: " + r.stderr)
    r = run(chart, trace, "-o", os.path.join(tmp, "run.jpg"))
    check(r.returncode == 2 and "neither .png nor .svg" in r.stderr, "unknown picture type")
    r = run(chart, trace, "-o", os.path.join(tmp, "no-such-dir", "x.png"))
    check(r.returncode == 1 and "cannot write" in r.stderr, "unwritable output: exit 1")
    for args, message in ((["--from", "9"], "--from 9 is not H:MM"), (["--to", "25:61"], "--to 25:61 is not"),
                          (["--from", "1:00+1"], "the window holds none of"),
                          (["--from", "23:00", "--to", "22:59"], "the window must span a minute")):
        r = run(chart, *args, trace, "-o", os.path.join(tmp, "w.png"))
        check(r.returncode == 2 and message in r.stderr, "window refused: %s: %s" % (args, r.stderr))

    # Endless input: refused at its first line, at once, in little memory
    # (the sanitizers reserve terabytes of address space: no bound there).
    def limited():
        if not sanitized:
            resource.setrlimit(resource.RLIMIT_AS, (400 << 20, 400 << 20))
    r = subprocess.run([chart, "/dev/zero", "-o", os.path.join(tmp, "z.png")], capture_output=True, text=True,
                       preexec_fn=limited, timeout=20)
    check(r.returncode == 2 and r.stderr == "kelvo-chart: /dev/zero:1: line longer than 4096 bytes\n",
          "/dev/zero refused: %d %s" % (r.returncode, r.stderr))
    zeros = subprocess.Popen(["head", "-c", "1000000000", "/dev/zero"], stdout=subprocess.PIPE)
    r = subprocess.run([chart, "-", "-o", os.path.join(tmp, "z.png")], stdin=zeros.stdout, capture_output=True,
                       text=True, preexec_fn=limited, timeout=20)
    zeros.stdout.close()
    zeros.wait()
    check(r.returncode == 2 and "-:1: line longer than 4096 bytes" in r.stderr, "zeros on a pipe: " + r.stderr)

    # Its own input as the output: refused by any name, the input kept.
    png = os.path.join(tmp, "run.png")
    with open(png, "rb") as f:
        picture = f.read()
    os.link(png, os.path.join(tmp, "link.png"))
    for args, stdin in (([png, "-o", png], None), ([png, "-o", os.path.join(tmp, "link.png")], None),
                        ([png, "-o", os.path.join(tmp, ".", "run.png")], None), (["-", "-o", png], png)):
        with open(stdin or os.devnull, "rb") as f:
            r = subprocess.run([chart, *args], stdin=f, capture_output=True, text=True)
        check(r.returncode == 2 and "is the input itself" in r.stderr, "output onto the input: %s %s" % (args, r.stderr))
    with open(png, "rb") as f:
        check(f.read() == picture, "the input is unchanged")
    os.unlink(os.path.join(tmp, "link.png"))
    check(sorted(os.listdir(tmp)) == before, "nothing left behind")

if failures:
    sys.exit(1)
print("all kelvo-chart checks passed")
