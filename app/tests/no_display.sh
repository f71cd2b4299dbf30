#!/usr/bin/env bash
# The real program without a display: one line on standard error in the user's language and exit
# status 1, never Qt's abort.
#   no_display.sh <lanterra>
set -uo pipefail
program=$1
# shellcheck source-path=SCRIPTDIR/acceptance
source "$(dirname "$0")/acceptance/checks.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/cache"

english="lanterra: cannot open a display. Start it on a desktop (DISPLAY is not set, or its X server does not answer)."
japanese="lanterra: 画面を開けません。デスクトップの中で起動してください（DISPLAY が設定されていないか、その X サーバーにつながりません）。"

# <case> <expected message> [NAME=value...] [-- program arguments...]
run_case() {
    local name=$1 expected=$2 settings=()
    shift 2
    while (($#)) && [[ "$1" != -- ]]; do
        settings+=("$1")
        shift
    done
    (($#)) && shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES -u LANG \
        HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        "${settings[@]}" "$program" "$@" >"$work/out" 2>"$work/err" </dev/null
    check_eq "$name: exit status" 1 "$?"
    check_eq "$name: message" "$expected" "$(cat "$work/err")"
    check_eq "$name: nothing on standard output" "" "$(cat "$work/out")"
}

run_case "no DISPLAY, no locale" "$english"
run_case "no DISPLAY, English locale" "$english" LANG=en_US.UTF-8
run_case "no DISPLAY, Japanese locale" "$japanese" LANG=ja_JP.UTF-8
run_case "LC_ALL before LANG" "$english" LANG=ja_JP.UTF-8 LC_ALL=C.UTF-8
run_case "LC_MESSAGES before LANG" "$japanese" LANG=C.UTF-8 LC_MESSAGES=ja_JP.UTF-8
run_case "DISPLAY of no X server" "$english" DISPLAY=:97
run_case "xcb chosen by name" "$english" QT_QPA_PLATFORM=xcb
run_case "-display of no X server" "$english" -- -display :98
run_case "xcb chosen by -platform" "$english" WAYLAND_DISPLAY=wayland-0 -- -platform xcb
# The settings of the test's own home were never written.
check_eq "no settings written" "" "$(find "$work/home" "$work/config" "$work/cache" -type f)"

# The informational options need no display.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" "$program" --version >"$work/out" 2>&1
check_eq "--version without a display: exit status" 0 "$?"

echo "$failures failed"
((failures == 0))
