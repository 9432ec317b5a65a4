#!/usr/bin/env python3
"""Runs a command on a private desktop: Xvfb with the openbox window manager.

    on_desktop.py -- COMMAND [ARGS...]

Exit status: the command's, or 77 (skipped) when Xvfb or openbox is missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402


def main():
    args = sys.argv[1:]
    if args[:1] == ["--"]:
        args = args[1:]
    if not args:
        print(__doc__)
        return 2
    missing = [t for t in ("Xvfb", "openbox", "xprop") if not shutil.which(t)]
    if missing:
        print("SKIP: missing tools: " + " ".join(missing))
        return e2e.SKIP
    work = tempfile.mkdtemp(prefix="kelvo-desktop-")
    desk = e2e.Desktop(work)
    try:
        desk.start_x()
        desk.start_openbox()
        env = dict(desk.env, QT_QPA_PLATFORM="xcb")
        return subprocess.run(args, env=env).returncode
    except e2e.Failure as e:
        print("FAILED: %s (logs in %s)" % (e, work))
        return 1
    finally:
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
