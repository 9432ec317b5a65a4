#!/bin/sh
# The sound player opens its libraries by name at run time, so the package's
# Depends on them come from a probe that links them. Every library the
# player names must be one the probe needs, or the package would install
# without it.
#   sound_libraries_test.sh PROBE SOUND_PLAYER_SOURCE
set -eu
probe="$1"
source="$2"
needed="$(readelf -d "$probe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
named="$(grep -o '"lib[A-Za-z0-9_+-]*\.so\.[0-9]*"' "$source" | tr -d '"' | sort -u)"
[ -n "$named" ] || { echo "FAIL: $source names no library"; exit 1; }
status=0
for lib in $named; do
    if printf '%s\n' "$needed" | grep -qxF "$lib"; then
        echo "$lib: opened by the sound player, needed by the probe"
    else
        echo "FAIL: $source opens $lib, which $(basename "$probe") does not link"
        status=1
    fi
done
exit $status
