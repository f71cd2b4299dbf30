#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, the files a desktop needs, the
# validators' verdict on the menu entry and the AppStream metadata, and the installed program on an
# X server of its own with a program folder it may not write, so that its settings go to the
# user's configuration folder.
#
#   install_test.sh <cmake> <build folder> <app id> <version> <reference folder (JGoodies Looks)>
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/../../tests/acceptance/desktop.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/../../tests/acceptance/checks.sh"

cmake=${1:?usage: install_test.sh <cmake> <build> <app id> <version> <reference>}
build=$(readlink -f "${2:?}")
app_id=${3:?}
version=${4:?}
reference=$(readlink -f "${5:?}")
sizes=(16 22 24 32 48 64 128 256)

absent=$(desktop_missing_tools setpriv desktop-file-validate appstreamcli)
if [[ -n $absent ]]; then
    echo "FAIL: not installed: $absent (scripts/setup.sh installs them)"
    exit 1
fi

[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

work=$(mktemp -d /tmp/lanterra-install.XXXXXX)
chmod 755 "$work" # the unprivileged program reaches its files through it
cleanup() {
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM


echo "cmake --install after a build of the program alone (the run command builds only that)"
# What is installed beside the program is made again by that build, not left from a whole one.
rm -rf "$build/app/desktop/icons" "$build/docs/lanterra.1.gz"
if "$cmake" --build "$build" --target lanterra >"$work/build.log" 2>&1; then
    pass "built the program target"
else
    fail "building the program target failed:"
    tail -n 20 "$work/build.log"
    exit 1
fi

echo "cmake --install into a temporary prefix"
inst=$work/prefix
if ! "$cmake" --install "$build" --prefix "$inst" >"$work/install.log" 2>&1; then
    fail "cmake --install failed:"
    cat "$work/install.log"
    exit 1
fi
program=$inst/bin/lanterra
desktop=$inst/share/applications/$app_id.desktop
metainfo=$inst/share/metainfo/$app_id.metainfo.xml
man_page=$inst/share/man/man1/lanterra.1.gz
for file in "$program" "$desktop" "$metainfo" "$man_page"; do
    if [[ -f $file ]]; then pass "installed ${file#"$inst"/}"; else fail "missing ${file#"$inst"/}"; fi
done
[[ -x $program ]] || fail "the program is not executable"

# Width and height from a PNG's header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
for size in "${sizes[@]}"; do
    icon=$inst/share/icons/hicolor/${size}x${size}/apps/$app_id.png
    if [[ ! -f $icon ]]; then
        fail "missing icon ${icon#"$inst"/}"
    elif [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') != 89504e470d0a1a0a ]]; then
        fail "${icon#"$inst"/} is not a PNG"
    else
        check_eq "icon ${size}x${size}" "${size}x${size}" "$(png_size "$icon")"
    fi
done
unexpected=$(cd "$inst" && find . -type f | sort | grep -v -e '^\./bin/lanterra$' -e '^\./share/applications/' \
    -e '^\./share/metainfo/' -e '^\./share/icons/hicolor/' -e '^\./share/man/man1/lanterra\.1\.gz$')
check_eq "nothing else installed" "" "$unexpected"

if [[ -f $man_page ]] && command -v man >/dev/null; then
    if out=$(gzip -dc "$man_page" | LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l - 2>&1 >/dev/null) &&
        [[ -z $out ]]; then
        pass "the manual page reads without warnings"
    else
        fail "the manual page: $out"
    fi
fi

echo "menu entry and AppStream metadata"
if out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]]; then
    pass "desktop-file-validate accepts the menu entry"
else
    fail "desktop-file-validate: $out"
fi
if out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1); then
    pass "appstreamcli validate accepts the metadata"
else
    fail "appstreamcli validate: $out"
fi
entry() { grep -m1 "^$1=" "$desktop" | cut -d= -f2-; }
check_eq "Exec" "lanterra" "$(entry Exec)"
check_eq "Icon" "$app_id" "$(entry Icon)"
check_eq "Categories" "Development;Documentation;" "$(entry Categories)"
for key in 'Name' 'Name\[ja\]' 'Comment' 'Comment\[ja\]'; do
    if [[ -n $(entry "$key") ]]; then pass "${key//\\/} present"; else fail "${key//\\/} missing"; fi
