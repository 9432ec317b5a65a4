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
fail=0
passed=0
# What a user asks for, the lists it is given (nothing else missing), and
# the one line that deps.sh must give root to run.
check() {
    local what="$1" lists="$2" expected="$3" rc=0
    "${as_user[@]}" /usr/bin/env -i PATH="$work/bin" /bin/bash -c \
        '. "$1"; kelvo_test_packages=""; kelvo_package_packages=""; kelvo_windows_packages=""
         kelvo_host_packages=""; '"$lists"'; kelvo_deps '"$what" sh "$work/deps.sh" \
        >"$work/out.txt" 2>"$work/err.txt" || rc=$?
    local why=""
    if [ "$rc" -ne 1 ]; then why="exited with status $rc, not 1"
    elif grep -q "command not found" "$work/err.txt"; then why="ran a command that is not there"
    elif ! grep -q "As root, run:" "$work/err.txt"; then why="does not say what to run as root"
    elif ! grep -qxF "    $expected" "$work/err.txt"; then why="does not give the command: $expected"
    fi
    if [ -n "$why" ]; then
        echo "FAIL: kelvo_deps $what: deps.sh $why"
        sed 's/^/    | /' "$work/err.txt"
        fail=$((fail + 1))
    else
        echo "ok: kelvo_deps $what: $(head -n 1 "$work/err.txt")"
        echo "    $expected"
        passed=$((passed + 1))
    fi
}
check build "kelvo_build_packages=kelvo-no-such-package" \
    "apt-get update && apt-get install -y kelvo-no-such-package"
# The tray hosts without their recommends, in the same line.
check test "kelvo_build_packages=kelvo-no-such-package; kelvo_host_packages=kelvo-no-such-host" \
    "apt-get update && apt-get install -y kelvo-no-such-package && apt-get install -y --no-install-recommends kelvo-no-such-host"
check test "kelvo_build_packages=grep; kelvo_host_packages='kelvo-no-such-host kelvo-nor-this'" \
    "apt-get update && apt-get install -y --no-install-recommends kelvo-no-such-host kelvo-nor-this"
echo "$passed passed, $fail failed"
[ "$fail" -eq 0 ]
