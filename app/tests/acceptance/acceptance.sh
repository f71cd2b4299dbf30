#!/usr/bin/env bash
# Acceptance tests: drive the built program as a user does, on an X server of their own with a
# window manager that draws frames. Keys go in through XTEST; what is checked is what a user sees
# (the window's frame on screen, its caption, message boxes) and the settings file it leaves.
#
#   acceptance.sh <lanterra executable> <reference folder (the JGoodies Looks fixture)> <startup_watch>
#
# Each scenario runs its own copy of the program, so each has its own lanterra.ini beside it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/desktop.sh"

usage="usage: acceptance.sh <lanterra> <reference folder> <startup_watch>"
program=$(readlink -f "${1:?$usage}")
reference=$(readlink -f "${2:?$usage}")
watch=$(readlink -f "${3:?$usage}")

absent=$(desktop_missing_tools setpriv)
if [[ -n $absent ]]; then
    echo "FAIL: not installed: $absent (scripts/setup.sh installs them)"
    exit 1
fi

# Chromium refuses to start as root with its sandbox on; the test run (never the program) turns it off.
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

work=$(mktemp -d /tmp/lanterra-accept.XXXXXX)
chmod 755 "$work" # the unprivileged scenario runs a copy inside
mkdir "$work/home"
export HOME="$work/home" # the browser's profile stays in here

cleanup() {
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=0
pass() { echo "  ok:   $*"; }
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}
check_eq() { # <what> <expected> <actual>
    if [[ "$2" == "$3" ]]; then pass "$1: $3"; else fail "$1: expected '$2', got '$3'"; fi
}

# A fresh folder with a copy of the program; with "reference" also a writable copy of the fixture
# with a top page.
new_copy() {
    local folder="$work/$1"
    mkdir "$folder"
    cp "$program" "$folder/lanterra"
    if [[ ${2:-} == reference ]]; then
        cp -R "$reference" "$folder/ref"
        chmod -R u+w "$folder/ref"
        # The fixture has no top page of its own; this one names the caption once it has loaded.
        printf '<html><head><title>Top page</title></head><body>top</body></html>\n' >"$folder/ref/index.html"
    fi
    echo "$folder"
}

write_ini() { # <folder> <lines...>: the settings file as the program writes it, CR LF line ends
    local folder=$1 line
    shift
    for line in "$@"; do printf '%s\r\n' "$line"; done >"$folder/lanterra.ini"
}

frame_is() { [[ $(frame_of "$1") == "$2" ]]; }
caption_is() { [[ $(caption_of "$1") == "$2" ]]; }
no_dialog() { [[ -z $(windows_of "$1" DIALOG) ]]; }

# dialog_stays <pid>: true once the same dialog shows on two looks half a second apart (dialog_seen).
dialog_stays() {
    local now
    now=$(windows_of "$1" DIALOG | head -n 1)
    [[ -n $now && $now == "$dialog_seen" ]] && return 0
    dialog_seen=$now
    sleep 0.5
    return 1
}

# Polls until the frame has the expected bounds; then checks it (the last bounds seen on failure).
check_frame() { # <window> <expected "left,top widthxheight">
    wait_for 10 frame_is "$1" "$2"
    check_eq "frame on screen" "$2" "$(frame_of "$1")"
}

check_caption() { # <window> <expected caption> <seconds>
    wait_for "$3" caption_is "$1" "$2"
    check_eq "caption" "$2" "$(caption_of "$1")"
}

# Starts the program and waits for its main window; sets window. Failing that, ends the program.
start_and_wait() { # <folder> [app_start arguments...]
    app_start "$@"
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window within 30 s (see $1/out.log)"
        tail -n 5 "$1/out.log" | sed 's/^/        /'
        app_kill "$app_pid"
        return 1
    fi
}

# Esc in the main window ends the program with exit status 0, within a few seconds.
escape_ends_program() {
    activate "$window" || fail "could not give the main window the focus"
    xdotool key Escape
    if app_wait_exit "$app_pid" 10; then
        check_eq "exit status after Esc" 0 "$app_status"
    else
        fail "still running 10 s after Esc"
        app_kill "$app_pid"
        return 1
    fi
}

