#!/usr/bin/env bash
# Starts the real program again and again with a JDK-sized archive as the manual while other
# processes keep both cores busy, and counts the starts that ended by a signal (a crash) before the
# program was asked to quit. Each start gets its own HOME and is ended with SIGTERM after a pause
# long enough for the archive to be read and the first page to show.
#
#   scripts/start-loop.sh [starts] [seconds per start]     defaults: 50 and 6
#
# PROGRAM=path starts that build instead of building one (to compare with an older one).
#
# The archive is made from the JDK's API documentation (openjdk-17-doc, ~10,000 files) into a
# temporary folder, removed at the end. Needs Xvfb and zip.
set -euo pipefail
cd "$(dirname "$0")/.."
starts=${1:-50}
pause=${2:-6}

if [[ -n ${PROGRAM:-} ]]; then
    program=$(realpath "$PROGRAM")
else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j2 --target lanterra >/dev/null
    program=$PWD/build/app/lanterra
fi

api=/usr/share/doc/openjdk-17-doc/api
[[ -e $api/index.html ]] || { echo "start-loop.sh: $api is missing (apt-get install openjdk-17-doc)" >&2; exit 1; }
for tool in Xvfb zip; do
    command -v "$tool" >/dev/null || { echo "start-loop.sh: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lanterra-start-loop-XXXXXX")
xvfb_pid="" load_pids=()
cleanup() {
    for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd -P "$api" && zip -qr "$work/jdk-api-javadoc.jar" .)
echo "archive: $(du -h "$work/jdk-api-javadoc.jar" | cut -f1), $(unzip -Z1 "$work/jdk-api-javadoc.jar" | wc -l) entries"

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1

# Load: one busy loop per core, so that the reader's worker and the window's thread interleave.
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    load_pids+=($!)
done

crashes=0 early=0
for i in $(seq "$starts"); do
    home=$work/home-$i
    mkdir -p "$home"
    DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache \
        XDG_DATA_HOME=$home/data QTWEBENGINE_DISABLE_SANDBOX=1 \
        "$program" "$work/jdk-api-javadoc.jar" >"$work/log-$i" 2>&1 &
    pid=$!
    waited=0
    while kill -0 "$pid" 2>/dev/null && ((waited < pause * 10)); do
        sleep 0.1
        waited=$((waited + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid"
        status=0
        wait "$pid" || status=$?
        # Ended by our SIGTERM (143) or cleanly by it: a normal end.
    else
        status=0
        wait "$pid" || status=$?
        if ((status > 128)); then
            crashes=$((crashes + 1))
            echo "start $i: ended by signal $((status - 128)) after $((waited / 10)) s"
            tail -5 "$work/log-$i" | sed 's/^/    /'
        else
            early=$((early + 1))
            echo "start $i: ended by itself with status $status"
        fi
    fi
    rm -rf "$home"
done
echo "starts: $starts, crashes: $crashes, ended early without a signal: $early"
((crashes == 0))