done
check_eq "metadata names the menu entry" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
    "$(grep -o '<launchable[^<]*</launchable>' "$metainfo")"
check_eq "metadata version" "$version" "$(grep -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"

echo "--help and --version answer without a display"
for option in --help --version; do
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$option" >"$work/stdout" 2>"$work/stderr" || status=$?
    check_eq "exit status of $option" 0 "$status"
    check_eq "standard error of $option" "" "$(cat "$work/stderr")"
done
check_eq "--version" "lanterra $version" "$(env -u DISPLAY "$program" --version)"
check_eq "--help's first line" "Usage: lanterra [CLASS]" "$(env -u DISPLAY "$program" --help | head -n 1)"

echo "the installed program in a folder it may not write: settings in XDG_CONFIG_HOME"
nobody=65534
user=$work/user
mkdir -p "$user/home"
config=$user/config # made by the program
run_as=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R "$nobody:$nobody" "$user"
    run_as=(setpriv "--reuid=$nobody" "--regid=$nobody" --clear-groups)
else
    chmod a-w "$inst/bin"
fi
if "${run_as[@]}" test -w "$inst/bin"; then
    fail "the program's folder is writable for the program; the scenario would prove nothing"
fi
before=$(ls -A "$inst/bin")

# A reference the second run finds through the stored settings, with a top page that names the caption.
cp -R "$reference" "$work/ref"
printf '<html><head><title>Top page</title></head><body>top</body></html>\n' >"$work/ref/index.html"
chmod -R a+rX "$work/ref"

run_installed() { # starts the installed program as the user; sets app_pid
    (cd "$user" && exec "${run_as[@]}" env HOME="$user/home" XDG_CONFIG_HOME="$config" "$program") \
        >"$work/out.log" 2>&1 &
    app_pid=$!
    desktop_app_pids+=("$app_pid")
}

no_dialog() { [[ -z $(windows_of "$1" DIALOG) ]]; }
caption_is() { [[ $(caption_of "$1") == "$2" ]]; }

# Waits for the main window, checks the caption, ends the program with Esc: no message box may stop it.
run_and_end() { # <expected caption>
    run_installed
    local window
    if ! window=$(wait_main_window "$app_pid" 60); then
        fail "no main window within 60 s:"
        tail -n 5 "$work/out.log" | sed 's/^/        /'
        app_kill "$app_pid"
        return 1
    fi
    pass "main window shown"
    wait_for 20 caption_is "$window" "$1"
    check_eq "caption" "$1" "$(caption_of "$window")"
    activate "$window" || fail "could not give the main window the focus"
    xdotool key Escape
    if app_wait_exit "$app_pid" 15; then
        check_eq "exit status after Esc" 0 "$app_status"
    else
        fail "still running 15 s after Esc (a message box at exit?)"
        app_kill "$app_pid"
        return 1
    fi
    if grep -q '^Lanterra:' "$work/out.log"; then fail "error reported: $(grep '^Lanterra:' "$work/out.log")"; fi
}

if ! desktop_start "$work"; then
    echo "FAIL: could not start the X server and window manager"
    exit 1
fi

ini=$config/lanterra/lanterra.ini
# With no reference chosen the start page shows, and the caption names it.
if run_and_end "Lanterra(はじめに)"; then
    expected=$(printf '[General]\r\nManual=\r\nSize=307,377,731,1011\r\nLeftWidth=177\r\n\r\n' | od -An -c)
    check_eq "settings written in XDG_CONFIG_HOME/lanterra" "$expected" "$(od -An -c "$ini" 2>&1)"
    check_eq "settings folder's mode" "700" "$(stat -c %a "$config/lanterra" 2>&1)"
    check_eq "nothing new beside the program" "$before" "$(ls -A "$inst/bin")"

    # The second run reads its settings from there.
    printf '[General]\r\nManual=%s/\r\nLeftWidth=150\r\n' "$work/ref" >"$ini"
    [[ $(id -u) -eq 0 ]] && chown "$nobody:$nobody" "$ini"
    if run_and_end "Lanterra(Top page)"; then
        check_eq "stored settings kept" "Manual=$work/ref/|LeftWidth=150" \
            "$(grep -e '^Manual=' -e '^LeftWidth=' "$ini" | tr -d '\r' | paste -sd'|')"
    fi
fi

desktop_stop
if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all install checks passed"
