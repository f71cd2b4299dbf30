#!/usr/bin/env bash
# Acceptance tests: drive the built program as a user does, on an X server of their own with a
# window manager that draws frames. Keys go in through XTEST; what is checked is what a user sees
# (the window's frame on screen, its caption, its pixels, message boxes, what it copies to the
# clipboard) and the settings file it leaves.
#
#   acceptance.sh <lanterra executable> <reference folder (the JGoodies Looks fixture)>
#                 <x_probe executable> <hold_open preload library> <startup_watch executable>
#
# Each scenario runs its own copy of the program, so each has its own lanterra.ini beside it.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/desktop.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/checks.sh"

desktop_arguments 5 "usage: acceptance.sh <lanterra> <reference folder> <x_probe> <hold_open library> <startup_watch>" "$@"
program=$(readlink -f "$1") reference=$(readlink -f "$2") probe=$(readlink -f "$3")
hold_open=$(readlink -f "$4") watch=$(readlink -f "$5")
desktop_session lanterra-accept setpriv
chmod 755 "$work" # the unprivileged scenario runs a copy inside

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

# ---- What the screen shows. Coordinates are the window's own (its client area, without frame).
# The main window's controls at the stored LeftWidth 177: the class list from 8,68 (its entries
# 12 pixels high; the first at 69, inside the list's frame), the tool bar's buttons from 185,4, the
# address box from 257,5 and the browser from 181,29.

pixels() { "$probe" pixels "$@" 2>/dev/null; } # <window> <x> <y> <width> <height>

# shows_text <window>: the window shows dark text on a light ground, not one flat colour.
shows_text() {
    local size
    size=$(xwininfo -id "$1" 2>/dev/null | awk '/^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print w, h}')
    # shellcheck disable=SC2086 # width and height
    pixels "$1" 0 0 $size | awk '
        {for (i = 1; i <= NF; i += 3) {v = ($i + $(i + 1) + $(i + 2)) / 3; n++; if (v < 100) dark++; if (v > 200) light++}}
        END {exit !(n > 0 && dark >= 20 && light >= n / 2)}'
}

# dotted_row <window> <x> <y> <width> <height>: a pixel row of the rectangle is a dotted line, two
# colours taking turns every few pixels (the focus frame's edge). Text rows have more colours.
dotted_row() {
    pixels "$@" | awk '
        {split("", seen); colours = 0; changes = 0; previous = ""
         for (i = 1; i <= NF; i += 3) {
             c = $i "," $(i + 1) "," $(i + 2)
             if (!(c in seen)) {seen[c] = 1; colours++}
             if (previous != "" && c != previous) changes++
             previous = c
         }
         if (colours == 2 && changes >= NF / 9) found = 1}
        END {exit !found}'
}

# highlighted_row <window> <x> <y> <width> <height>: most of a pixel row is one colour that is not a
# grey: the background of a selected entry.
highlighted_row() {
    pixels "$@" | awk '
        {split("", count); best = 0
         for (i = 1; i <= NF; i += 3) {
             if ($i == $(i + 1) && $(i + 1) == $(i + 2)) continue
             c = $i "," $(i + 1) "," $(i + 2)
             if (++count[c] > best) best = count[c]
         }
         if (best >= 0.6 * NF / 3) found = 1}
        END {exit !found}'
}

# Rows of the class list's entry <n> (from 0), over the text part of the list.
entry_rect() { echo "30 $((69 + 12 * $1)) 120 12"; }
entry_highlighted() { # <window> <n>
    # shellcheck disable=SC2046
    highlighted_row "$1" $(entry_rect "$2")
}
entry_framed() { # <window> <n>
    # shellcheck disable=SC2046
    dotted_row "$1" $(entry_rect "$2")
}

clipboard() { "$probe" clipboard 2>/dev/null; }
clipboard_ends_with() { [[ $(clipboard) == *"$1" ]]; }

# check_box_text <window> <what> <expected end>: the address box's text ends as expected; Ctrl+C in
# the box copies it (the program may take a moment to answer).
check_box_text() {
    xdotool mousemove --window "$1" 300 15 click 1 key --delay 30 ctrl+a ctrl+c
    wait_for 5 clipboard_ends_with "$3"
    local text
    text=$(clipboard)
    if [[ $text == *"$3" ]]; then pass "$2: ...$3"; else fail "$2: expected ...$3, got '$text'"; fi
}

