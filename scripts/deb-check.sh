#!/usr/bin/env bash
# Checks the Debian package on this machine: builds it, installs it with apt-get (with what it
# depends on), starts the installed program from its menu entry's command line and from the shell
# on an X server of its own, and removes it again. Needs root (or sudo) and apt; it changes the
# system, so it is run by hand, not by the test command.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=app/tests/acceptance/desktop.sh
source app/tests/acceptance/desktop.sh

sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
if dpkg-query -W -f='${Status}' lanterra 2>/dev/null | grep -q 'install ok installed'; then
    echo "lanterra is installed already; remove it first (apt-get remove lanterra)"
    exit 1
fi
if [[ -e /usr/bin/lanterra.ini ]]; then
    echo "/usr/bin/lanterra.ini exists; the check could not tell whether the program wrote it"
    exit 1
fi

bash scripts/package.sh || exit 1
debs=(build-deb/lanterra_*_amd64.deb)
deb=$(readlink -f "${debs[0]}")
echo
echo "== package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends
echo "== contents"
dpkg-deb --contents "$deb" | awk '{print $1, $6}'

echo "== lintian --pedantic"
# The one warning left is initial-upload-closes-no-bugs: a package for the Debian archive closes
# its ITP bug in its first changelog entry; one made outside the archive has none.
tags=$(lintian --pedantic --display-info "$deb" 2>/dev/null | grep -E '^[EWIP]: ')
[[ -n $tags ]] && sed 's/^/        /' <<<"$tags"
lintian_errors=$(grep -c '^E: ' <<<"$tags")
unexpected=$(grep -E '^[EWIP]: ' <<<"$tags" | grep -v ' initial-upload-closes-no-bugs ')

work=$(mktemp -d /tmp/lanterra-deb.XXXXXX)
chmod 755 "$work"
cleanup() {
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "  ok:   $*"; }
fail() {
    echo "  FAIL: $*"
    failures=$((failures + 1))
}
verify() { # <what> <command...>: passes when the command succeeds
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

verify "lintian: no errors" test "$lintian_errors" -eq 0
verify "lintian: nothing but initial-upload-closes-no-bugs" test -z "$unexpected"

echo "== apt-get install ./$(basename "$deb")"
export DEBIAN_FRONTEND=noninteractive
if $sudo apt-get install -y -q -o DPkg::Lock::Timeout=300 "$deb" >"$work/install.log" 2>&1; then
    pass "installed: $(dpkg-query -W -f='${Package} ${Version}' lanterra)"
    grep -E '^(The following NEW packages|Setting up lanterra)' -A1 "$work/install.log" | sed 's/^/        /'
else
    fail "apt-get install failed:"
    tail -n 20 "$work/install.log"
    exit 1
fi
files=$(dpkg -L lanterra)
verify "/usr/bin/lanterra on the PATH" test "$(command -v lanterra)" = /usr/bin/lanterra
desktop=$(grep '^/usr/share/applications/.*\.desktop$' <<<"$files")
verify "menu entry $desktop is valid" desktop-file-validate "$desktop"
verify "AppStream metadata is valid" appstreamcli validate --no-net "$(grep '^/usr/share/metainfo/' <<<"$files")"
# The program's version is the package's without its Debian revision.
verify "lanterra --version: $(lanterra --version)" \
    test "$(lanterra --version)" = "lanterra $(dpkg-query -W -f='${Version}' lanterra | sed 's/-[^-]*$//')"
verify "manual page /usr/share/man/man1/lanterra.1.gz" test -f /usr/share/man/man1/lanterra.1.gz
verify "copyright file" test -f /usr/share/doc/lanterra/copyright

# The menu entry's command line, as a launcher runs it (it has no field codes to expand).
exec_line=$(grep -m1 '^Exec=' "$desktop" | cut -d= -f2-)

[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_QPA_PLATFORM=xcb
if ! desktop_start "$work"; then
    fail "could not start the X server and window manager"
else
    for how in "menu entry ($exec_line)" "shell (lanterra)"; do
        config=$work/config-${how%% *}
        cmd=(lanterra)
        [[ $how == menu* ]] && read -r -a cmd <<<"$exec_line"
        (cd "$work" && exec env HOME="$work" XDG_CONFIG_HOME="$config" "${cmd[@]}") >"$work/out.log" 2>&1 &
        app_pid=$!
        desktop_app_pids+=("$app_pid")
        if window=$(wait_main_window "$app_pid" 60); then
            pass "started from the $how: window \"$(caption_of "$window")\""
            activate "$window"
            xdotool key Escape
            if app_wait_exit "$app_pid" 15 && [[ $app_status -eq 0 ]]; then
                pass "Esc ended it with status 0"
            else
                fail "did not end cleanly after Esc"
                app_kill "$app_pid"
            fi
            verify "settings written to $config/lanterra/lanterra.ini" test -f "$config/lanterra/lanterra.ini"
        else
            fail "no window from the $how:"
            tail -n 5 "$work/out.log"
            app_kill "$app_pid"
        fi
    done
    desktop_stop
fi
verify "nothing written beside /usr/bin/lanterra" test ! -e /usr/bin/lanterra.ini

echo "== apt-get remove lanterra"
if $sudo apt-get remove -y -q -o DPkg::Lock::Timeout=300 lanterra >"$work/remove.log" 2>&1; then
    pass "removed"
else
    fail "apt-get remove failed:"
    tail -n 20 "$work/remove.log"
fi
left=""
while read -r f; do
    [[ -f $f || -L $f ]] && left+="$f "
done <<<"$files"
verify "none of the package's files is left${left:+ (left: $left)}" test -z "$left"
verify "dpkg no longer lists lanterra as installed" \
    test "$(dpkg-query -W -f='${Status}' lanterra 2>/dev/null)" != "install ok installed"

if ((failures)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "deb check passed"
