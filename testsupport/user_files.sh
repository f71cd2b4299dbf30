#!/usr/bin/env bash
# The user's own folders (HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME as ctest found them, see
# cmake/TestIsolation.cmake) are not written by the tests.
#   user_files.sh stamp <stamp file>                  before the first test
#   user_files.sh check <stamp file> <build folder>    after the last one: fails naming every file
#                                                      under them newer than the stamp
set -uo pipefail
mode=${1:?usage: user_files.sh stamp|check <stamp file> [build folder]}
stamp=${2:?}
home=${LANTERRA_USER_HOME:-}
config=${LANTERRA_USER_CONFIG:-}
cache=${LANTERRA_USER_CACHE:-}

if [[ -z $home ]]; then
    echo "FAIL: ctest did not note the user's folders (TestIsolation-ctest.cmake was not read)"
    exit 1
fi
# The tests themselves must not see them.
if [[ $HOME == "$home" || ${XDG_CONFIG_HOME:-} == "$config" || ${XDG_CACHE_HOME:-} == "$cache" ]]; then
    echo "FAIL: the tests run with the user's own HOME ($HOME) or XDG folders"
    exit 1
fi

case $mode in
stamp)
    # The stamp lies in the build folder, outside what is watched.
    rm -f "$stamp"
    touch "$stamp" || exit 1
    echo "stamped the user's folders: $home $config $cache"
    ;;
check)
    build=$(readlink -f "${3:?}")
    if [[ ! -f $stamp ]]; then
        echo "FAIL: no stamp $stamp (the stamp test did not run)"
        exit 1
    fi
    roots=()
    for d in "$home" "$config" "$cache"; do
        [[ -d $d ]] && roots+=("$(readlink -f "$d")")
    done
    # A build tree inside the home is the tests' own place; so is a compiler cache named by CCACHE_DIR.
    prune=(-path "$build")
    [[ -n ${CCACHE_DIR:-} ]] && prune+=(-o -path "$(readlink -f "$CCACHE_DIR")")
    written=$(find "${roots[@]}" \( "${prune[@]}" \) -prune -o -newer "$stamp" \( -type f -o -type l \) -print 2>/dev/null | sort -u)
    if [[ -n $written ]]; then
        echo "FAIL: written under the user's folders while the tests ran:"
        sed 's/^/  /' <<<"$written"
        exit 1
    fi
    echo "ok: nothing written under ${roots[*]}"
    ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
