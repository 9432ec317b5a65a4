#!/bin/bash
# kelvo-replay fed what a hostile world feeds it: endless zeros, random
# bytes, a file far larger than memory allows, and a log named after the
# trace itself. Each is refused at once (exit 2, one message, nothing on
# standard output) or replayed in flat memory, and the trace is never lost.
#   replay_input_test.sh KELVO-REPLAY SOURCE-DIR SANITIZED(0|1)
set -u
replay="$1"
src="$2"
sanitized="${3:-0}"
. "$(dirname "$0")/../cli_checks.sh"

# Memory for the replay: far less than the inputs below. (The sanitizers
# reserve terabytes of address space, so there the bound is left out.)
limited() {
    if [ "$sanitized" = 1 ]; then timeout 20 "$@"; else (ulimit -v 100000; exec timeout 20 "$@"); fi
}

refuse "/dev/zero" "^kelvo-replay: /dev/zero:1: line longer than 4096 bytes$" limited "$replay" /dev/zero
refuse "/dev/urandom" "^kelvo-replay: /dev/urandom:[0-9]*: " limited "$replay" /dev/urandom
refuse "zeros on a pipe" "^kelvo-replay: -:1: line longer" limited "$replay" - < <(head -c 300000000 /dev/zero)

# 150 MB of comment, then ticks: replayed line by line from a file, and
# from a pipe keeping only the ticks.
{ head -c 150000000 /dev/zero | tr '\0' '#'; printf '\n100,0,85\n101,0,85\n102,1,85\n'; } >"$tmp/big.csv"
limited "$replay" "$tmp/big.csv" >"$tmp/big.out" || fail "big file: exit status $?"
[ "$(wc -l <"$tmp/big.out")" -eq 4 ] || fail "big file: 4 records"
cat "$tmp/big.csv" | limited "$replay" - >"$tmp/big-pipe.out" || fail "big file on a pipe: exit status $?"
cmp -s "$tmp/big.out" "$tmp/big-pipe.out" || fail "big file: the pipe's answer differs"
rm -f "$tmp/big.csv"

# The same answer and log, byte for byte, from a file and from a pipe.
sample="$src/replay/samples/discharge-charge.csv"
"$replay" --talk --window --log "$tmp/file.log" "$sample" >"$tmp/file.out" || fail "sample file"
"$replay" --talk --window --log "$tmp/pipe.log" - <"$sample" | cat >"$tmp/pipe.out" || fail "sample pipe"
cmp -s "$tmp/file.out" "$tmp/pipe.out" || fail "sample: file and pipe answers differ"
cmp -s "$tmp/file.log" "$tmp/pipe.log" || fail "sample: file and pipe logs differ"
# Standard input a file with its first line read already: the trace is the rest.
{ printf '1,0,300\n'; cat "$sample"; } >"$tmp/headed.csv"
{ read -r _; "$replay" --talk --window -; } <"$tmp/headed.csv" >"$tmp/rest.out" || fail "rest of a file"
cmp -s "$tmp/file.out" "$tmp/rest.out" || fail "rest of a file: the answer differs"

# A log onto the trace would delete it: refused, by whatever name.
cp "$sample" "$tmp/trace.csv"
mkdir "$tmp/sub"
ln "$tmp/trace.csv" "$tmp/sub/hard-link.csv"
for log in "$tmp/trace.csv" "$tmp/sub/../trace.csv" "$tmp/sub/hard-link.csv"; do
    refuse "--log $log" "^kelvo-replay: --log $log is the trace itself$" "$replay" --log "$log" "$tmp/trace.csv"
done
refuse "--log onto standard input's file" "is the trace itself" "$replay" --log "$tmp/trace.csv" - <"$tmp/trace.csv"
cmp -s "$sample" "$tmp/trace.csv" || fail "the trace was changed"

if [ $failures -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "replay input: all checks passed"
