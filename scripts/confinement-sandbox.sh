#!/usr/bin/env bash
# Runs the confinement tests (the hostile reference and the generation fixtures) once as user
# 65534 (nobody) with Chromium's sandbox on, as an ordinary user runs the viewer. Needs root to
# change user; the tests themselves (scripts/test.sh) run with the sandbox off because CI runs as root.
#   scripts/confinement-sandbox.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" -j2 --target confinement_tests

# The test writes its settings file beside its executable and its folders into TMPDIR: both in a
# folder of nobody's own. The fixtures are read where they are.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/app/tests/confinement_tests" "$work/"
chown -R 65534:65534 "$work"
chmod 755 "$work"

# While the tests run, record whether the engine's renderers run sandboxed (seccomp filter, own
# PID namespace).
(
    while sleep 2; do
        for pid in $(pgrep -u 65534 -f -- '--type=renderer' || true); do
            echo "renderer $pid: $(grep -E '^Seccomp:' /proc/$pid/status 2>/dev/null | tr -s '\t' ' ')," \
                "pid namespace $(readlink /proc/$pid/ns/pid 2>/dev/null) (ours $(readlink /proc/self/ns/pid))"
        done
    done
) >"$work/sandbox.log" 2>&1 &
watcher=$!

status=0
setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -u QTWEBENGINE_DISABLE_SANDBOX HOME="$work" TMPDIR="$work" \
    xvfb-run -a -s "-screen 0 1600x1200x24" "$work/confinement_tests" >"$work/test.log" 2>&1 || status=$?
grep -E '^(PASS|FAIL|Totals)|Actual|Expected|Sandboxing|sandbox' "$work/test.log" || true
kill "$watcher" 2>/dev/null || true
wait "$watcher" 2>/dev/null || true
echo "--- renderers seen (Seccomp 2 = filter on):"
sort -u -k3 "$work/sandbox.log" | head -5
exit "$status"
