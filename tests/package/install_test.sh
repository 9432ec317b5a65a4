#!/bin/bash
# The Debian package on this machine: installs it with apt-get, runs the
# installed /usr/bin/kelvo through the end-to-end test (its sounds and help
# must come from /usr/share/kelvo), starts every installed program and reads
# its manual page with man, replays and draws the sample with the installed
# commands, purges the package and checks that nothing of it is left. The machine is left as it was found, also on a failure: only
# kelvo is ever installed or removed, and nothing is done when apt-get would
# have to install anything else.
#   tests/package/install_test.sh DEB SOURCE_FOLDER
# Exit 0 passed, 1 failed, 77 skipped (neither root nor sudo, or kelvo
# already installed).
set -euo pipefail
deb="$(realpath "$1")"
src="$(realpath "$2")"
skip=77
# Debian's own Python, as the desktop tests use.
python="$(command -v /usr/bin/python3 || command -v python3)"

if [ "$(id -u)" -ne 0 ]; then
    # As the project's scripts install their packages: through sudo, if it
    # needs no password.
    if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        exec sudo -n "$0" "$deb" "$src"
    fi
    echo "SKIP: installing a package needs root (or sudo without a password)"
    exit $skip
fi

status() { dpkg-query -W -f='${db:Status-Abbrev}' kelvo 2>/dev/null || true; }
apt() { DEBIAN_FRONTEND=noninteractive apt-get -q -o DPkg::Lock::Timeout=600 "$@"; }

# One install test at a time on this machine (several checkouts may run
# their tests at once). A bare tmpfs /run (a container) has no /run/lock.
[ -d /run/lock ] || install -d -m 1777 /run/lock
exec 9>/run/lock/kelvo-install-test.lock
flock -w 900 9 || { echo "FAIL: another install test held the lock for 15 minutes"; exit 1; }

case "$(status)" in
    "" | "un "*) ;;
    *) echo "SKIP: kelvo is already on this machine ($(status)); the test leaves it alone"
       exit $skip ;;
esac

work="$(mktemp -d /tmp/kelvo-install-XXXXXX)"
installed=0
cleanup() {
    local rc=$?
    if [ "$installed" = 1 ] && [ -n "$(status)" ] && [ "$(status)" != "un " ]; then
        echo "purging kelvo after a failure"
        apt purge -y kelvo >"$work/purge-on-exit.log" 2>&1 || cat "$work/purge-on-exit.log"
    fi
    if [ $rc -eq 0 ]; then rm -rf "$work"; else echo "logs in $work"; fi
    exit $rc
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() { echo "FAIL: $*"; exit 1; }

# What the machine holds before: paths named after the program, and the
# package's own paths that exist already (shared folders such as /usr/bin).
leftovers() { find /usr /etc /var/lib/dpkg/info /opt -path '*kelvo*' 2>/dev/null | sort; }
leftovers >"$work/before.txt"
dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6 }' | sort >"$work/contents.txt"
while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/contents.txt" >"$work/existing.txt"

# Only kelvo may come in: its Depends must all be here already.
apt install -s --no-install-recommends "$deb" >"$work/simulate.log" 2>&1 || {
    cat "$work/simulate.log"; fail "apt-get cannot install the package"; }
others="$(awk '$1 == "Inst" && $2 != "kelvo" { print $2 }' "$work/simulate.log" | tr '\n' ' ')"
[ -z "$others" ] || fail "installing kelvo would also install: $others(left alone)"

installed=1
apt install -y --no-install-recommends "$deb" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"; fail "apt-get install failed"; }
echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Installed-Size} KiB' kelvo)"
[ "$(status)" = "ii " ] || fail "kelvo is not fully installed ($(status))"
# The licence: LICENSE's text, word for word, as the copyright file's
# License paragraph.
# (The only lines that start with a space; a lone dot is an empty line.)
sed -n 's/^ //p' /usr/share/doc/kelvo/copyright | sed 's/^\.$//' >"$work/copyright-text.txt"
sed '1,/^Copyright /d' "$src/LICENSE" | sed '/./,$!d' >"$work/license-text.txt"
diff -u "$work/license-text.txt" "$work/copyright-text.txt" >"$work/copyright.diff" ||
    fail "/usr/share/doc/kelvo/copyright does not hold LICENSE's text: $(cat "$work/copyright.diff")"
license="$(sed -n 's/^License: \([A-Za-z0-9.+-]*\)$/\1/p' /usr/share/doc/kelvo/copyright | sort -u)"
[ "$(wc -w <<<"$license")" = 1 ] || fail "the copyright file names no one licence: $license"
echo "copyright: LICENSE's text, under License: $license"

# The autostart entry is a conffile (kept when edited, removed on purge) and
# a user can switch it off in the session settings.
dpkg-query -W -f='${Conffiles}\n' kelvo | grep -q '^ /etc/xdg/autostart/kelvo.desktop ' ||
    fail "/etc/xdg/autostart/kelvo.desktop is not a conffile"
grep -qx 'X-GNOME-Autostart-enabled=true' /etc/xdg/autostart/kelvo.desktop ||
    fail "the autostart entry has no X-GNOME-Autostart-enabled"