scenario_first_start() {
    echo "first start without a settings file: design bounds, Esc, settings written"
    local folder
    folder=$(new_copy first)
    start_and_wait "$folder" || return
    check_frame "$window" "377,307 634x424"
    check_caption "$window" "Lanterra" 0
    escape_ends_program || return
    local expected actual
    expected=$(printf '[General]\r\nManual=\r\nSize=307,377,731,1011\r\nLeftWidth=177\r\n\r\n' | od -An -c)
    actual=$(od -An -c "$folder/lanterra.ini" 2>&1)
    if [[ "$expected" == "$actual" ]]; then
        pass "lanterra.ini holds exactly the three keys with CR LF line ends"
    else
        fail "lanterra.ini differs; expected bytes:"
        echo "$expected"
        echo "        got:"
        echo "$actual"
    fi
}

scenario_stored_bounds() {
    echo "stored bounds: the frame opens there and the stored Size does not creep over runs"
    local folder round
    folder=$(new_copy stored reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "Size=120,200,620,900" "LeftWidth=177" ""
    for round in 1 2 3; do
        start_and_wait "$folder" || return
        check_frame "$window" "200,120 700x500"
        escape_ends_program || return
        check_eq "run $round: stored Size" "Size=120,200,620,900" \
            "$(grep '^Size=' "$folder/lanterra.ini" | tr -d '\r')"
    done
    check_eq "stored Manual" "Manual=$folder/ref/" "$(grep '^Manual=' "$folder/lanterra.ini" | tr -d '\r')"
}

scenario_class_argument() {
    echo "one argument names a class: its page opens and names the caption"
    local folder
    folder=$(new_copy argument reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/"
    # The first entry in list order whose page name contains the argument + ".html", in any case:
    # "lookandfeel" passes over PlasticLookAndFeel and others listed after ExtMotifLookAndFeel.
    local argument title
    while read -r argument title; do
        start_and_wait "$folder" "$argument" || return
        check_caption "$window" "Lanterra($title)" 20
        escape_ends_program || return
    done <<'CASES'
PlasticLookAndFeel PlasticLookAndFeel
lookandfeel ExtMotifLookAndFeel
CASES
}

scenario_quick_search() {
    echo "quick search: Tab to the box, type, Down to the list, Enter opens the one entry left"
    local folder
    folder=$(new_copy search reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 20 # the index is loaded and the first page shown
    activate "$window" || fail "could not give the main window the focus"
    # Focus starts in the package list; Tab moves it to the quick-search box.
    xdotool key Tab
    xdotool type --delay 30 darkstar
    # Down leaves the box for the class list; the next Down selects its first entry.
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20
    escape_ends_program
}

scenario_address_box() {
    echo "top page at start, then a path typed into the address box opens on Enter"
    local folder
    folder=$(new_copy address reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/"
    printf '<html><head><title>Typed address page</title></head><body>typed</body></html>\n' \
        >"$folder/typed.html"
    start_and_wait "$folder" || return
    # Without an argument the manual's index.html opens. Its navigation also sets the address box's
    # text, so typing waits for it.
    check_caption "$window" "Lanterra(Top page)" 20
    activate "$window" || fail "could not give the main window the focus"
    # Package list, quick-search box, class list, address box.
    xdotool key Tab Tab Tab ctrl+a
    xdotool type --delay 20 "$folder/typed.html"
    xdotool key Return
    check_caption "$window" "Lanterra(Typed address page)" 20
    escape_ends_program
}

scenario_unreadable_package_list() {
    echo "unreadable api/package-list: a message box names it, the program goes on and ends normally"
    local folder nobody=65534
    folder=$(new_copy unreadable reference)
    mkdir "$folder/home"
    write_ini "$folder" "[General]" "Manual=$folder/ref/"
    # The program runs without privilege; only the package list stays root's own and unreadable.
    chown -R "$nobody:$nobody" "$folder"
    chown 0:0 "$folder/ref/api/package-list"
    chmod 600 "$folder/ref/api/package-list"
    local unprivileged=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups env HOME="$folder/home")
    if "${unprivileged[@]}" cat "$folder/ref/api/package-list" >/dev/null 2>&1; then
        fail "the package list is readable without privilege; the scenario would prove nothing"
        return
    fi
    app_start "$folder" "${unprivileged[@]}" --

    # The wait dialog shows for a moment first; the message box is the dialog that stays.
    dialog_seen=""
    if ! wait_for 30 dialog_stays "$app_pid"; then
        fail "no message box within 30 s"
        app_kill "$app_pid"
        return
    fi
    local box=$dialog_seen
    check_eq "message box caption" "Lanterra" "$(caption_of "$box")"
    check_eq "user id of the program" "$nobody" "$(awk '/^Uid:/ {print $2}' "/proc/$app_pid/status" 2>/dev/null)"
    # The message's text: the program writes what its message box shows to standard error too.
    if grep -qF "Lanterra: Cannot open file \"$folder/ref/api/package-list\". Permission denied" "$folder/out.log"; then
        pass "message names the file and the reason"
    else
        fail "message does not name $folder/ref/api/package-list with its reason: $(grep '^Lanterra:' "$folder/out.log")"
    fi
    activate "$box" || fail "could not give the message box the focus"
    xdotool key Return
    if ! wait_for 10 no_dialog "$app_pid"; then
        fail "message box still there after Enter"
        app_kill "$app_pid"
        return
    fi
    pass "Enter closed the message box"
    if window=$(wait_main_window "$app_pid" 30); then
        pass "the program goes on: main window shown"
    else
        fail "no main window after the message box (see $folder/out.log)"
        app_kill "$app_pid"
        return
    fi
    escape_ends_program || return
    check_eq "stored Manual" "Manual=$folder/ref/" "$(grep '^Manual=' "$folder/lanterra.ini" | tr -d '\r')"
}

# Which OpenGL pieces the running program has loaded: Qt's GLX integration, Mesa's drivers.
opengl_loaded() { grep -oE 'libqxcb-glx-integration\.so|[a-z0-9_]+_dri\.so|libLLVM[^/ ]*\.so' "/proc/$1/maps" | sort -u | tr '\n' ' '; }

scenario_drawing() {
    echo "drawing: no OpenGL unless LANTERRA_GPU=1; a class page looks the same both ways"
    local folder mode line
    folder=$(new_copy drawing reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/"
    for mode in software gpu; do
        local vars=() gpu=()
        [[ $mode == gpu ]] && vars=(LANTERRA_GPU=1) && gpu=(env LANTERRA_GPU=1 --)
        start_and_wait "$folder" "${gpu[@]}" PlasticLookAndFeel || return
        check_caption "$window" "Lanterra(PlasticLookAndFeel)" 20
        local loaded
        loaded=$(opengl_loaded "$app_pid")
        if [[ $mode == software ]]; then
            check_eq "OpenGL pieces loaded by default" "" "$loaded"
        elif [[ $loaded == *libqxcb-glx-integration.so* ]]; then
            pass "LANTERRA_GPU=1 loads OpenGL: $loaded"
        else
            fail "LANTERRA_GPU=1 did not load Qt's GLX integration: '$loaded'"
        fi
        escape_ends_program || return
        # A picture of the window once the page has long been drawn (the watcher starts the program).
        line=$(cd "$folder" && env "${vars[@]}" "$watch" --sample-ms 4000 --shot "$work/$mode.ppm" -- \
            "$folder/lanterra" PlasticLookAndFeel 2>>"$folder/watch.log")
        [[ -s $work/$mode.ppm ]] || { fail "no picture of the window ($mode): $line" && return; }
    done
    if cmp -s "$work/software.ppm" "$work/gpu.ppm"; then
        pass "the window shows the same pixels drawn in software and with OpenGL"
    else
        fail "the window differs between software and OpenGL drawing ($work/software.ppm, $work/gpu.ppm)"
    fi
}

if ! desktop_start "$work"; then
    echo "FAIL: could not start the X server and window manager"
    exit 1
fi
echo "X server $DISPLAY with openbox; program $program"

started=$(now_ms)
for scenario in scenario_first_start scenario_stored_bounds scenario_class_argument scenario_quick_search \
    scenario_address_box scenario_unreadable_package_list scenario_drawing; do
    before=$failures
    scenario_started=$(now_ms)
    $scenario
    echo "  ($(($(now_ms) - scenario_started)) ms)"
    ((failures == before)) || echo "  -> $scenario failed"
done

echo "$failures failed check(s) in $((($(now_ms) - started) / 1000)) s"
((failures == 0))
