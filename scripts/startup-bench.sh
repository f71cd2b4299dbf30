#!/usr/bin/env bash
# Start-up benchmark of the real program. Under an X server and window manager of its own, starts
# the release program several times on a copy of the JGoodies Looks reference, with one argument
# naming a class so that a real page loads, and prints the medians of
#   window   exec to the main window mapped (the index is loaded before the window is first shown)
#   page     exec to the caption naming the class's page
#   VmRSS / VmHWM of the program's own process once the page is shown, and VmRSS of the program
#            with its browser processes
# After one unmeasured start that warms the disk cache and creates the browser's profile.
#
#   scripts/startup-bench.sh [-n runs] [--program path/to/lanterra] [--class name]
#
# Without --program it builds the release program in build/ first. Timings mean most on a quiet
# machine; the polling adds up to about 10 ms to each time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=10
program=""
class=PlasticLookAndFeel
while (($#)); do
    case $1 in
    -n) runs=$2 && shift 2 ;;
    --program) program=$(readlink -f "$2") && shift 2 ;;
    --class) class=$2 && shift 2 ;;
    *) echo "usage: $0 [-n runs] [--program path/to/lanterra] [--class name]" >&2 && exit 2 ;;
    esac
done

if [[ -z $program ]]; then
    bash scripts/setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j2 --target lanterra
    program=$root/build/app/lanterra
fi

# shellcheck source=app/tests/acceptance/desktop.sh
source "$root/app/tests/acceptance/desktop.sh"
# shellcheck disable=SC2119 # no tools beyond the X ones
absent=$(desktop_missing_tools)
[[ -z $absent ]] || { echo "not installed: $absent (scripts/setup.sh installs them)" >&2 && exit 1; }

# Chromium refuses to start as root with its sandbox on; this run (never the program) turns it off.
if [[ $(id -u) -eq 0 ]]; then
    echo "Running as root: the browser's sandbox is off for these runs (QTWEBENGINE_DISABLE_SANDBOX=1)."
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

work=$(mktemp -d /tmp/lanterra-startup.XXXXXX)
trap 'desktop_stop; rm -rf "$work"' EXIT
mkdir "$work/home"
export HOME="$work/home"

folder="$work/run"
mkdir "$folder"
cp "$program" "$folder/lanterra"
cp -R "$root/testdata/jgoodies-looks-2003" "$folder/ref"
chmod -R u+w "$folder/ref"
printf '[General]\r\nManual=%s/ref/\r\n' "$folder" >"$folder/lanterra.ini"

desktop_start "$work"

# The page's title as the browser gives it: the text of <TITLE>, blanks collapsed.
page=$(grep -o 'HREF="[^"]*"' "$folder/ref/api/allclasses-frame.html" | sed 's/^HREF="//; s/"$//' |
    awk -F/ -v name="$(tr '[:lower:]' '[:upper:]' <<<"$class.html")" '!found && index(toupper($NF), name) {found = 1; print}')
[[ -n $page ]] || { echo "no class matches $class" >&2 && exit 1; }
title=$(tr '\r\n' '  ' <"$folder/ref/api/$page" | sed -n 's/.*<[Tt][Ii][Tt][Ll][Ee]>\([^<]*\)<.*/\1/p' |
    tr -s ' \t' ' ' | sed 's/^ //; s/ $//')
caption="Lanterra($title)"
echo "Program $program on $DISPLAY, argument $class: page api/$page, caption $caption"

tree_rss_kb() { # VmRSS of a process and all its descendants
    local pid=$1 total child
    total=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    for child in $(pgrep -P "$pid"); do
        total=$((total + $(tree_rss_kb "$child")))
    done
    echo "${total:-0}"
}

one_run() { # prints "window_ms page_ms rss_kb hwm_kb tree_rss_kb"
    local start window w_ms p_ms rss hwm tree deadline
    start=$(now_ms)
    app_start "$folder" "$class"
    deadline=$((start + 60000))
    until window=$(main_window_of "$app_pid") && [[ -n $window ]]; do
        (($(now_ms) < deadline)) || { echo "no window within 60 s" >&2 && return 1; }
        sleep 0.01
    done
    w_ms=$(($(now_ms) - start))
    until [[ $(caption_of "$window") == "$caption" ]]; do
        (($(now_ms) < deadline)) || { echo "caption not $caption within 60 s" >&2 && return 1; }
        sleep 0.01
    done
    p_ms=$(($(now_ms) - start))
    rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status")
    hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$app_pid/status")
    tree=$(tree_rss_kb "$app_pid")
    activate "$window"
    xdotool key Escape
    app_wait_exit "$app_pid" 20 || { echo "program did not end after Esc" >&2 && return 1; }
    echo "$w_ms $p_ms $rss $hwm $tree"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

one_run >/dev/null # warm-up
results="$work/results"
: >"$results"
printf '%-4s %10s %10s %10s %10s %14s\n' run window_ms page_ms VmRSS_kB VmHWM_kB with_browser_kB
for ((i = 1; i <= runs; i++)); do
    line=$(one_run)
    echo "$line" >>"$results"
    # shellcheck disable=SC2086
    printf '%-4s %10s %10s %10s %10s %14s\n' "$i" $line
done
printf '%-4s %10s %10s %10s %10s %14s\n' median \
    "$(cut -d' ' -f1 "$results" | median)" "$(cut -d' ' -f2 "$results" | median)" \
    "$(cut -d' ' -f3 "$results" | median)" "$(cut -d' ' -f4 "$results" | median)" \
    "$(cut -d' ' -f5 "$results" | median)"