# A session's own autostart (openbox's, which follows the XDG autostart
# rules) would start it, and a user's copy that says Hidden=true stops that.
autostart="$(ls /usr/lib/*/openbox-xdg-autostart 2>/dev/null | head -n 1)"
[ -n "$autostart" ] || fail "openbox-xdg-autostart is not installed"
listing() {
    XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS=/etc/xdg "$python" "$autostart" --list |
        awk '/^\[.\] / { ours = ($0 ~ /^\[.\] Kelvo$/) } ours'
}
mkdir -p "$work/config/autostart"
listing >"$work/autostart-on.txt"
grep -q '^\[\*\] Kelvo$' "$work/autostart-on.txt" &&
    grep -q 'File: /etc/xdg/autostart/kelvo.desktop' "$work/autostart-on.txt" ||
    fail "the session's autostart would not start kelvo: $(cat "$work/autostart-on.txt")"
{ cat /etc/xdg/autostart/kelvo.desktop; echo "Hidden=true"; } >"$work/config/autostart/kelvo.desktop"
listing >"$work/autostart-off.txt"
grep -q '^\[ \] Kelvo$' "$work/autostart-off.txt" && grep -q 'Excluded by: Hidden' "$work/autostart-off.txt" ||
    fail "a user's Hidden=true copy does not switch kelvo's autostart off: $(cat "$work/autostart-off.txt")"
echo "autostart: a conffile; openbox's XDG autostart starts kelvo, and not once a user's copy says Hidden=true"

# The installed program on a real desktop. Nothing else can give it its
# files: an empty current folder, no files beside /usr/bin/kelvo, a private
# data home, /usr/share as the only data folder.
XDG_DATA_DIRS=/usr/share "$python" "$src/tests/desktop/end_to_end.py" --kelvo /usr/bin/kelvo \
    --res "$src/res" --data /usr/share/kelvo --report "$work/end_to_end.md" >"$work/end_to_end.log" 2>&1 || {
    cat "$work/end_to_end.log"; fail "the end-to-end test of the installed kelvo"; }
grep -q "from /usr/share/kelvo" "$work/end_to_end.md" || fail "the end-to-end run did not check /usr/share/kelvo"
echo "end-to-end: the installed kelvo passed, with its sound and help from /usr/share/kelvo"

# Every installed program starts with the libraries its Depends brought
# (--version), and has a manual page that man renders without a warning,
# for a reader in the C locale and in a UTF-8 one, whatever this caller's.
for program in $(grep '^/usr/bin/.' "$work/contents.txt"); do
    name="$(basename "$program")"
    version="$("$program" --version 2>&1 | head -n 1)" || fail "$program --version: $version"
    [ "$version" = "$name $(dpkg-deb -f "$deb" Version)" ] || fail "$program --version says: $version"
    page="$(man -w "$name" 2>/dev/null)" || fail "no manual page for $name"
    [ "$page" = "/usr/share/man/man1/$name.1.gz" ] || fail "man finds $page for $name"
    for locale in C C.UTF-8; do
        text="$(env -i PATH="$PATH" LC_ALL=$locale MANWIDTH=80 MANPAGER=cat man --warnings "$name" \
                2>"$work/man-$name.err")" || fail "man $name in the $locale locale failed: $(cat "$work/man-$name.err")"
        [ ! -s "$work/man-$name.err" ] || fail "man $name in the $locale locale warns: $(cat "$work/man-$name.err")"
        grep -q "^NAME" <<<"$text" && grep -q "^SYNOPSIS" <<<"$text" ||
            fail "man $name in the $locale locale has no NAME or SYNOPSIS"
    done
    echo "$name: $version; man $name renders ($(wc -l <<<"$text") lines)"
done

# The installed kelvo-replay on the bundled sample.
ticks="$(/usr/bin/kelvo-replay --talk "$src/replay/samples/discharge-charge.csv" | wc -l)"
[ "$ticks" -gt 1000 ] || fail "the installed kelvo-replay printed $ticks lines"
echo "kelvo-replay: the installed program replayed the sample ($ticks lines)"
/usr/bin/kelvo-chart "$src/replay/samples/discharge-charge.csv" -o "$work/sample.png" ||
    fail "the installed kelvo-chart did not draw the sample"
echo "kelvo-chart: the installed program drew the sample ($(stat -c %s "$work/sample.png") bytes of PNG)"

apt purge -y kelvo >"$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "apt-get purge failed"; }
[ -z "$(status)" ] || [ "$(status)" = "un " ] || fail "kelvo is still known to dpkg after the purge ($(status))"
installed=0
while read -r path; do
    [ -e "$path" ] && ! grep -qxF "$path" "$work/existing.txt" && echo "$path"
done <"$work/contents.txt" >"$work/left.txt" || true
[ ! -s "$work/left.txt" ] || fail "left after the purge: $(tr '\n' ' ' <"$work/left.txt")"
leftovers >"$work/after.txt"
comm -13 "$work/before.txt" "$work/after.txt" >"$work/new.txt"
[ ! -s "$work/new.txt" ] || fail "new after the purge: $(tr '\n' ' ' <"$work/new.txt")"
echo "purged: none of the package's $(wc -l <"$work/contents.txt") paths is left, nor anything named kelvo"
echo "1 passed, 0 failed"
