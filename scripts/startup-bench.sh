#!/usr/bin/env bash
# Start-up benchmark of the real program next to its peer Zeal (another Qt WebEngine documentation
# browser), both started in turn on one X server with a window manager of this script's own.
# Each start is watched from the X server's side by startup_watch (app/bench/), which starts the
# program and reports, without polling:
#   first   ms from exec until the main window first shows content (more than one colour)
#   caption ms until the main window's caption first changes after it was mapped (Lanterra: the
#           page's title has arrived)
#   rss/pss resident memory (kB) of the program's whole process group 3 s after start, browser
#           engine processes included
# Rounds alternate the programs (and swap their order every round), after one unmeasured start of
# each; then the medians and the ratios Lanterra / Zeal are printed.
#
#   scripts/startup-bench.sh [-n rounds] [--program path/to/lanterra] [--baseline path/to/lanterra]
#                            [--manual folder] [--class name | --no-class] [--no-zeal]
#
#   --program   the program to measure; without it the release program is built in build/
#   --baseline  an older build measured in the same rounds, for a before/after table
#   --manual    the manual folder (the folder that holds api/) or archive; default a copy of testdata/jgoodies-looks-2003
#   --class     the class named on the command line (default PlasticLookAndFeel); --no-class opens the top page
#
# Zeal is installed with apt-get when missing (it is only a peer for this measurement). Timings mean
# most on a quiet machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

rounds=7
program=""
baseline=""
manual=""
class=PlasticLookAndFeel
zeal=yes
while (($#)); do
    case $1 in
    -n) rounds=$2 && shift 2 ;;
    --program) program=$(readlink -f "$2") && shift 2 ;;
    --baseline) baseline=$(readlink -f "$2") && shift 2 ;;
    --manual) manual=$(readlink -f "$2") && shift 2 ;;
    --class) class=$2 && shift 2 ;;
    --no-class) class="" && shift ;;
    --no-zeal) zeal="" && shift ;;
    *)
        echo "usage: $0 [-n rounds] [--program lanterra] [--baseline lanterra] [--manual folder] [--class name | --no-class] [--no-zeal]" >&2
        exit 2
        ;;
    esac
done

bash scripts/setup.sh
if [[ -n $zeal ]] && ! command -v zeal >/dev/null; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends zeal
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=(startup_watch)
[[ -n $program ]] || targets+=(lanterra)
cmake --build build -j2 --target "${targets[@]}"
watch=$root/build/app/bench/startup_watch
[[ -n $program ]] || program=$root/build/app/lanterra

# shellcheck source=app/tests/acceptance/desktop.sh
source "$root/app/tests/acceptance/desktop.sh"
# shellcheck disable=SC2119 # no tools beyond the X ones
absent=$(desktop_missing_tools)
[[ -z $absent ]] || { echo "not installed: $absent (scripts/setup.sh installs them)" >&2 && exit 1; }

# Chromium refuses to start as root with its sandbox on; these runs (never the program) turn it off,
# for both programs alike.
if [[ $(id -u) -eq 0 ]]; then
    echo "Running as root: the browser's sandbox is off for these runs (QTWEBENGINE_DISABLE_SANDBOX=1)."
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME LANTERRA_GPU QT_XCB_GL_INTEGRATION QT_QUICK_BACKEND

work=$(mktemp -d /tmp/lanterra-startup.XXXXXX)
trap 'desktop_stop; rm -rf "$work"' EXIT

# Each program runs from a folder of its own with the settings file beside it.
if [[ -z $manual ]]; then
    cp -R "$root/testdata/jgoodies-looks-2003" "$work/ref"
    chmod -R u+w "$work/ref"
    manual=$work/ref
fi
prepare() { # prepare <name> <program>
    mkdir -p "$work/$1/home"
    cp "$2" "$work/$1/lanterra"
    local named=$manual/ # a folder ends with its delimiter; an archive is named as it is
    [[ -f $manual ]] && named=$manual
    printf '[General]\r\nManual=%s\r\n' "$named" >"$work/$1/lanterra.ini"
}
subjects=(lanterra)
prepare lanterra "$program"
if [[ -n $baseline ]]; then
    subjects+=(baseline)
    prepare baseline "$baseline"
fi
if [[ -n $zeal ]]; then
    subjects+=(zeal)
    mkdir -p "$work/zeal/home"
fi

desktop_start "$work"
echo "On $DISPLAY: manual $manual, argument ${class:-(none)}; $rounds rounds"

one_run() { # one_run <subject>: prints "first caption rss pss processes"
    local subject=$1 command
    if [[ $subject == zeal ]]; then
        command=(zeal)
    else
        command=("$work/$subject/lanterra")
        [[ -z $class ]] || command+=("$class")
    fi
    (cd "$work/$subject" && HOME="$work/$subject/home" "$watch" -- "${command[@]}" 2>>"$work/$subject/err.log")
}

for s in "${subjects[@]}"; do one_run "$s" >/dev/null || true; done # warm-up: disk cache, profiles

results=$work/results
: >"$results"
printf '%-6s %-9s %8s %10s %10s %10s %6s\n' round program first_ms caption_ms rss_kB pss_kB procs
for ((i = 1; i <= rounds; i++)); do
    order=("${subjects[@]}")
    if ((i % 2 == 0)); then # swap the order every other round
        order=()
        for ((k = ${#subjects[@]} - 1; k >= 0; k--)); do order+=("${subjects[k]}"); done
    fi
    for s in "${order[@]}"; do
        line=$(one_run "$s") || { echo "$s: no first content (see $work/$s/err.log)" >&2 && tail -5 "$work/$s/err.log" >&2 && exit 1; }
        echo "$s $line" >>"$results"
        # shellcheck disable=SC2086
        printf '%-6s %-9s %8s %10s %10s %10s %6s\n' "$i" "$s" $line
    done
done

median() { # median <subject> <column>: over the numeric values of one column
    awk -v s="$1" -v c="$2" '$1 == s && $c ~ /^[0-9]+$/ {print $c}' "$results" | sort -n |
        awk '{v[NR] = $1} END {if (NR == 0) print "-"; else print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

echo
printf '%-9s %8s %10s %10s %10s\n' median first_ms caption_ms rss_kB pss_kB
for s in "${subjects[@]}"; do
    printf '%-9s %8s %10s %10s %10s\n' "$s" "$(median "$s" 2)" "$(median "$s" 3)" "$(median "$s" 4)" "$(median "$s" 5)"
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b}'; }
verdict() { awk -v r="$1" -v g="$2" 'BEGIN {if (r == "-") print ""; else print (r <= g) ? "met" : "not met"}'; }
if [[ -n $zeal ]]; then
    first=$(ratio "$(median lanterra 2)" "$(median zeal 2)")
    memory=$(ratio "$(median lanterra 4)" "$(median zeal 4)")
    echo
    echo "Lanterra / Zeal: first content $first (goal <= 0.60: $(verdict "$first" 0.60)), memory at 3 s $memory (goal <= 0.70: $(verdict "$memory" 0.70))"
fi
if [[ -n $baseline ]]; then
    echo "Lanterra / baseline: first content $(ratio "$(median lanterra 2)" "$(median baseline 2)"), caption $(ratio "$(median lanterra 3)" "$(median baseline 3)"), memory at 3 s $(ratio "$(median lanterra 4)" "$(median baseline 4)")"
fi
