#!/bin/bash
# kelvo-record on fake power-supply folders: options and refusals, one
# reading of a real layout, a battery falling and then pulled out while
# recording, an interrupted recording, and the trace replayed.
set -u
record="$1"
replay="$2"
src="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"; [ -n "${changer:-}" ] && kill "$changer" 2>/dev/null' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
line='^[0-9]+(\.[0-9]+)?,[0-9]+,[0-9]+$'

"$record" --help >"$tmp/out" || fail "--help exit status"
grep -q '^Usage: kelvo-record \[OPTION\]' "$tmp/out" || fail "--help usage line"
for option in --once --seconds --sysfs --explain --version; do grep -q -- "$option" "$tmp/out" || fail "--help names $option"; done
"$record" --version | head -1 | grep -qE '^kelvo-record [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"

# Refusals: exit 2, a message on stderr, nothing on stdout.
refuse() {  # name stderr-pattern args...
    local name="$1" pattern="$2"
    shift 2
    "$record" "$@" >"$tmp/out" 2>"$tmp/err"
    local status=$?
    [ "$status" -eq 2 ] || fail "$name: exit status $status"
    [ -s "$tmp/out" ] && fail "$name: wrote to stdout"
    grep -q -- "$pattern" "$tmp/err" || { fail "$name: stderr"; cat "$tmp/err"; }
}
refuse "missing folder" "^kelvo-record: $tmp/none: No such file or directory$" --sysfs "$tmp/none"
: >"$tmp/file"
refuse "file for a folder" "^kelvo-record: $tmp/file: Not a directory$" --sysfs "$tmp/file"
refuse "unknown option" "unknown option '--bogus'" --bogus
refuse "option without value" "option '--seconds' needs a value" --seconds
refuse "zero readings" "--seconds needs a whole number" --seconds 0
refuse "text for readings" "--seconds needs a whole number" --seconds 3x
refuse "once and seconds" "cannot be used together" --once --seconds 2
refuse "operand" "unexpected argument 'extra'" extra

# One reading of a real layout, the clock as the local clock reads.
before=$(( $(date +%s) - $(date -d 'today 00:00' +%s) ))
"$record" --once --sysfs "$src/tests/desktop/power_supply/thinkpad-two-batteries" >"$tmp/once" || fail "--once exit status"
[ "$(wc -l <"$tmp/once")" -eq 1 ] || fail "--once prints one line"
grep -qE "$line" "$tmp/once" || fail "--once line form: $(cat "$tmp/once")"
grep -qE ',0,4$' "$tmp/once" || fail "--once reading: $(cat "$tmp/once")"
clock=$(cut -d, -f1 "$tmp/once" | cut -d. -f1)
off=$(( (clock - before + 86400) % 86400 ))
[ "$off" -le 3 ] || [ "$off" -ge 86398 ] || fail "--once clock $clock, shell says $before"

# Standard output closed or full: exit 1 with a message, never a silent 0.
fixtures="$src/tests/desktop/power_supply"
for args in "--once" "--explain" "--seconds 2"; do
    # shellcheck disable=SC2086
    "$record" $args --sysfs "$fixtures/thinkpad-two-batteries" >&- 2>"$tmp/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$args, standard output closed: exit status $status"
    grep -q '^kelvo-record: cannot write the trace: ' "$tmp/err" || fail "$args, standard output closed: message"
    "$record" $args --sysfs "$fixtures/thinkpad-two-batteries" >/dev/full 2>"$tmp/err"
    [ $? -eq 1 ] || fail "$args, standard output full: exit status"
done

# --explain on real layouts: every supply found is named with what was
# decided about it, then the decisions, then the reading's own line.
explain() {  # folder expected-last-line patterns...
    local folder="$1" last="$2"
    shift 2
    "$record" --explain --sysfs "$fixtures/$folder" >"$tmp/explain" 2>"$tmp/err" || fail "--explain $folder: exit status"
    [ -s "$tmp/err" ] && fail "--explain $folder: standard error"
    tail -1 "$tmp/explain" | grep -qE "^[0-9.]+,$last\$" || fail "--explain $folder: last line $(tail -1 "$tmp/explain")"
    for pattern in "$@"; do
        grep -qF -- "$pattern" "$tmp/explain" || { fail "--explain $folder: no line with '$pattern'"; cat "$tmp/explain"; }
    done
}
explain thinkpad-two-batteries 0,4 "AC: type Mains: external power" "AC: online 0: offline" \
    "BAT0: present 1, energy_now 2420000, energy_full 25860000: counted, level 9% from energy" \
    "BAT1: present 1, energy_now 0, energy_full 30380000: counted, level 0% from energy" \
    "AC line 0: all external power offline" "level 4%: the batteries combined by energy"
