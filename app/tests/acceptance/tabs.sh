#!/usr/bin/env bash
# Tabs and bookmarks in the real program, on an X server of the test's own with a window manager:
# tabs opened by every way (Ctrl+Enter and a middle click on the class list, Ctrl+click and a middle
# click on a link, Ctrl+T), switched, closed and brought back, each with its own back and forward;
# the address box following the tab shown; a hung page in one tab while another goes on; bookmarks
# kept across a restart and a broken bookmarks file set aside. Keys and clicks go in through XTEST at
# a person's pace and at the fastest; what is checked is what a user sees: the caption, the address
# box, the files.
#
#   tabs.sh <lanterra executable> <reference folder (the JGoodies Looks fixture)>
#           <hostile pages folder (testdata/hostile/availability)> <x_probe executable> [scenario...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/desktop.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/checks.sh"

desktop_arguments 4 "usage: tabs.sh <lanterra> <reference folder> <hostile pages> <x_probe> [scenario...]" "$@"
program=$(readlink -f "$1") reference=$(readlink -f "$2") pages=$(readlink -f "$3") probe=$(readlink -f "$4")
desktop_session lanterra-tabs

darkstar=api/com/jgoodies/plaf/plastic/theme/DarkStar.html
skyblue=api/com/jgoodies/plaf/plastic/theme/SkyBlue.html

