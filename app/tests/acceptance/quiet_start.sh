#!/usr/bin/env bash
# What a start leaves on standard error: nothing of Qt's or the engine's diagnostic chatter unless
# LANTERRA_DEBUG=1 asks for it. The real program on an X server of its own.
#
#   quiet_start.sh <lanterra executable> <reference folder (the JGoodies Looks fixture)>
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/desktop.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/checks.sh"

desktop_arguments 2 "usage: quiet_start.sh <lanterra> <reference folder>" "$@"
program=$(readlink -f "$1") reference=$(readlink -f "$2")
# shellcheck disable=SC2119 # no tools beyond the desktop's
desktop_require_tools

# Chromium refuses to start as root with its sandbox on; the test run (never the program) turns it off.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
unset QT_QPA_PLATFORM QT_LOGGING_RULES QTWEBENGINE_CHROMIUM_FLAGS LANTERRA_DEBUG XDG_RUNTIME_DIR

work=$(mktemp -d /tmp/lanterra-quiet.XXXXXX)
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"
cleanup() {
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

desktop_start "$work" || exit 1

caption_starts() { [[ $(xdotool getwindowname "$1" 2>/dev/null) == "$2"* ]]; }

# run <case> <manual folder> <caption the loaded top page gives> [NAME=value...]: starts the
# program on the folder, waits for its top page, ends it; its output is in $folder/out.log.
run() {
    local name=$1 manual=$2 caption=$3 window
    shift 3
    folder="$work/$name"
    mkdir -p "$folder"
    cp "$program" "$folder/lanterra"
    (cd "$folder" && exec env "$@" "$folder/lanterra" --manual "$manual") >"$folder/out.log" 2>&1 &
    app_pid=$!
    desktop_app_pids+=("$app_pid")
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "$name: no window"
        return
    fi
    wait_for 30 caption_starts "$window" "$caption" || fail "$name: caption '$caption' never shown"
}

# A reference whose top page is missing: the engine's error page, which talks on the console.
broken="$work/broken"
cp -R "$reference" "$broken"
chmod -R u+w "$broken"
rm -f "$broken/api/index.html" "$broken/index.html"

echo "a start on a reference: nothing on standard error"
run reference "$reference/" "Lanterra("
sleep 1 # what comes late (the renderer's first frame) would have come by now
app_kill "$app_pid"
check_eq "output" "" "$(cat "$folder/out.log")"

echo "a start on a missing top page: nothing either"
run missing "$broken/" "Lanterra(file://"
sleep 1 # the page's console message comes as it runs, before the caption; late ones by now
app_kill "$app_pid"
check_eq "output" "" "$(cat "$folder/out.log")"

echo "what a user should act on still comes: a manual folder that is gone"
folder="$work/gone"
mkdir -p "$folder"
cp "$program" "$folder/lanterra"
(cd "$folder" && exec "$folder/lanterra" --manual "$work/nothing/") >"$folder/out.log" 2>&1 &
app_pid=$!
desktop_app_pids+=("$app_pid")
wait_for 30 test -s "$folder/out.log" || fail "no message"
sleep 1 # the message box is up; chatter of the start would have come by now
app_kill "$app_pid"
check_eq "output" "Lanterra: マニュアルが見つかりません: $work/nothing/" "$(cat "$folder/out.log")"

echo "LANTERRA_DEBUG=1 lets all of it through"
run debug "$broken/" "Lanterra(file://" LANTERRA_DEBUG=1
wait_for 20 grep -q "non-JS module files deprecated" "$folder/out.log" || fail "the page's console message never came"
app_kill "$app_pid"
for line in "qt.webenginecontext:" "Init Parameters:" "No suitable graphics backend found" \
    "XDG_RUNTIME_DIR not set" "js: crbug/1173575, non-JS module files deprecated."; do
    if grep -qF -- "$line" "$folder/out.log"; then pass "shown: $line"; else fail "not shown: $line"; fi
done

echo "$failures failed"
((failures == 0))
