#!/bin/bash
# scripts/deps.sh for a user who is neither root nor has sudo (a minimal
# Debian has none): with a package missing, it says what to run as root and
# fails, instead of dying on "sudo: command not found". As root the check
# runs as nobody.
#   tests/package/deps_test.sh SOURCE_FOLDER
# Exit 0 passed, 1 failed.
set -euo pipefail
src="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-deps.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# What nobody reads must be where nobody can read it, and only the commands
# deps.sh uses are on the PATH: no sudo.
mkdir "$work/bin"
cp "$src/scripts/deps.sh" "$work/"
for c in dpkg-query grep id env; do ln -s "$(command -v "$c")" "$work/bin/$c"; done
chmod -R a+rX "$work"
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
rc=0
"${as_user[@]}" /usr/bin/env -i PATH="$work/bin" /bin/bash -c \
    '. "$1"; kelvo_build_packages=kelvo-no-such-package; kelvo_deps build' sh "$work/deps.sh" \
    >"$work/out.txt" 2>"$work/err.txt" || rc=$?
cat "$work/err.txt"
fail() { echo "FAIL: $*"; echo "0 passed, 1 failed"; exit 1; }
[ "$rc" -eq 1 ] || fail "deps.sh exited with status $rc, not 1"
grep -q "command not found" "$work/err.txt" && fail "deps.sh ran a command that is not there"
grep -q "As root, run:" "$work/err.txt" || fail "deps.sh does not say what to run as root"
grep -qx "    apt-get update && apt-get install -y kelvo-no-such-package" "$work/err.txt" ||
    fail "deps.sh does not name the command that installs the missing package"
echo "1 passed, 0 failed"
