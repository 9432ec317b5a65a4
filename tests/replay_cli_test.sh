#!/bin/bash
# kelvo-replay as other programs see it: the documented example line for
# line, refusals with exit 2 and nothing on standard output, logs.
set -u
replay="$1"
src="$2"
. "$(dirname "$0")/cli_checks.sh"

# The documented example.
printf '100,0,85\n101,0,85\n102,1,85\n' | "$replay" - >"$tmp/out" || fail "example exit status"
cat >"$tmp/expected" <<'JSON'
{"tick":0,"path":"start","acline":-1,"percent":0,"points":0,"remaining":0,"rate0":0,"minutes":null,"tip":null,"notify":[{"op":"add","id":1,"icon":"imgQuestion","tip":""},{"op":"add","id":2,"icon":"imgQuestion","tip":""}],"sounds":[],"windows":[],"flags":[false,false,false,false,false]}
{"tick":1,"path":"source","acline":0,"percent":85,"points":1,"remaining":0,"rate0":0,"minutes":-1,"tip":"Kelvo計測中(85%)","notify":[{"op":"modify","id":1,"icon":"img80_5","tip":""},{"op":"modify","id":2,"icon":"imgBattery","tip":"Kelvo計測中(85%)"}],"sounds":[],"windows":[],"flags":[false,false,false,false,true]}
JSON
head -2 "$tmp/out" | cmp -s - "$tmp/expected" || { fail "example lines 0-1 differ"; diff <(head -2 "$tmp/out") "$tmp/expected"; }
[ "$(wc -l <"$tmp/out")" -eq 4 ] || fail "example has 4 lines"
sed -n 3p "$tmp/out" | grep -q '^{"tick":2,"path":"none",' || fail "example line 2"
sed -n 4p "$tmp/out" | grep -q '^{"tick":3,"path":"source",' || fail "example line 3"

# Keys in order, on a run with warnings, sounds and windows.
"$replay" --talk --window "$src/replay/samples/discharge-charge.csv" >"$tmp/sample" || fail "sample exit status"
grep -v '^{"tick":[0-9]*,"path":"[a-z]*","acline":-\?[0-9]*,"percent":[0-9]*,"points":[0-7],"remaining":[0-9]*,"rate0":[0-9.e+]*,"minutes":\(null\|-\?[0-9]*\),"tip":\(null\|"[^"]*"\),"notify":\[.*\],"sounds":\[.*\],"windows":\[.*\],"flags":\[\(true\|false\),\(true\|false\),\(true\|false\),\(true\|false\),\(true\|false\)\]}$' \
    "$tmp/sample" | head -3 | grep . && fail "sample lines out of form"
for w in frm30min frm15min frm05min; do grep -q "\"windows\":\[\"$w\"\]" "$tmp/sample" || fail "sample opens $w"; done
# Every sound the tables name, found as the build finds them.
sounds=$(grep -o '"[A-Z0-9_]*\.WAV"' "$src/warn/warning_table.h" | tr -d '"')
[ -n "$sounds" ] || fail "no sounds in warn/warning_table.h"
for s in $sounds; do grep -q "\"sounds\":\[\"$s\"\]" "$tmp/sample" || fail "sample plays $s"; done

# An empty trace is the start-up record alone.
: >"$tmp/empty.csv"
"$replay" "$tmp/empty.csv" >"$tmp/out" || fail "empty trace exit status"
[ "$(wc -l <"$tmp/out")" -eq 1 ] && grep -q '"path":"start"' "$tmp/out" || fail "empty trace output"

# Refusals: exit 2, one message naming file and line, nothing on stdout.
printf '1,0,85\n# note\n2,0,300\n' >"$tmp/bad.csv"
refuse "out of range" "^kelvo-replay: $tmp/bad.csv:3: percent 300 is out of range 0..255$" "$replay" "$tmp/bad.csv"
head -c 200000 /dev/urandom >"$tmp/junk.bin"
refuse "binary junk" "^kelvo-replay: $tmp/junk.bin:[0-9]*: " "$replay" "$tmp/junk.bin"
{ printf '1,0,'; head -c 8000000 /dev/zero | tr '\0' 9; printf '\n'; } >"$tmp/long.csv"
refuse "long line" "long.csv:1: line longer than 4096 bytes" "$replay" "$tmp/long.csv"
refuse "missing file" "cannot read $tmp/none.csv" "$replay" "$tmp/none.csv"
refuse "unknown option" "unknown option --nope" "$replay" --nope "$tmp/empty.csv"
refuse "bad step" "--step 40000 is not a whole number" "$replay" --step 40000 "$tmp/empty.csv"
refuse "bad code page" "--codepage latin1" "$replay" --codepage latin1 "$tmp/empty.csv"
refuse "no trace" "no trace given" "$replay"
refuse "abbreviated option" "unknown option --st$" "$replay" --st 3 "$tmp/empty.csv"
refuse "value for a switch" "--talk takes no value" "$replay" --talk=1 "$tmp/empty.csv"
refuse "two traces" "more than one trace given" "$replay" "$tmp/empty.csv" -- "$tmp/empty.csv"

# --help and --version: on standard output, exit 0, no trace needed.
"$replay" --help >"$tmp/out" 2>"$tmp/err" && grep -q -- '^  --version ' "$tmp/out" && [ ! -s "$tmp/err" ] ||
    fail "--help"
"$replay" --version >"$tmp/out" && grep -q '^kelvo-replay [0-9]' "$tmp/out" || fail "--version"

# A log written by the program's own writer, in both code pages.
printf '100,0,85\n101,0,85\n102,0,84\n' >"$tmp/log.csv"
"$replay" --log "$tmp/k.log" --codepage utf-8 "$tmp/log.csv" >/dev/null || fail "log run"
printf '"ログの１行目に出力",1,7,0\r\n"電源","通算時間","充電量","放電率"\r\n"DC",0,85,0\r\n"DC",2,84,0\r\n' |
    cmp -s - "$tmp/k.log" || fail "utf-8 log bytes"
"$replay" --log "$tmp/s.log" --codepage cp932 --memo 'メモ' --step 3 "$tmp/log.csv" >/dev/null || fail "cp932 log run"
printf '"メモ",3,7,0\r\n"電源","通算時間","充電量","放電率"\r\n"DC",0,85,0\r\n' | iconv -f utf-8 -t cp932 |
    cmp -s - "$tmp/s.log" || fail "cp932 log bytes"
"$replay" --log "$tmp/no/such/k.log" "$tmp/log.csv" >"$tmp/out" 2>"$tmp/err"
[ $? -eq 1 ] && grep -q "cannot be opened" "$tmp/err" && [ "$(wc -l <"$tmp/out")" -eq 4 ] || fail "unopenable log"

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "replay command line: all checks passed"
