#!/bin/sh
# Runs kelvo_dialogs_on_screen on a virtual X display of its own with a
# window manager: the one named (icewm or openbox), else IceWM when
# installed, for its task bar and its regard for the windows' frame hints,
# else openbox.
#   on_screen.sh PROGRAM OUTDIR [icewm|openbox]
#                (OUTDIR gets the screenshots; docs/ to refresh them)
# Exit 77 (skipped) when Xvfb, the window manager or xdotool is missing.
prog="$1"
out="$2"
wm=""
case "$3" in
    "") command -v openbox >/dev/null 2>&1 && wm="openbox --sm-disable"
        command -v icewm >/dev/null 2>&1 && wm="icewm" ;;
    icewm|openbox) command -v "$3" >/dev/null 2>&1 || { echo "skipped: $3 is not installed"; exit 77; }
        wm="$3"; [ "$3" = openbox ] && wm="openbox --sm-disable" ;;
    *) echo "on_screen.sh: unknown window manager $3"; exit 2 ;;
esac
[ -n "$wm" ] || { echo "skipped: no window manager (icewm or openbox) installed"; exit 77; }
for tool in Xvfb xdotool xprop python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

home="$(mktemp -d)"
xvfb=""
wmpid=""
cleanup() {
    [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT

# The server picks a free display itself and tells which: no race with
# other tests starting displays at the same time. It does not reset when
# its last client goes (one that connects then can fail to open it).
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp -noreset 3>"$home/display" 2>"$home/xvfb.log" &
xvfb=$!
i=0
while [ ! -s "$home/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$home/display" ] || { echo "Xvfb did not start:"; cat "$home/xvfb.log"; exit 1; }
DISPLAY=":$(cat "$home/display")"
export DISPLAY
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# IceWM's title and task-bar fonts, with Japanese glyphs.
mkdir -p "$home/.icewm"
cat >"$home/.icewm/preferences" <<'PREFS'
TitleFontNameXft="Noto Sans CJK JP:size=9:bold"
ActiveTaskBarFontNameXft="Noto Sans CJK JP:size=9:bold"
NormalTaskBarFontNameXft="Noto Sans CJK JP:size=9"
PREFS
HOME="$home" $wm >"$home/wm.log" 2>&1 &
wmpid=$!
# Windows mapped before the window manager's event loop runs are taken in
# at its start and not given the focus: the program starts once it answers.
desktop="$(cd "$(dirname "$0")/../desktop" && pwd)"
python3 -c 'import os, sys; sys.path.insert(0, sys.argv[1]); import end_to_end as e; sys.exit(0 if e.window_manager_answers(dict(os.environ), 60) else 1)' "$desktop" ||
    { echo "the window manager never answered:"; cat "$home/wm.log"; exit 1; }

"$prog" "$out"
