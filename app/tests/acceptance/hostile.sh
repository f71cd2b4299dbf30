#!/usr/bin/env bash
# Hostile pages in the real program, on an X server of the test's own with a window manager: pages
# that loop on JavaScript dialogs (also as the top page, at every start), a page whose renderer hangs,
# window.name left for another reference, an address set by script that climbs out of the reference.
# Keys go in through XTEST; what is checked is what a user sees: no dialog shows, keys still work,
# the next class opens, Esc and the close button end the program, the address box.
#
#   hostile.sh <lanterra executable> <reference folder (the JGoodies Looks fixture)>
#              <hostile pages folder (testdata/hostile/availability)> <x_probe executable> [scenario...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/desktop.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/checks.sh"

desktop_arguments 4 "usage: hostile.sh <lanterra> <reference folder> <hostile pages> <x_probe> [scenario...]" "$@"
program=$(readlink -f "$1") reference=$(readlink -f "$2") pages=$(readlink -f "$3") probe=$(readlink -f "$4")
desktop_session lanterra-hostile

# A fresh folder with a copy of the program and of the fixture, the hostile pages in the reference's
# top folder, and a settings file that names the reference. index.html: the given top page.
new_copy() { # <name> <top page's html>
    local folder="$work/$1"
    mkdir "$folder"
    cp "$program" "$folder/lanterra"
    cp -R "$reference" "$folder/ref"
    chmod -R u+w "$folder/ref"
    cp "$pages"/*.html "$folder/ref/"
    printf '%s\n' "$2" >"$folder/ref/index.html"
    printf '[General]\r\nManual=%s/ref/\r\nLeftWidth=177\r\n' "$folder" >"$folder/lanterra.ini"
    echo "$folder"
}

top_page() { printf '<html><head><title>Top page</title></head><body>top</body></html>'; }
# A top page that goes on to a hostile page at once.
top_going_to() { printf '<html><head><meta http-equiv="refresh" content="0; url=%s"></head></html>' "$1"; }

start_and_wait() { # <folder> [arguments...]
    app_start "$@"
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window within 30 s (see $1/out.log)"
        app_kill "$app_pid"
        return 1
    fi
}

# no_dialog_for <seconds>: no dialog of the program shows at any look over that time.
no_dialog_for() {
    local deadline=$(($(now_ms) + $1 * 1000)) shown
    while (($(now_ms) < deadline)); do
        shown=$(windows_of "$app_pid" DIALOG)
        # Modal dialogs of the engine would carry the page's address as caption, not "Lanterra".
        [[ -z $shown ]] && shown=$(xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null |
            grep -vx "$window")
        if [[ -n $shown ]]; then
            fail "a dialog showed: $(for w in $shown; do xdotool getwindowname "$w"; done | tr '\n' ' ')"
            return 1
        fi
        sleep 0.1
    done
    pass "no dialog showed in $1 s"
}

# ends_on <what> <keys...>: the keys in the main window end the program with status 0; prints the time.
ends_on() {
    local what=$1 started
    shift
    activate "$window" || fail "could not give the main window the focus"
    started=$(now_ms)
    xdotool key "$@"
    if app_wait_exit "$app_pid" 10; then
        check_eq "exit status after $what" 0 "$app_status"
        local took=$(($(now_ms) - started))
        # The bound a user notices; a program that hangs on the page would not end at all.
        if ((took <= 1000)); then pass "$what ended the program in $took ms"; else fail "$what took $took ms"; fi
    else
        fail "still running 10 s after $what"
        app_kill "$app_pid"
        return 1
    fi
}

# open_class <window> <quick-search text>: the class list's one entry left opens, by keys alone.
open_class() {
    activate "$1" || fail "could not give the main window the focus"
    xdotool key alt+a Tab
    xdotool type --delay 30 "$2"
    xdotool key Down Down Return
}

open_address() { # <window> <address>
    xdotool mousemove --window "$1" 300 15 click 1 key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
}

box_text() { # <window>: the address box's text, copied by Ctrl+C
    xdotool mousemove --window "$1" 300 15 click 1 key --delay 30 ctrl+a ctrl+c
    sleep 0.3
    "$probe" clipboard 2>/dev/null
}

scenario_dialog_loops() {
    echo "a top page that loops on dialogs at every start: none shows, keys work, Esc and the close button end the program"
    local kind end folder
    while read -r kind end; do
        folder=$(new_copy "dialogs-$kind" "$(top_going_to "dialogs.html?kind=$kind")")
        start_and_wait "$folder" || return
        no_dialog_for 3 || { app_kill "$app_pid" && continue; }
        if [[ $end == class ]]; then
            open_class "$window" darkstar
            check_caption "$window" "Lanterra(DarkStar)" 30
            no_dialog_for 1
            ends_on Esc Escape
        else
            ends_on "$end" "$end"
        fi
    done <<'CASES'
alert Escape
confirm alt+F4
prompt class
CASES
}

scenario_leave_question() {
    echo "a page that asks before every leave and navigates itself: no question shows, the next class opens"
    local folder
    folder=$(new_copy leave "$(top_page)")
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    open_address "$window" "file://$folder/ref/leave.html#self"
    check_caption "$window" "Lanterra(leave)" 20
    # A click in the page: the user's activation, which the question needs; the page then reloads.
    xdotool mousemove --window "$window" 400 200 click 1
    no_dialog_for 2
    open_class "$window" darkstar
    check_caption "$window" "Lanterra(DarkStar)" 20
    no_dialog_for 1
    ends_on "the close button" alt+F4
}

scenario_hung_page() {
    echo "a page whose renderer hangs: the window answers, the next class opens in a fresh page, Esc ends"
    local folder
    folder=$(new_copy hang "$(top_page)")
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    open_address "$window" "$folder/ref/hang.html"
    check_caption "$window" "Lanterra(hang)" 20
    sleep 1 # the page is in its loop now
    local started
    started=$(now_ms)
    open_class "$window" darkstar
    check_caption "$window" "Lanterra(DarkStar)" 30
    echo "  (the class opened $(($(now_ms) - started)) ms after the keys)"
    # And once more, now that a fresh page shows: the usual way, at once.
    open_class "$window" plasticxplookandfeel
    check_caption "$window" "Lanterra(PlasticXPLookAndFeel)" 10
    open_address "$window" "$folder/ref/hang.html"
    check_caption "$window" "Lanterra(hang)" 20
    sleep 1
    ends_on Esc Escape
}

scenario_window_name() {
    echo "window.name set by a page of one reference is gone in a page of another"
    local folder
    folder=$(new_copy name "$(top_page)")
    mkdir "$folder/other"
    cp "$pages/name-get.html" "$folder/other/"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    open_address "$window" "$folder/ref/name-set.html"
    check_caption "$window" "Lanterra(name set)" 20
    open_address "$window" "$folder/ref/name-get.html"
    check_caption "$window" "Lanterra(name=secret of another reference)" 20
    open_address "$window" "$folder/other/name-get.html"
    check_caption "$window" "Lanterra(name=)" 20
    ends_on Esc Escape
}

scenario_spoofed_address() {
    echo "an address set by script that climbs out of the reference: not shown, and Enter opens nothing outside"
    local folder
    folder=$(new_copy spoof "$(top_page)")
    # Where the address would lead: two folders above the reference.
    printf '<html><head><title>bank</title></head><body>bank</body></html>\n' >"$work/bank.html"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    open_address "$window" "file://$folder/ref/spoof.html#..%2f..%2fbank.html"
    check_caption "$window" "Lanterra(spoofed)" 20
    check_eq "address box" "file://$folder/ref/bank.html" "$(box_text "$window")"
    xdotool key Return
    wait_for 20 caption_is_not "$window" "Lanterra(spoofed)"
    local caption
    caption=$(xdotool getwindowname "$window")
    if [[ $caption != "Lanterra(bank)" ]]; then pass "Enter did not open the file outside: $caption"; else fail "Enter opened $work/bank.html"; fi
    # The history's last item is that address too.
    xdotool mousemove --window "$window" 300 15 click 1 key --delay 60 alt+Down End Return
    check_eq "last history item" "file://$folder/ref/bank.html" "$(box_text "$window")"
    ends_on Esc Escape
}
caption_is_not() { [[ $(xdotool getwindowname "$1" 2>/dev/null) != "$2" ]]; }

scenarios=(scenario_dialog_loops scenario_leave_question scenario_hung_page scenario_window_name
    scenario_spoofed_address)
(($# > 4)) && scenarios=("${@:5}")
desktop_run_scenarios "${scenarios[@]}"
