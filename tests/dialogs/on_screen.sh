#!/bin/sh
# Runs kelvo_dialogs_on_screen on a virtual X display with a window manager
# (IceWM when installed, for its task bar and its regard for the windows'
# frame hints; else openbox).
#   on_screen.sh PROGRAM OUTDIR      (OUTDIR gets the screenshots; docs/ to refresh them)
# Exit 77 (skipped) when Xvfb, a window manager or xdotool is missing.
prog="$1"
out="$2"
wm=""
command -v openbox >/dev/null 2>&1 && wm="openbox --sm-disable"
command -v icewm >/dev/null 2>&1 && wm="icewm"
[ -n "$wm" ] || { echo "skipped: no window manager (icewm or openbox) installed"; exit 77; }
for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done
# A home of its own, where IceWM finds a title font with Japanese glyphs.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.icewm"
cat >"$home/.icewm/preferences" <<'PREFS'
TitleFontNameXft="Noto Sans CJK JP:size=9:bold"
ActiveTaskBarFontNameXft="Noto Sans CJK JP:size=9:bold"
NormalTaskBarFontNameXft="Noto Sans CJK JP:size=9"
PREFS
export KELVO_TEST_WM="$wm" KELVO_TEST_HOME="$home"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" sh -c '
    HOME="$KELVO_TEST_HOME" $KELVO_TEST_WM >/dev/null 2>&1 &
    wm=$!
    "$0" "$1"
    rc=$?
    kill $wm 2>/dev/null
    exit $rc' "$prog" "$out"
