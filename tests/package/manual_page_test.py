#!/usr/bin/env python3
"""A program's manual page against the program itself.

The options the page lists under OPTIONS (the tags of its .TP entries) must
be exactly the options `PROGRAM --help` lists (the option column of its
lines that start with a dash), the page's title line must carry the
project's version, and man must render the page without a warning in the
C locale and in a UTF-8 one, whatever the caller's: in UTF-8 with every
Japanese term of the page, in C as plain ASCII (each term then in English).

    manual_page_test.py --program PATH --page PAGE --version X.Y.Z

Exit 0 passed, 1 failed, 77 skipped (man is not installed).
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SKIP = 77
NON_ASCII = re.compile(r"[^\x00-\x7f]+")
# -x or --long-name, standing alone (not the inside of a word like "utf-8").
OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z0-9][A-Za-z0-9-]*)")


def help_options(text):
    """Options in the option column of --help: lines starting with a dash,
    up to the first gap of two spaces (the description after it may name
    other options)."""
    found = set()
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("-"):
            column = re.split(r"\s{2,}", stripped, maxsplit=1)[0]
            found.update(OPTION.findall(column))
    return found


def roff_text(line):
    """A roff line as plain text: font macros dropped, escapes resolved."""
    line = re.sub(r"^\.(B|I|BI|BR|IR|RB|RI|IB)\s+", "", line)
    line = re.sub(r"\\f[BIRP]|\\f\[[A-Z]*\]|\\&|\\\||\\\^", "", line)
    return line.replace("\\-", "-").replace('"', "")


def page_options(page_text):
    """Options in the tags of the .TP entries of the OPTIONS section."""
    found = set()
    section = None
    lines = page_text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH"):
            section = line[3:].strip().strip('"')
        elif section == "OPTIONS" and line.startswith(".TP") and i + 1 < len(lines):
            found.update(OPTION.findall(roff_text(lines[i + 1])))
    return found


def reader_env(locale):
    """A reader's environment in that locale, none of the caller's settings."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LC_ALL": locale, "MANWIDTH": "80",
            "MANPAGER": "cat", "PAGER": "cat"}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--version", required=True, help="the project's version")
    opts = ap.parse_args()
    if not shutil.which("man"):
        print("SKIP: man is not installed")
        return SKIP

    name = os.path.basename(opts.program)
    page_text = open(opts.page, encoding="utf-8").read()
    problems = []

    title = next((l for l in page_text.splitlines() if l.startswith(".TH")), "")
    if '"Kelvo %s"' % opts.version not in title:
        problems.append("the title line %r does not name Kelvo %s" % (title, opts.version))

    japanese = set(NON_ASCII.findall("\n".join(l for l in page_text.splitlines() if not l.startswith('.\\"'))))
    for locale in ["C", "C.UTF-8"]:
        render = subprocess.run(["man", "--warnings", "-l", opts.page], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=reader_env(locale), timeout=60)
        if render.returncode != 0 or render.stderr.strip():
            problems.append("man in the %s locale warns: %s" % (locale, render.stderr.decode(errors="replace").strip()))
            if "special character" in render.stderr.decode(errors="replace"):
                problems.append("give each Japanese term with its English gloss: .JB TERM GLOSS [AFTER] "
                                "(the macro at the top of man/kelvo.1)")
        shown = render.stdout.decode("utf-8", errors="replace")
        if locale == "C":
            odd = sorted(set(NON_ASCII.findall(shown)))
            if odd:
                problems.append("man in the C locale shows characters outside ASCII: %s" % " ".join(odd))
            if "[]" in shown:
                problems.append("man in the C locale shows a Japanese term with no English gloss ([])")
        else:
            flat = re.sub(r"\s+", "", shown)
            for term in sorted(japanese):
                if term not in flat:
                    problems.append("man in the %s locale does not show %s" % (locale, term))

    run = subprocess.run([opts.program, "--help"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True, timeout=30,
                         env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if run.returncode != 0:
        problems.append("%s --help exits %d: %s" % (name, run.returncode, run.stderr.strip()))
    listed, documented = help_options(run.stdout), page_options(page_text)
    if not listed:
        problems.append("%s --help lists no options" % name)
    for option in sorted(listed - documented):
        problems.append("%s in --help but not under OPTIONS in %s" % (option, opts.page))
    for option in sorted(documented - listed):
        problems.append("%s under OPTIONS in %s but not in --help" % (option, opts.page))
    if not problems:
        print("%s: the page and --help list the same %d options: %s" %
              (name, len(listed), " ".join(sorted(listed))))

    for problem in problems:
        print("FAIL: " + problem)
    print("1 passed, 0 failed" if not problems else "0 passed, 1 failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
