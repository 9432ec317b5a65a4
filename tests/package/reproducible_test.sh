#!/bin/bash
# The Debian package made again from scratch, in another build folder, from
# another current folder: it must be the same, byte for byte.
#   tests/package/reproducible_test.sh DEB SOURCE_FOLDER
# Exit 0 passed, 1 failed.
set -euo pipefail
deb="$(realpath "$1")"
src="$(realpath "$2")"
again="$(mktemp -d "${TMPDIR:-/tmp}/kelvo-package-again.XXXXXX")"
trap 'rm -rf "$again"' EXIT
second="$(cd / && "$src/scripts/package" "$again/out" "$again/build" 2>"$again/package.log" | tail -n 1)" || {
    cat "$again/package.log"; echo "FAIL: the second build of the package failed"; exit 1; }
if cmp -s "$deb" "$second"; then
    echo "made again in $again/build: the same $(stat -c %s "$deb") bytes (sha256 $(sha256sum <"$deb" | cut -c1-16)...)"
    echo "1 passed, 0 failed"
    exit 0
fi
# Where they differ: the members' listings with their times, and the files.
for deb_file in "$deb" "$second"; do
    dir="$again/$(basename "$(dirname "$deb_file")")-$(sha256sum <"$deb_file" | cut -c1-8)"
    mkdir -p "$dir/data"
    dpkg-deb --ctrl-tarfile "$deb_file" | tar tv --full-time >"$dir/control.txt"
    dpkg-deb --fsys-tarfile "$deb_file" | tar tv --full-time >"$dir/data.txt"
    dpkg-deb -x "$deb_file" "$dir/data"
    (cd "$dir/data" && find . -type f -exec sha256sum {} + | sort -k 2) >"$dir/sums.txt"
    dirs+=("$dir")
done
for part in control.txt data.txt sums.txt; do
    diff -u "${dirs[0]}/$part" "${dirs[1]}/$part" || true
done
echo "FAIL: two builds of the same tree gave different packages"
echo "0 passed, 1 failed"
exit 1