# A fresh folder with a copy of the program and of the fixture, a top page, a page that is one big
# link to DarkStar, the hostile pages, and a settings file that names the reference.
new_copy() { # <name>
    local folder="$work/$1"
    mkdir "$folder"
    cp "$program" "$folder/lanterra"
    cp -R "$reference" "$folder/ref"
    chmod -R u+w "$folder/ref"
    cp "$pages"/*.html "$folder/ref/"
    printf '<html><head><title>Top page</title></head><body>top</body></html>\n' >"$folder/ref/index.html"
    printf '<html><head><title>Links</title></head><body style="margin:0"><a href="%s" style="display:block;height:3000px">DarkStar</a></body></html>\n' \
        "$darkstar" >"$folder/ref/links.html"
    printf '[General]\r\nManual=%s/ref/\r\nLeftWidth=177\r\n' "$folder" >"$folder/lanterra.ini"
    echo "$folder"
}

start_and_wait() { # <folder> [arguments...]
    app_start "$@"
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window within 30 s (see $1/out.log)"
        app_kill "$app_pid"
        return 1
    fi
    activate "$window" || fail "could not give the main window the focus"
}

# type_class <quick-search text>: the class list then holds that class alone, the first entry focused.
type_class() {
    xdotool key alt+a Tab ctrl+a
    xdotool type --delay 30 "$1"
    sleep 0.3
}

open_address() { # <window> <address>
    xdotool mousemove --window "$window" 300 15 click 1 key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
}

box_text() { # the address box's text, copied by Ctrl+C
    xdotool mousemove --window "$window" 300 15 click 1 key --delay 30 ctrl+a ctrl+c
    sleep 0.3
    "$probe" clipboard 2>/dev/null
}

ends_on_esc() {
    activate "$window"
    xdotool key Escape
    if app_wait_exit "$app_pid" 10; then
        check_eq "exit status" 0 "$app_status"
    else
        fail "still running 10 s after Esc"
        app_kill "$app_pid"
    fi
}

# The pointer on the page below the tab bar (the page starts below the tool bar, 29 px, and the bar).
page_point() { echo "400 250"; }

scenario_each_way() {
    echo "three tabs and more by each way, at a person's pace and at the fastest; switched, closed and brought back"
    local pace folder
    for pace in 150 0; do
        echo " pace: $pace ms between keys"
        folder=$(new_copy "ways-$pace")
        start_and_wait "$folder" || return
        check_caption "$window" "Lanterra(Top page)" 30 "at start"
        # 1: Ctrl+Enter on the class list, the new tab in front.
        type_class darkstar
        xdotool key --delay "$pace" Down Down ctrl+Return
        check_caption "$window" "Lanterra(DarkStar)" 20 "of the tab Ctrl+Enter opened"
        # 2: a middle click on the class list's first entry.
        type_class skyblue
        xdotool mousemove --window "$window" 40 76 click 2
        check_caption "$window" "Lanterra(SkyBlue)" 20 "of the tab the middle click on the list opened"
        # 3: Ctrl+T, the start page.
        xdotool key ctrl+t
        check_caption "$window" "Lanterra(はじめに)" 20 "of the new tab"
        # 4 and 5: Ctrl+click and a middle click on a link open behind; the caption stays.
        open_address "$window" "$folder/ref/links.html"
        check_caption "$window" "Lanterra(Links)" 20
        # shellcheck disable=SC2046
        xdotool mousemove --window "$window" $(page_point) keydown ctrl click 1 keyup ctrl
        sleep 0.5
        # shellcheck disable=SC2046
        xdotool mousemove --window "$window" $(page_point) click 2
        sleep 1
        check_caption "$window" "Lanterra(Links)" 1 "after the links opened behind"
        # The tabs in order, by Ctrl+1 to 6; Ctrl+9 is the last.
        local expected=("Top page" DarkStar SkyBlue Links DarkStar DarkStar) i
        for i in 1 2 3 4 5 6; do
            xdotool key --delay "$pace" "ctrl+$i"
            check_caption "$window" "Lanterra(${expected[i - 1]})" 20 "of tab $i"
        done
        xdotool key ctrl+1 ctrl+9
        check_caption "$window" "Lanterra(DarkStar)" 20 "of Ctrl+9"
        # Ctrl+Tab goes round the end, Ctrl+Shift+Tab back.
        xdotool key --delay "$pace" ctrl+Tab
        check_caption "$window" "Lanterra(Top page)" 20 "after Ctrl+Tab past the last"
        xdotool key --delay "$pace" ctrl+shift+Tab ctrl+shift+Tab ctrl+shift+Tab
        check_caption "$window" "Lanterra(Links)" 20 "three tabs back"
        # Ctrl+W closes the tab shown, the next one shows; Ctrl+Shift+T brings it back.
        xdotool key ctrl+w
        check_caption "$window" "Lanterra(DarkStar)" 20 "after Ctrl+W"
        xdotool key ctrl+shift+t
        check_caption "$window" "Lanterra(Links)" 20 "after Ctrl+Shift+T"
        # A middle click on the first tab closes it: the shown one stays, Ctrl+1 is now DarkStar.
        xdotool mousemove --window "$window" 215 41 click 2
        sleep 0.5
        check_caption "$window" "Lanterra(Links)" 5 "after the first tab closed"
        xdotool key ctrl+1
        check_caption "$window" "Lanterra(DarkStar)" 20 "of the new first tab"
        # Closed down to one tab, Ctrl+W does nothing more and the page is where it was.
        xdotool key --delay "$pace" ctrl+w ctrl+w ctrl+w ctrl+w ctrl+w ctrl+w ctrl+w
        sleep 1
        local last
        last=$(xdotool getwindowname "$window")
        [[ $last == Lanterra\(* ]] && pass "one tab left: $last" || fail "caption after closing all: $last"
        xdotool key ctrl+Tab
        sleep 0.3
        check_eq "caption after Ctrl+Tab with one tab" "$last" "$(xdotool getwindowname "$window")"
        ends_on_esc
    done
}

scenario_history_per_tab() {
    echo "back and forward per tab; the address box follows the tab shown"
    local folder
    folder=$(new_copy history)
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    open_address "$window" "$folder/ref/$darkstar"
    check_caption "$window" "Lanterra(DarkStar)" 20
    xdotool key ctrl+t
    check_caption "$window" "Lanterra(はじめに)" 20
    type_class skyblue
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(SkyBlue)" 20
    open_address "$window" "$folder/ref/links.html"
    check_caption "$window" "Lanterra(Links)" 20
    check_eq "address box of tab 2" "file://$folder/ref/links.html" "$(box_text)"
    xdotool key ctrl+1
    check_caption "$window" "Lanterra(DarkStar)" 20
    check_eq "address box of tab 1" "file://$folder/ref/$darkstar" "$(box_text)"
    xdotool key alt+Left
    check_caption "$window" "Lanterra(Top page)" 20 "after Alt+Left in tab 1"
    xdotool key ctrl+2
    check_caption "$window" "Lanterra(Links)" 20 "of tab 2, its page kept"
    xdotool key alt+Left
    check_caption "$window" "Lanterra(SkyBlue)" 20 "after Alt+Left in tab 2"
    xdotool key ctrl+1 alt+Right
    check_caption "$window" "Lanterra(DarkStar)" 20 "after Alt+Right in tab 1"
    ends_on_esc
}

scenario_hung_tab() {
    echo "a hung page in one tab: another tab goes on, the hung one is replaced on its own"
    local folder
    folder=$(new_copy hung)
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    xdotool key ctrl+t
    check_caption "$window" "Lanterra(はじめに)" 20
    open_address "$window" "$folder/ref/hang.html"
    check_caption "$window" "Lanterra(hang)" 20
    sleep 1 # the page is in its loop now
    xdotool key ctrl+1
    check_caption "$window" "Lanterra(Top page)" 20 "of the other tab"
    type_class darkstar
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20 "of a class opened in the other tab"
    xdotool key ctrl+2
    check_caption "$window" "Lanterra(hang)" 20 "of the hung tab"
    type_class skyblue
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(SkyBlue)" 30 "of a class opened in the hung tab"
    xdotool key ctrl+1
    check_caption "$window" "Lanterra(DarkStar)" 20 "of the other tab, untouched"
    ends_on_esc
}

bookmarks_file="$XDG_DATA_HOME/lanterra/bookmarks.txt"

# The settings file's keys, one a line, CRs dropped: what tabs and bookmarks must leave alone.
settings_keys() { tr -d '\r' <"$1/lanterra.ini" | grep -v '^$' | sed 's/=.*//' | tr '\n' ' '; }

scenario_bookmarks() {
    echo "bookmarks: marked with Ctrl+D, kept across a restart, opened newest first with Ctrl+B, Down and Enter"
    local folder
    rm -rf "$XDG_DATA_HOME"
    folder=$(new_copy bookmarks)
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    type_class darkstar
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20
    xdotool key ctrl+d
    xdotool key ctrl+t
    check_caption "$window" "Lanterra(はじめに)" 20
    xdotool key ctrl+d # the start page is not marked
    type_class skyblue
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(SkyBlue)" 20
    xdotool key ctrl+d
    sleep 0.5
    ends_on_esc
    check_eq "bookmarks file" "Lanterra bookmarks 1|SkyBlue	ref	$folder/ref/	file://$folder/ref/$skyblue|DarkStar	ref	$folder/ref/	file://$folder/ref/$darkstar|" \
        "$(tr '\n' '|' <"$bookmarks_file")"
    # Nothing of tabs or bookmarks in the settings: the keys the window always wrote.
    check_eq "settings keys" "[General] Manual LeftWidth Size " "$(settings_keys "$folder")"

    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    xdotool key --delay 100 ctrl+b Down Return
    check_caption "$window" "Lanterra(SkyBlue)" 20 "of the newest bookmark"
    xdotool key --delay 100 ctrl+b Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20 "of the bookmark before"
    ends_on_esc
}

has_dialog() { [[ -n $(windows_of "$app_pid" DIALOG) ]]; }

scenario_broken_bookmarks() {
    echo "a broken bookmarks file: set aside whole with a message, a new file begins"
    local folder shown
    folder=$(new_copy broken)
    mkdir -p "$(dirname "$bookmarks_file")"
    printf 'not bookmarks\n\x01\x02' >"$bookmarks_file"
    # The message box may take the focus before the window has it: no activation yet.
    app_start "$folder"
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window within 30 s (see $folder/out.log)"
        app_kill "$app_pid"
        return 1
    fi
    if wait_for 20 has_dialog; then
        shown=$(windows_of "$app_pid" DIALOG | head -n 1)
        pass "a message box showed"
        activate "$shown"
        xdotool key Return
    else
        fail "no message about the broken file"
    fi
    check_eq "the file set aside" "not bookmarks|$(printf '\x01\x02')" "$(tr '\n' '|' <"$bookmarks_file.broken")"
    [[ -e $bookmarks_file ]] && fail "the broken file is still in place" || pass "the broken file is no longer in place"
    activate "$window"
    type_class darkstar
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20
    xdotool key ctrl+d
    sleep 0.5
    ends_on_esc
    check_eq "the new file's first line" "Lanterra bookmarks 1" "$(head -n 1 "$bookmarks_file")"
    rm -rf "$XDG_DATA_HOME"
}

# luma <window> <x> <y> <width> <height>: "<the most common colour's luma> <the lightest pixel's luma>".
luma() {
    "$probe" pixels "$@" | awk '
        {for (i = 1; i <= NF; i += 3) {l = int(0.299 * $i + 0.587 * $(i + 1) + 0.114 * $(i + 2)); n[l]++
                                        if (l > top) top = l}}
        END {best = 0; for (l in n) if (n[l] > best) {best = n[l]; common = l}; print common, top}'
}

scenario_dark() {
    echo "dark mode: switched by Ctrl+Shift+D for the next start (Dark= written only when on); a class page dark with light text"
    local folder bg_text
    folder=$(new_copy dark)
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    xdotool key ctrl+shift+d
    ends_on_esc
    check_eq "settings keys with dark mode" "[General] Manual LeftWidth Size Dark " "$(settings_keys "$folder")"
    start_and_wait "$folder" || return
    type_class darkstar
    xdotool key Down Down Return
    check_caption "$window" "Lanterra(DarkStar)" 20
    xdotool mousemove 1590 1190
    sleep 1
    bg_text=$(luma "$window" 200 40 400 300)
    if ((${bg_text% *} < 80 && ${bg_text#* } > 170)); then
        pass "the class page is dark with light text (lumas: $bg_text)"
    else
        fail "the class page is not dark with light text (background and lightest luma: $bg_text)"
    fi
    [[ -n ${LANTERRA_SHOTS:-} ]] && "$probe" shot "$window" "$LANTERRA_SHOTS/dark-class-page.png"
    # Three tabs, for the picture.
    xdotool key ctrl+t
    check_caption "$window" "Lanterra(はじめに)" 20
    bg_text=$(luma "$window" 200 60 400 300)
    if ((${bg_text% *} < 80)); then pass "the start page is dark (lumas: $bg_text)"; else fail "the start page is not dark (lumas: $bg_text)"; fi
    type_class skyblue
    xdotool key Down Down ctrl+Return
    check_caption "$window" "Lanterra(SkyBlue)" 20
    sleep 1
    [[ -n ${LANTERRA_SHOTS:-} ]] && "$probe" shot "$window" "$LANTERRA_SHOTS/three-tabs.png"
    # Switched off: the key goes from the file again.
    xdotool key ctrl+shift+d
    ends_on_esc
    check_eq "settings keys without dark mode" "[General] Manual LeftWidth Size " "$(settings_keys "$folder")"
}

scenario_kept_tabs() {
    echo "tabs kept at exit where the settings say so (KeepTabs=1), and opened again at the next start"
    local folder
    folder=$(new_copy kept)
    printf '[General]\r\nManual=%s/ref/\r\nLeftWidth=177\r\nKeepTabs=1\r\n' "$folder" >"$folder/lanterra.ini"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 30
    type_class darkstar
    xdotool key Down Down ctrl+Return
    check_caption "$window" "Lanterra(DarkStar)" 20
    xdotool key ctrl+t
    check_caption "$window" "Lanterra(はじめに)" 20
    xdotool key ctrl+2
    check_caption "$window" "Lanterra(DarkStar)" 20
    ends_on_esc
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(DarkStar)" 30 "of the tab shown at exit"
    local expected=("Top page" DarkStar はじめに) i
    for i in 1 2 3; do
        xdotool key "ctrl+$i"
        check_caption "$window" "Lanterra(${expected[i - 1]})" 20 "of kept tab $i"
    done
    # Switched off by the menu's last item, the exit keeps none and writes the settings as before.
    xdotool key --delay 150 ctrl+b Up Return
    sleep 0.5
    ends_on_esc
    check_eq "settings keys once tabs are not kept" "[General] Manual LeftWidth Size " "$(settings_keys "$folder")"
}

scenarios=(scenario_each_way scenario_history_per_tab scenario_hung_tab scenario_bookmarks
    scenario_broken_bookmarks scenario_dark scenario_kept_tabs)
(($# > 4)) && scenarios=("${@:5}")
desktop_run_scenarios "${scenarios[@]}"
