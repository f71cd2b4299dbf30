# shellcheck shell=bash
# Checks that report as they go and are counted, for the scripts that drive the real program.
# Sourced by the acceptance tests and the install test; failures holds the count of failed checks.

failures=0
pass() { echo "  ok:   $*"; }
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}
check_eq() { # <what> <expected> <actual>
    if [[ "$2" == "$3" ]]; then pass "$1: $3"; else fail "$1: expected '$2', got '$3'"; fi
}
