#!/bin/bash
# kelvo-tune as a program: the table and the JSON over the sample trace, the
# stored settings as the current pair, refusals with exit 2.
set -u
tune="$1"
src="$2"
. "$(dirname "$0")/../cli_checks.sh"
export XDG_CONFIG_HOME="$tmp/config" HOME="$tmp/home"
mkdir -p "$XDG_CONFIG_HOME"
sample="$src/replay/samples/discharge-charge.csv"

"$tune" --help >"$tmp/out" || fail "--help exit status"
grep -q '^usage: kelvo-tune' "$tmp/out" || fail "--help text"
"$tune" --version | grep -q '^kelvo-tune [0-9]' || fail "--version"

# The table: nine pairs, the current one marked, the verdict last; nothing
# on standard error when it is not a terminal.
"$tune" --reserve 5 "$sample" >"$tmp/table" 2>"$tmp/err" || fail "table exit status"
[ -s "$tmp/err" ] && fail "standard error not empty"
[ "$(grep -c '^[ *] *[135]  *[357]  ' "$tmp/table")" -eq 9 ] || { fail "nine pair rows"; cat "$tmp/table"; }
grep -q '^\*  *1  *7  ' "$tmp/table" || fail "defaults are the current pair"
tail -1 "$tmp/table" | grep -q '^best: step [135], count [357], mean error [0-9.]* min on the [0-9]* ticks where all 9 of the dialog' \
    || fail "verdict line says what it ranked on"
# The words of the table are the words of the manual page and --help.
for word in "before the level first reached the reserve" "nearest rank"; do
    grep -q "$word" "$tmp/table" || fail "table defines '$word'"
    "$tune" --help | tr '\n' ' ' | grep -q "$word" || fail "--help defines '$word'"
    tr '\n' ' ' <"$src/man/kelvo-tune.1" | grep -q "$word" || fail "manual page defines '$word'"
done

# The stored settings are the current pair and give the reserve.
printf '[BATTERY]\nStep=3\nCount=5\nReserve=5\n' >"$XDG_CONFIG_HOME/kelvo.ini"
"$tune" "$sample" >"$tmp/table" || fail "stored settings exit status"
grep -q '^\*  *3  *5  ' "$tmp/table" || fail "stored pair marked"
grep -q 'reserve of 5%' "$tmp/table" || fail "stored reserve used"
"$tune" --step 5 --count 3 "$sample" | grep -q '^\*  *5  *3  ' || fail "--step/--count override the store"
rm "$XDG_CONFIG_HOME/kelvo.ini"

# JSON for programs, read by a parser we did not write.
"$tune" --json --reserve 5 - <"$sample" >"$tmp/json" || fail "json exit status"
python3 - "$tmp/json" <<'PY' || fail "json content"
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["trace"] == "-" and doc["reserve"] == 5 and doc["ticks"] == 22255, doc
assert len(doc["discharges"]) == 1
pairs = doc["pairs"]
assert [(p["step"], p["count"]) for p in pairs] == [(s, c) for s in (1, 3, 5) for c in (7, 5, 3)]
for p in pairs:
    assert 0 < p["shown_ticks"] <= p["truth_ticks"]
    assert 0 <= p["mean_error_minutes"] <= p["p90_error_minutes"] * 2
    assert [w["minutes"] for w in p["warnings"]] == [30, 15, 5]
assert doc["common_ticks"] > 0
for p in pairs:
    assert p["common_mean_error_minutes"] is not None and p["in_common"] is True
best = min(pairs, key=lambda p: p["common_mean_error_minutes"])
assert doc["best"] == {"step": best["step"], "count": best["count"]}, doc["best"]
PY

# Refusals: exit 2 and a message naming the file.
refuse "never reaches the reserve" "^kelvo-tune: $sample: the level never reaches the reserve of 0%" "$tune" "$sample"
printf '1,0,85\n2,0,x\n' >"$tmp/bad.csv"
refuse "bad line" "^kelvo-tune: $tmp/bad.csv:2: percent 'x' is not a whole number$" "$tune" "$tmp/bad.csv"
refuse "missing file" "cannot read $tmp/none.csv" "$tune" "$tmp/none.csv"
printf '100,0,5\n' >"$tmp/at-reserve.csv"
refuse "starts at the reserve" "^kelvo-tune: $tmp/at-reserve.csv: the level is at or below the reserve of 5%" \
    "$tune" --reserve 5 "$tmp/at-reserve.csv"
refuse "bad reserve" "--reserve ten is not a whole number" "$tune" --reserve ten "$sample"
refuse "value for a switch" "^kelvo-tune: --json takes no value$" "$tune" --json=1 "$sample"
refuse "no value" "^kelvo-tune: --count needs a value$" "$tune" "$sample" --count
refuse "unknown option" "unknown option --nope" "$tune" --nope "$sample"
refuse "no trace" "no trace given" "$tune"

[ $failures -eq 0 ] && echo "all kelvo-tune checks passed"
exit $((failures > 0))
