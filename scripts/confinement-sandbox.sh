#!/usr/bin/env bash
# Runs the confinement tests (the hostile reference) and the generation tests (the Javadoc fixtures)
# once as user
# 65534 (nobody) with Chromium's sandbox on, as an ordinary user runs the viewer. Needs root to
# change user; the tests themselves (scripts/test.sh) run with the sandbox off because CI runs as root.
#   scripts/confinement-sandbox.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tests=(confinement_tests generation_tests)
cmake --build "$build" -j2 --target "${tests[@]}"

# The test writes its settings file beside its executable and its folders into TMPDIR: both in a
# folder of nobody's own. The fixtures are read where they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for test in "${tests[@]}"; do cp "$build/app/tests/$test" "$work/"; done
chown -R 65534:65534 "$work"
chmod 755 "$work"

# While the tests run, record how the engine's processes run: a sandboxed renderer (forked from the
# sandboxed zygote, so it keeps the zygote's command line) has a seccomp filter (Seccomp: 2) and
# PID and user namespaces of its own.
(
    while sleep 1; do
        for pid in $(pgrep -u 65534 QtWebEngine || true); do
            echo "$(grep -E '^Seccomp:' /proc/$pid/status 2>/dev/null | tr -s '\t' ' ')" \
                "$(readlink /proc/$pid/ns/pid 2>/dev/null) $(readlink /proc/$pid/ns/user 2>/dev/null)"
        done
    done
) >"$work/sandbox.log" 2>&1 &
watcher=$!
echo "this shell: $(readlink /proc/self/ns/pid) $(readlink /proc/self/ns/user)"

status=0
for test in "${tests[@]}"; do
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        env -u QTWEBENGINE_DISABLE_SANDBOX HOME="$work" TMPDIR="$work" \
        xvfb-run -a -s "-screen 0 1600x1200x24" "$work/$test" >"$work/test.log" 2>&1 || status=$?
    grep -E '^(PASS|FAIL|Totals)|Actual|Expected|Sandboxing|sandbox' "$work/test.log" || true
done
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
echo "--- engine processes seen (seccomp mode, PID namespace, user namespace):"
sort "$work/sandbox.log" | uniq -c
exit "$status"