explain peripherals-on-ac 1,80 "hidpp_battery_0: type Battery, scope Device: left out" \
    "hid-0018:04F3:2BB3.0001-battery: type Battery, scope Device: left out" "AC line 1: external power online"
explain thinkpad-dead-second-battery 0,9 "BAT1: present 1, energy_now 0, energy_full 0" \
    "left out, no level that makes sense" "level 9%: the one battery counted"
explain design-capacity-only 0,50 "energy_full not there, energy_full_design 93960000" "from the design capacity"
explain energy-and-charge-batteries 0,65 "BAT1: voltage_min_design 11400000: its charge as energy" \
    "level 65%: the batteries combined by energy"
explain phone-wireless-charging 1,63 "bms: type BMS with no online: left out, neither a battery nor external power" \
    "level 63% from capacity"
explain thinkpad-usb-c-port-unreadable 0,40 "ucsi-source-psy-USBC000:001: online not there: cannot tell" \
    "BAT0: present 1, status Discharging" "so the batteries' status: one discharging"
explain wacom-tablet-charging 0,9 "wacom_ac: type Mains, scope Device: left out"
mkdir -p "$tmp/slots/BAT1" "$tmp/slots/weird"
printf 'Battery\n' >"$tmp/slots/BAT1/type"; printf '0\n' >"$tmp/slots/BAT1/present"
fixtures="$tmp" explain slots 1,255 "BAT1: present 0: left out, not present" "weird: no type to read: left out" \
    "AC line 1, level 255: no battery, a desk machine"
refuse "explain and seconds" "not with --seconds" --explain --seconds 2

# A battery falling, then pulled out: the reader follows the folder. Each
# change is made just after a reading is written, so every state is read
# once (the values are rewritten in place: only re-reading the kept
# attributes sees them fall).
power="$tmp/power_supply"
mkdir -p "$power/AC" "$power/BAT0"
printf 'Mains\n' >"$power/AC/type"; printf '0\n' >"$power/AC/online"
printf 'Battery\n' >"$power/BAT0/type"; printf 'Discharging\n' >"$power/BAT0/status"
printf '50000000\n' >"$power/BAT0/energy_full"; printf '45000000\n' >"$power/BAT0/energy_now"
: >"$tmp/trace.csv"  # there before the changer first looks
"$record" --sysfs "$power" --seconds 5 >"$tmp/trace.csv" &
recorder=$!
after_lines() {  # n: waits until the trace has n lines (10 s at most)
    local tries=0
    while [ "$(wc -l <"$tmp/trace.csv")" -lt "$1" ] && [ "$tries" -lt 200 ]; do sleep 0.05; tries=$((tries + 1)); done
}
( after_lines 1; printf '40000000\n' >"$power/BAT0/energy_now"
  after_lines 2; printf '35000000\n' >"$power/BAT0/energy_now"
  after_lines 3; rm -r "$power/BAT0" ) &
changer=$!
wait "$recorder" || fail "recording exit status"
wait "$changer"; changer=
[ "$(wc -l <"$tmp/trace.csv")" -eq 5 ] || fail "5 readings: $(cat "$tmp/trace.csv")"
grep -vqE "$line" "$tmp/trace.csv" && fail "trace lines out of form"
levels=$(cut -d, -f2,3 "$tmp/trace.csv" | tr '\n' ' ')
[ "$levels" = "0,90 0,80 0,70 1,255 1,255 " ] || fail "falling then gone: $levels"

# The recording replays.
"$replay" "$tmp/trace.csv" >"$tmp/replayed" || fail "replay exit status"
[ "$(wc -l <"$tmp/replayed")" -eq 6 ] || fail "replay has a start-up line and 5 ticks"
grep -q '"tick":1,"path":"source","acline":0,"percent":90' "$tmp/replayed" || fail "replay's first tick"

# Interrupted: exit 0, whole lines only.
"$record" --sysfs "$power" >"$tmp/interrupted.csv" &
recorder=$!
sleep 1.3
kill -TERM "$recorder"
wait "$recorder" || fail "interrupted exit status"
[ "$(wc -l <"$tmp/interrupted.csv")" -ge 1 ] || fail "interrupted recording has its lines"
grep -vqE "$line" "$tmp/interrupted.csv" && fail "interrupted lines out of form"
[ -z "$(tail -c1 "$tmp/interrupted.csv")" ] || fail "interrupted recording ends with a whole line"

[ "$failures" -eq 0 ] && echo "record_cli: all passed"
exit $((failures > 0))
