# shellcheck shell=bash
# Helpers for driving the real program on an X server of our own. Sourced by the acceptance tests
# and by scripts/startup-bench.sh; needs Xvfb, openbox, xdotool and x11-utils (scripts/setup.sh).
#
# desktop_start <work folder>   starts Xvfb on a free display and openbox on it, exports DISPLAY
# desktop_stop                  ends the programs started here, openbox and Xvfb (safe to call twice)
#
# A test script of the real program begins with desktop_arguments and desktop_session and ends with
# desktop_run_scenarios (below).

desktop_tools=(Xvfb openbox xdotool xwininfo xprop)

desktop_missing_tools() {
    local tool missing=()
    for tool in "${desktop_tools[@]}" "$@"; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    echo "${missing[*]}"
}

now_ms() { date +%s%3N; }

# wait_for <seconds> <command...>: polls the command every 50 ms until it succeeds.
wait_for() {
    local deadline=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        (($(now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

desktop_x_pid=""
desktop_wm_pid=""
desktop_app_pids=()

desktop_start() {
    local work=$1
    # Other X servers come and go on a shared machine: a display lost in a race is tried again.
    for _ in 1 2 3; do
        desktop_try_start "$work" && return 0
        desktop_stop
    done
    return 1
}

desktop_try_start() {
    local work=$1
    rm -f "$work/display"
    # -displayfd makes the server pick a free display and tell us its number once it listens.
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    desktop_x_pid=$!
    if ! wait_for 20 test -s "$work/display"; then
        echo "Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
    if ! wait_for 10 desktop_x_answers; then
        echo "Xvfb on $DISPLAY does not answer:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    # A window manager that frames windows, so that the frame's bounds mean what they do on a desktop.
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    desktop_wm_pid=$!
    if ! wait_for 20 desktop_wm_running; then
        echo "openbox did not start on $DISPLAY:" >&2
        cat "$work/openbox.log" >&2
        return 1
    fi
}

desktop_x_answers() { xprop -root >/dev/null 2>&1; }
desktop_wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

desktop_stop() {
    local pid
    for pid in "${desktop_app_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    desktop_app_pids=()
    [[ -n $desktop_wm_pid ]] && kill "$desktop_wm_pid" 2>/dev/null && wait "$desktop_wm_pid" 2>/dev/null
    [[ -n $desktop_x_pid ]] && kill "$desktop_x_pid" 2>/dev/null && wait "$desktop_x_pid" 2>/dev/null
    desktop_wm_pid=""
    desktop_x_pid=""
}

# app_start <folder> [prefix command... --] [arguments...]: starts <folder>/lanterra in the
# background with its output in <folder>/out.log; sets app_pid. A prefix (for instance setpriv ...)
# must end with "--"; it has to exec the program so that app_pid stays the program's pid.
app_start() {
    local folder=$1 prefix=()
    shift
    if [[ " $* " == *" -- "* ]]; then
        while [[ $1 != -- ]]; do
            prefix+=("$1")
            shift
        done
        shift
    fi
    (cd "$folder" && exec "${prefix[@]}" "$folder/lanterra" "$@") >"$folder/out.log" 2>&1 &
    app_pid=$!
    desktop_app_pids+=("$app_pid")
}

app_forget() {
    local pid kept=()
    for pid in "${desktop_app_pids[@]}"; do
        [[ $pid == "$1" ]] || kept+=("$pid")
    done
    desktop_app_pids=("${kept[@]}")
}

app_exited() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
    [[ -z $state || $state == Z ]]
}

# app_wait_exit <pid> <seconds>: waits for the program to end; sets app_status (its exit status).
# Returns 1, leaving the program running, when it does not end in time.
app_wait_exit() {
    wait_for "$2" app_exited "$1" || return 1
    wait "$1"
    # shellcheck disable=SC2034 # for the caller
    app_status=$?
    app_forget "$1"
}

app_kill() {
    kill "$1" 2>/dev/null && wait "$1" 2>/dev/null
    app_forget "$1"
}

# Visible top-level windows of a process whose caption begins with "Lanterra", by window type:
# the main window is a normal window, the wait dialog and message boxes are dialogs.
windows_of() {
    local pid=$1 type=$2 w
    for w in $(xdotool search --onlyvisible --pid "$pid" --name '^Lanterra' 2>/dev/null); do
        xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q "= _NET_WM_WINDOW_TYPE_$type" && echo "$w"
    done
}

main_window_of() { windows_of "$1" NORMAL | head -n 1; }

# wait_main_window <pid> <seconds>: prints the main window's id once it is mapped.
wait_main_window() {
    local pid=$1 deadline=$(($(now_ms) + $2 * 1000)) w
    while :; do
        w=$(main_window_of "$pid")
        [[ -n $w ]] && echo "$w" && return 0
        app_exited "$pid" && return 1
        (($(now_ms) < deadline)) || return 1
        sleep 0.05
    done
}

# frame_of <window>: "left,top widthxheight" of the window manager's frame around the window, the
# bounds a user sees on screen (what xwininfo -frame reports).
frame_of() {
    local w=$1 info root parent
    while :; do
        info=$(xwininfo -children -id "$w" 2>/dev/null) || return 1
        root=$(awk '/Root window id:/ {print $4}' <<<"$info")
        parent=$(awk '/Parent window id:/ {print $4}' <<<"$info")
        [[ $parent == "$root" ]] && break
        w=$parent
    done
    xwininfo -id "$w" 2>/dev/null | awk '
        /Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2}
        END {print x "," y " " w "x" h}'
}

caption_of() { xdotool getwindowname "$1" 2>/dev/null; }

# activate <window>: gives the window the keyboard focus, so that key presses (XTEST) reach it.
activate() { timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1; }

caption_is() { [[ $(caption_of "$1") == "$2" ]]; }

# check_caption <window> <expected caption> <seconds> [what]: polls until the caption is the one
# expected, then checks it (checks.sh).
check_caption() {
    wait_for "$3" caption_is "$1" "$2"
    check_eq "caption${4:+ $4}" "$2" "$(caption_of "$1")"
}

# ---- A test script's own run of the real program (with checks.sh): its arguments, its tools, the
# browser engine's sandbox, a home of its own, the scenarios.

# desktop_arguments <count> <usage> <argument>...: ends the script with the usage unless the first
# count arguments are there, none of them empty.
desktop_arguments() {
    local count=$1 usage=$2 i
    shift 2
    for ((i = 1; i <= count; i++)); do
        if [[ -z ${!i:-} ]]; then
            echo "$usage" >&2
            exit 2
        fi
    done
}

# desktop_require_tools [tool...]: ends the script when a tool is missing, the desktop's or one named.
desktop_require_tools() {
    local absent
    absent=$(desktop_missing_tools "$@")
    if [[ -n $absent ]]; then
        echo "FAIL: not installed: $absent (scripts/setup.sh installs them)"
        exit 1
    fi
}

# desktop_session <name> [tool...]: ends the script when a tool it needs is missing (the desktop's
# and those named); makes the work folder /tmp/<name>.XXXXXX (sets work) with a home of its own that
# HOME and the XDG folders point into, so that the program, the browser's profile and Mesa's shader
# cache write nothing outside it; removes it and ends the desktop when the script ends.
desktop_session() {
    local name=$1
    shift
    desktop_require_tools "$@"
    # Chromium refuses to start as root with its sandbox on; the test run (never the program) turns it off.
    [[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
    export QT_QPA_PLATFORM=xcb
    work=$(mktemp -d "/tmp/$name.XXXXXX")
    mkdir "$work/home"
    export HOME="$work/home"
    # Named, not left to HOME: without XDG_CACHE_HOME, Mesa's shader cache (OpenGL drawing) goes to the
    # account's home from the password database, whatever HOME says.
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    trap desktop_session_end EXIT
    trap 'exit 130' INT TERM
}

desktop_session_end() {
    desktop_stop
    rm -rf "$work"
}

# desktop_run_scenarios <scenario...>: starts the desktop, runs each scenario (a function), says how
# long it took and whether it failed; true when no check failed.
# shellcheck disable=SC2154 # program: the script's; failures: checks.sh
desktop_run_scenarios() {
    if ! desktop_start "$work"; then
        echo "FAIL: could not start the X server and window manager"
        exit 1
    fi
    echo "X server $DISPLAY with openbox; program $program"
    local started scenario before scenario_started
    started=$(now_ms)
    for scenario in "$@"; do
        before=$failures
        scenario_started=$(now_ms)
        $scenario
        echo "  ($(($(now_ms) - scenario_started)) ms)"
        ((failures == before)) || echo "  -> $scenario failed"
    done
    echo "$failures failed check(s) in $((($(now_ms) - started) / 1000)) s"
    ((failures == 0))
}