# check_last_history_item <window> <expected end>: picking the box's last drop-down item shows it.
check_last_history_item() {
    xdotool mousemove --window "$1" 300 15 click 1 key --delay 60 alt+Down End Return
    check_box_text "$1" "last address in the history" "$2"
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
    check_caption "$window" "Lanterra(はじめに)" 20 # the start page: no manual folder yet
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

# maximize <window>: double-clicks the title bar, as a user does; the frame then fills the screen.
maximize() {
    local frame left top width
    frame=$(frame_of "$1")
    left=${frame%%,*} top=${frame#*,} width=${frame#* }
    top=${top%% *} width=${width%%x*}
    xdotool mousemove $((left + width / 2)) $((top + 8)) click --repeat 2 --delay 80 1
    wait_for 10 frame_is "$1" "0,0 1600x1200"
    check_eq "frame after a double click on the title bar" "0,0 1600x1200" "$(frame_of "$1")"
}

scenario_stored_bounds() {
    echo "stored bounds: the frame opens there and the stored Size does not creep over runs, maximized or not"
    local folder round
    folder=$(new_copy stored reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "Size=120,200,620,900" "LeftWidth=177" ""
    for round in 1 2 3; do
        start_and_wait "$folder" || return
        check_frame "$window" "200,120 700x500"
        # A maximized window has another frame (no side borders) than the restored one it stores.
        ((round > 1)) && maximize "$window"
        escape_ends_program || return
        check_eq "run $round: stored Size" "Size=120,200,620,900" \
            "$(grep '^Size=' "$folder/lanterra.ini" | tr -d '\r')"
    done
    check_eq "stored Manual" "Manual=$folder/ref/" "$(grep '^Manual=' "$folder/lanterra.ini" | tr -d '\r')"
}

scenario_class_argument() {
    echo "one argument names a class: its page opens and names the caption, and its entry is in sight"
    local folder
    folder=$(new_copy argument reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "LeftWidth=177"
    # The first entry in list order whose page name contains the argument + ".html", in any case:
    # "lookandfeel" passes over PlasticLookAndFeel and others listed after ExtMotifLookAndFeel.
    # PlasticTheme stands below the list's first page of entries.
    local argument title
    while read -r argument title; do
        start_and_wait "$folder" "$argument" || return
        check_caption "$window" "Lanterra($title)" 20
        # The list's entries from its top to the bottom of its smallest height here.
        if wait_for 5 highlighted_row "$window" 30 70 120 290; then
            pass "the selected entry $title is in sight"
        else
            fail "the selected entry $title is out of sight"
        fi
        escape_ends_program || return
    done <<'CASES'
PlasticTheme PlasticTheme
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

# Texts typed as a Java developer types them, on the search examples fixture (a few JDK types and
# members): Enter in the box opens the list's first row, whose page names the caption.
scenario_search_examples() {
    echo "search as a Java developer types: camel humps after the substring matches, Type.member, Enter in the box"
    local folder
    folder=$(new_copy examples)
    cp -R "$(dirname "$reference")/search-examples" "$folder/ref"
    chmod -R u+w "$folder/ref"
    printf '<html><head><title>Top page</title></head><body>top</body></html>\n' >"$folder/ref/index.html"
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "LeftWidth=177"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 20
    # Each text replaces the last one; the keys after it end in Enter; the caption names the page.
    # "CHM" lists NoSuchMethodError (it holds "chm") before ConcurrentHashMap: Down to the list,
    # Down to its first row, Down to the second.
    local text keys title
    while read -r text keys title; do
        activate "$window" || fail "could not give the main window the focus"
        # Alt+A goes to the package list, Tab on to the box.
        xdotool key alt+a Tab ctrl+a
        xdotool type --delay 30 "$text"
        # shellcheck disable=SC2086 # keys
        xdotool key --delay 60 ${keys//,/ }
        check_caption "$window" "Lanterra($title)" 20
    done <<'CASES'
CHM Return NoSuchMethodError
CHM Down,Down,Down,Return ConcurrentHashMap
NPE Return NullPointerException
HMap Return ConcurrentHashMap
LinkedHM Return LinkedHashMap
#cIA Return ConcurrentHashMap
java.util.Map#get Return Map
String.format Return String
Map.Entry Return Map.Entry
String::format Return String
CASES
    # The member opens at its place: the address box ends with its anchor.
    check_box_text "$window" "String::format opens String's first format" \
        "String.html#format(java.util.Locale, java.lang.String, java.lang.Object...)"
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
    local unprivileged=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups env HOME="$folder/home"
        XDG_CONFIG_HOME="$folder/home/.config" XDG_CACHE_HOME="$folder/home/.cache"
        XDG_DATA_HOME="$folder/home/.local/share")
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

# wait_dialog_drawn <what>: while the program waits in the open() of the package list, its wait
# dialog shows its text; then lets the open go on.
wait_dialog_drawn() {
    local hold=$folder/hold dialog
    if ! wait_for 30 test -e "$hold/held"; then
        fail "$1: the package list was not read"
        return 1
    fi
    dialog=$(windows_of "$app_pid" DIALOG | head -n 1)
    if [[ -z $dialog ]]; then
        fail "$1: no wait dialog while the index loads"
    elif shows_text "$dialog"; then
        pass "$1: the wait dialog shows its text while the index loads"
    else
        fail "$1: the wait dialog is not drawn while the index loads (one flat colour)"
    fi
    touch "$hold/release"
    wait_for 10 test ! -e "$hold/held"
}

folder_dialog_shown() { [[ -n $(xdotool search --onlyvisible --pid "$app_pid" --name '^JAVA' 2>/dev/null) ]]; }

scenario_slow_index() {
    echo "slow api/package-list: the wait dialog is drawn before loading, at start and after choosing a folder"
    local folder
    folder=$(new_copy slow reference)
    # The main window stays clear of the screen's centre, where the dialog shows: a dialog that is
    # not drawn shows what is under it, which must not be the main window's text.
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "Size=0,0,424,634" "LeftWidth=177"
    mkdir "$folder/hold"
    # Every open() of the package list waits for the test, as on a slow disk; the screen meanwhile
    # shows what the program drew before it started loading.
    app_start "$folder" env LD_PRELOAD="$hold_open" HOLD_OPEN_SUFFIX=/api/package-list HOLD_OPEN_DIR="$folder/hold" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" --
    if ! wait_dialog_drawn "at start"; then
        app_kill "$app_pid"
        return
    fi
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window after loading (see $folder/out.log)"
        app_kill "$app_pid"
        return
    fi
    check_caption "$window" "Lanterra(Top page)" 20
    activate "$window" || fail "could not give the main window the focus"
    # The tools button; its folder dialog opens on the manual folder, and Enter chooses it again.
    xdotool mousemove --window "$window" 243 14 click 1
    if ! wait_for 10 folder_dialog_shown; then
        fail "no folder dialog after a click on the tools button"
        app_kill "$app_pid"
        return
    fi
    xdotool key Return
    wait_dialog_drawn "after choosing the folder" || fail "choosing the folder did not load the index again"
    escape_ends_program
}

# drop_down_open <pid>: a drop-down list of the program is open: a window of its own that the
# window manager leaves alone (override-redirect).
drop_down_open() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" --name '^Lanterra' 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}

scenario_class_list() {
    echo "class list: focus frame, left button only, a click below the entries; Esc in the open package drop-down"
    local folder
    folder=$(new_copy list reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "LeftWidth=177"
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 20
    activate "$window" || fail "could not give the main window the focus"

    # Focus starts in the package list; two Tabs reach the class list, where the first entry takes
    # the focus without being selected.
    xdotool key Tab Tab
    if wait_for 5 entry_framed "$window" 0; then
        pass "the focused entry has the focus frame"
    else
        fail "no focus frame on the focused entry"
    fi
    entry_highlighted "$window" 0 && fail "the focus alone selected the first entry"
    xdotool key Down
    if wait_for 5 entry_highlighted "$window" 0 && entry_framed "$window" 0; then
        pass "the selected and focused entry has the highlight and the focus frame"
    else
        fail "the selected and focused entry lacks the highlight or the focus frame"
    fi

    # The right button neither selects nor opens; the left one does (AbstractSkyTheme, BorderStyle,
    # BrownSugar, ButtonMarginListener).
    xdotool mousemove --window "$window" 60 $((70 + 12 * 3 + 6)) click 3
    sleep 0.3
    if entry_highlighted "$window" 0 && ! entry_highlighted "$window" 3; then
        pass "a right click leaves the selection"
    else
        fail "a right click changed the selection"
    fi
    xdotool click --repeat 2 --delay 80 3
    sleep 1.5 # a page opened by mistake would have named the caption by now
    check_eq "caption after a right double click" "Lanterra(Top page)" "$(caption_of "$window")"
    xdotool click --repeat 2 --delay 80 1
    check_caption "$window" "Lanterra(ButtonMarginListener)" 20

    # A click below the last entry keeps the selection, so Enter still opens it.
    xdotool key alt+a Tab
    xdotool type --delay 30 desertb
    xdotool key Down Down
    wait_for 5 entry_highlighted "$window" 0
    xdotool mousemove --window "$window" 60 200 click 1
    xdotool key Return
    check_caption "$window" "Lanterra(DesertBlue)" 20

    # Esc while the package list is dropped down ends the program, as in any control.
    xdotool mousemove --window "$window" 60 26 click 1
    if ! wait_for 5 drop_down_open "$app_pid"; then
        fail "the package list did not drop down"
        app_kill "$app_pid"
        return
    fi
    xdotool key Escape
    if app_wait_exit "$app_pid" 10; then
        check_eq "exit status after Esc in the drop-down list" 0 "$app_status"
    else
        fail "still running 10 s after Esc in the drop-down list"
        app_kill "$app_pid"
    fi
}

# open_address <window> <address>: typed into the address box, Enter.
open_address() {
    xdotool mousemove --window "$1" 300 15 click 1 key ctrl+a
    xdotool type --delay 10 "$2"
    xdotool key Return
}

scenario_navigation_reports() {
    echo "address box and history: in-page links show in both; frames leave the page's address in both"
    local folder target
    folder=$(new_copy pages reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "LeftWidth=177"
    # In-page links (as Javadoc's member links) in reach of the mouse, their targets in sight; the
    # title names the fragment reached.
    cat >"$folder/ref/inpage.html" <<'HTML'
<html><head><title>In page</title>
<style>body {margin: 0} a, p {position: absolute; margin: 0; width: 150px; height: 30px}</style>
<script>onhashchange = function () { document.title = 'In page ' + location.hash; };</script></head>
<body><a href="#m1" style="top: 10px">m1</a><a href="#m2" style="top: 50px">m2</a><a href="#m3" style="top: 90px">m3</a>
<p id="m1" style="left: 200px; top: 10px">one</p><p id="m2" style="left: 200px; top: 50px">two</p>
<p id="m3" style="left: 200px; top: 90px">three</p></body></html>
HTML
    # A frame set whose left frame's link shows a page in the right frame; the right frame's pages
    # name themselves in the frame set's title.
    cat >"$folder/ref/frames.html" <<'HTML'
<html><head><title>Frames</title>
<script>addEventListener('message', function (e) { document.title = 'Frames ' + e.data; });</script></head>
<frameset cols="220,*"><frame src="left.html"><frame name="right" src="r0.html"></frameset></html>
HTML
    cat >"$folder/ref/left.html" <<'HTML'
<html><body style="margin: 0"><a href="r1.html" target="right"
style="position: absolute; left: 10px; top: 10px; width: 150px; height: 30px">r1</a></body></html>
HTML
    for target in r0 r1; do
        printf '<html><body><script>parent.postMessage("%s", "*");</script></body></html>\n' "$target" \
            >"$folder/ref/$target.html"
    done
    start_and_wait "$folder" || return
    check_caption "$window" "Lanterra(Top page)" 20
    activate "$window" || fail "could not give the main window the focus"

    open_address "$window" "$folder/ref/inpage.html"
    check_caption "$window" "Lanterra(In page)" 20
    local top=$((29 + 25))
    for target in m1 m2 m3; do
        xdotool mousemove --window "$window" $((181 + 60)) "$top" click 1
        top=$((top + 40))
        check_caption "$window" "Lanterra(In page #$target)" 10
        check_box_text "$window" "address box after the link to #$target" "/inpage.html#$target"
    done
    check_last_history_item "$window" "/inpage.html#m3"

    open_address "$window" "$folder/ref/frames.html"
    check_caption "$window" "Lanterra(Frames r0)" 20
    xdotool mousemove --window "$window" $((181 + 60)) $((29 + 25)) click 1
    check_caption "$window" "Lanterra(Frames r1)" 10
    check_box_text "$window" "address box after a link in a frame" "/frames.html"
    check_last_history_item "$window" "/frames.html"
    escape_ends_program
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

# click_page <window> <caption>: a click at the top left of the page, then the caption it leads to.
click_page() {
    xdotool mousemove --window "$1" $((181 + 60)) $((29 + 25)) sleep 0.2 click 1
    check_caption "$1" "$2" 20
}

# popup_open <pid>: a window of the program that the window manager leaves alone (a menu) shows on
# the screen (the window manager's own such window sits off the screen).
popup_open() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$1" --name '' 2>/dev/null); do
        xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X:/ {x = $4} /Override Redirect State: yes/ {o = 1}
            /Map State: IsViewable/ {v = 1} END {exit !(o && v && x >= 0)}' && return 0
    done
    return 1
}

opened_lines() { cat "$folder/opened.log" 2>/dev/null; }
opened_some() { [[ -s $folder/opened.log ]]; }

scenario_reading() {
    echo "reading: back and forward by keys and mouse buttons, find bar and Esc, a web link to the desktop, zoom kept, copied class name"
    local folder
    folder=$(new_copy reading reference)
    write_ini "$folder" "[General]" "Manual=$folder/ref/" "LeftWidth=177"
    # The desktop's opener, as QDesktopServices calls it without a desktop session: it only records.
    mkdir "$folder/bin"
    printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened.log"\n' "$folder" >"$folder/bin/xdg-open"
    chmod +x "$folder/bin/xdg-open"
    # Each page has one link filling the page's top left corner. The member page names in its title
    # whether it is scrolled down to the member (the link to the next page stands there).
    local style='<style>body {margin: 0} a {display: block; width: 300px; height: 60px}</style>'
    printf '<html><head><title>A</title>%s</head><body><a href="b.html">b</a></body></html>\n' "$style" >"$folder/ref/a.html"
    printf '<html><head><title>B</title>%s</head><body><a href="c.html#m">c</a></body></html>\n' "$style" >"$folder/ref/b.html"
    cat >"$folder/ref/c.html" <<HTML
<html><head><title>C</title>$style
<script>onscroll = function () { document.title = 'C ' + (scrollY > 3000 ? 'member' : 'top'); };</script></head>
<body><div style="height: 5000px">top</div><a id="m" href="d.html">d</a><div style="height: 3000px"></div></body></html>
HTML
    # A web link, and a script that goes to the web by itself a moment after the page loads.
    cat >"$folder/ref/d.html" <<HTML
<html><head><title>D</title>$style</head><body><a href="https://example.org/web?x=1">web</a><p>hashCode hashCode</p>
<script>setTimeout(function () { location.href = 'https://example.org/script'; }, 1500);</script></body></html>
HTML
    app_start "$folder" env PATH="$folder/bin:$PATH" --
    if ! window=$(wait_main_window "$app_pid" 30); then
        fail "no main window within 30 s (see $folder/out.log)"
        app_kill "$app_pid"
        return
    fi
    check_caption "$window" "Lanterra(Top page)" 20
    activate "$window" || fail "could not give the main window the focus"
    open_address "$window" "$folder/ref/a.html"
    check_caption "$window" "Lanterra(A)" 20
    click_page "$window" "Lanterra(B)"
    click_page "$window" "Lanterra(C member)"
    click_page "$window" "Lanterra(D)"

    # The mouse's back button (8) and forward button (9), Alt+Left and Alt+Right; back at the member
    # page the member is in sight again.
    xdotool mousemove --window "$window" $((181 + 100)) 200
    local step
    while read -r step caption; do
        case $step in
        8 | 9) xdotool click "$step" ;;
        *) xdotool key "$step" ;;
        esac
        check_caption "$window" "Lanterra($caption)" 20
    done <<'STEPS'
8 C member
alt+Left B
9 C member
alt+Right D
STEPS

    # A click on the web link hands exactly that address to the desktop; the page's own try a moment
    # later hands over nothing.
    xdotool mousemove --window "$window" $((181 + 60)) $((29 + 25)) sleep 0.3 click 1
    wait_for 10 opened_some
    sleep 2.5
    check_eq "addresses handed to the desktop" "https://example.org/web?x=1" "$(opened_lines)"
    check_eq "caption after the web link" "Lanterra(D)" "$(caption_of "$window")"

    # Ctrl+F opens the find bar; Esc closes it and the program goes on.
    xdotool key ctrl+f
    xdotool type --delay 30 hashcode
    xdotool key Return Escape
    sleep 2
    if app_exited "$app_pid"; then
        fail "Esc with the find bar open ended the program"
        return
    fi
    pass "Esc closed the find bar and the program goes on"

    # Esc in the page's menu closes the menu, not the program.
    xdotool mousemove --window "$window" $((181 + 200)) 200 click 3
    if wait_for 5 popup_open "$app_pid"; then
        xdotool key Escape
        sleep 2
        if app_exited "$app_pid"; then
            fail "Esc in the page's menu ended the program"
            return
        fi
        popup_open "$app_pid" && fail "the page's menu is still open after Esc"
        pass "Esc closed the page's menu and the program goes on"
    else
        fail "no menu after a right click on the page"
    fi

    # Two zoom steps up, kept at exit.
    xdotool key ctrl+plus ctrl+plus

    # Ctrl+C in the class list copies the selected class's full name.
    xdotool mousemove --window "$window" 60 $((70 + 6)) click 1 sleep 0.2 key ctrl+c
    wait_for 5 clipboard_ends_with "AbstractSkyTheme"
    check_eq "copied from the class list" "com.jgoodies.plaf.plastic.theme.AbstractSkyTheme" "$(clipboard)"

    escape_ends_program || return
    check_eq "settings with the zoom after the other keys" \
        "[General]|Manual=$folder/ref/|LeftWidth=177|Size=307,377,731,1011|Zoom=125||" \
        "$(tr -d '\r' <"$folder/lanterra.ini" | tr '\n' '|')"
}

# glyph_pixels <window> <x> <y> <width> <height>: how many pixels differ from the most common colour
# of the rectangle (the tool bar's), and how many colours it has: "<pixels> <colours>".
glyph_pixels() {
    pixels "$@" | awk '
        {for (i = 1; i <= NF; i += 3) {c = $i "," $(i + 1) "," $(i + 2); n[c]++; all++}}
        END {best = 0; colours = 0; for (c in n) {colours++; if (n[c] > best) best = n[c]}
             print all - best, colours}'
}

# crisp_at_two <what> <"pixels colours" at scale 1> <the same at scale 2>
crisp_at_two() {
    local pictured1=${2% *} colours1=${2#* } pictured2=${3% *} colours2=${3#* }
    if ((pictured1 > 10 && pictured2 == 4 * pictured1)); then
        pass "$1: each picture pixel became a 2 x 2 block ($pictured1 -> $pictured2 pixels)"
    else
        fail "$1: the picture covers $pictured2 pixels at scale 2, not 4 x $pictured1"
    fi
    if ((colours2 <= colours1)); then
        pass "$1: no blended colours at scale 2 ($colours1 and $colours2 colours)"
    else
        fail "$1: scale 2 shows $colours2 colours where scale 1 shows $colours1: the picture is blurred"
    fi
}

scenario_scale() {
    echo "high resolution: at QT_SCALE_FACTOR=2 the pixel art is enlarged block by block, not blurred"
    local folder scale buttons=() kinds=()
    folder=$(new_copy scale reference)
    for scale in 1 2; do
        write_ini "$folder" "[General]" "Manual=$folder/ref/"
        app_start "$folder" env QT_SCALE_FACTOR=$scale --
        if ! window=$(wait_main_window "$app_pid" 30); then
            fail "no main window at scale $scale (see $folder/out.log)"
            app_kill "$app_pid"
            return
        fi
        check_caption "$window" "Lanterra(Top page)" 20
        xdotool mousemove 1590 1190 # not over a button
        sleep 1
        # The three buttons of the tool bar: 185,4 to 254,25 in the window's own pixels; the first
        # class entry's kind image: 10,69 to 19,81 (not its text, which is smoothed).
        buttons+=("$(glyph_pixels "$window" $((185 * scale)) $((4 * scale)) $((69 * scale)) $((21 * scale)))")
        kinds+=("$(glyph_pixels "$window" $((10 * scale)) $((69 * scale)) $((9 * scale)) $((12 * scale)))")
        escape_ends_program || return
    done
    crisp_at_two "tool buttons" "${buttons[@]}"
    crisp_at_two "class list's kind image" "${kinds[@]}"
}

scenarios=(scenario_first_start scenario_stored_bounds scenario_class_argument scenario_quick_search
    scenario_search_examples
    scenario_address_box scenario_unreadable_package_list scenario_slow_index scenario_class_list
    scenario_navigation_reports scenario_drawing scenario_reading scenario_scale)
# A scenario's name as a further argument runs that one alone.
(($# > 5)) && scenarios=("${@:6}")
desktop_run_scenarios "${scenarios[@]}"
