# Sourced by the command-line tests: a scratch folder removed on exit,
# failures counted, and the refusal check every program shares (exit 2,
# nothing on standard output, the message on standard error).
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

refuse() {  # name expected-stderr-pattern command...
    local name="$1" pattern="$2"
    shift 2
    "$@" >"$tmp/out" 2>"$tmp/err"
    local status=$?
    [ $status -eq 2 ] || fail "$name: exit status $status"
    [ -s "$tmp/out" ] && fail "$name: output on stdout"
    grep -q -- "$pattern" "$tmp/err" || { fail "$name: message"; cat "$tmp/err"; }
}
