#!/usr/bin/env bash
# Starts the release program on huge and malformed references, one at a time, each under its own
# X server, and prints a table: how long until the window shows (the index is loaded by then), peak
# memory, how long the drop-down, a package change and one typed letter keep the window busy, and
# whether Esc ends the program cleanly. The time `cat` and `wc -l` take over the same files shows
# what the bytes alone cost.
#
#   scripts/stress.sh [case...]     cases: baseline huge-package-list million-anchors
#                                   long-line-package-list long-line-frame nul-bytes random-package-list
#                                   random-frame random-no-nul missing-folders frame-is-folder frame-link-loop
#                                   jar-type-search-index jar-element-list jar-member-index
#
# The jar- cases are a javadoc 17 reference in a -javadoc.jar with one index file made huge: a
# 250 MB type-search-index.js, a 250 MB element-list, a 500 MB member-search-index.js stored
# unpacked (its class pages load it into their search script). Their memory is the process group's
# (the program and the browser engine's processes), sampled every 100 ms.
#
# PROGRAM=path runs that build of the program instead of building one (to compare with an older one).
#
# Needs xvfb, openbox, xdotool, time and the X11 headers (for a small ping probe built here).
# The generated files (up to 100 MB at a time) go to a temporary folder under $TMPDIR, removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z ${PROGRAM:-} ]]; then
    cmake -S . -B build-stress -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTERRA_BENCHMARKS=OFF >/dev/null
    cmake --build build-stress -j2 --target lanterra
fi

for tool in Xvfb openbox xdotool gcc; do
    command -v "$tool" >/dev/null || { echo "stress.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || echo "stress.sh: /usr/bin/time is missing; peak memory comes from VmHWM alone" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/lanterra-stress-XXXXXX")
xvfb_pid="" wm_pid="" app_pid=""
cleanup() {
    [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The settings file lives beside the executable: a copy of its own keeps the build folder's alone.
mkdir -p "$work/bin"
cp "${PROGRAM:-build-stress/app/lanterra}" "$work/bin/lanterra"
program=$work/bin/lanterra
ini=$work/bin/lanterra.ini

# A window's answer to _NET_WM_PING (sent back to the root window) comes from its GUI thread: while
# that thread is busy there is none. The probe pings until two answers in a row come back within 15 ms and prints how long that
# took from its start (a 20 ms pause first, so that a key sent just before is taken in ahead of the
# first ping).
cat >"$work/xping.c" <<'EOF'
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <time.h>

static double Now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    Display* dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 2;
    const Window win = strtoul(argv[1], NULL, 0);
    const double timeout = atof(argv[2]);
    const Window root = DefaultRootWindow(dpy);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    const double start = Now();
    struct timespec pause = {0, 20000000};
    nanosleep(&pause, NULL);
    int quick = 0;
    long stamp = 1000;
    while (Now() - start < timeout) {
        XEvent ev = {0};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = win;
        ev.xclient.message_type = protocols;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = (long)ping;
        ev.xclient.data.l[1] = ++stamp;
        ev.xclient.data.l[2] = (long)win;
        XSendEvent(dpy, win, False, NoEventMask, &ev);
        XFlush(dpy);
        const double sent = Now();
        int answered = 0;
        while (!answered && Now() - start < timeout) {
            while (!answered && XPending(dpy)) {
                XEvent in;
                XNextEvent(dpy, &in);
                answered = in.type == ClientMessage && in.xclient.message_type == protocols &&
                           (Atom)in.xclient.data.l[0] == ping && in.xclient.data.l[1] == stamp;
            }
            if (!answered) {
                fd_set fds;
                FD_ZERO(&fds);
                FD_SET(ConnectionNumber(dpy), &fds);
                struct timeval tv = {0, 10000};
                select(ConnectionNumber(dpy) + 1, &fds, NULL, NULL, &tv);
            }
        }
        if (!answered)
            break;
        quick = Now() - sent < 15 ? quick + 1 : 0;
        if (quick == 2) {
            printf("%.0f\n", Now() - start);
            return 0;
        }
        struct timespec gap = {0, 10000000};
        nanosleep(&gap, NULL);
    }
    printf("timeout\n");
    return 1;
}
EOF
gcc -O2 -o "$work/xping" "$work/xping.c" -lX11
xping=$work/xping

# ---- X server and window manager ----------------------------------------------------------------

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 30 -u "$displayfd" display_number
exec {displayfd}>&-
export DISPLAY=:$display_number
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
export QT_QPA_PLATFORM=xcb
[[ $(id -u) -eq 0 ]] && export QTWEBENGINE_DISABLE_SANDBOX=1

# ---- References ---------------------------------------------------------------------------------

MB=$((1024 * 1024))

# Writes the reference of a case into $1; prints the files whose bytes are the case's input.
make_case() {
    local name=$1 ref=$2
    mkdir -p "$ref/api"
    case $name in
    baseline)
        rmdir "$ref/api" # no index at all: the idle program
        ;;
    huge-package-list)
        awk 'BEGIN { for (i = 0; i < 4200000; i++) printf "org.stress.p%07d.sub.api\n", i }' |
            head -c $((100 * MB)) >"$ref/api/package-list" || true
        echo "$ref/api/package-list"
        ;;
    million-anchors)
        echo java.lang >"$ref/api/package-list"
        awk 'BEGIN {
            print "<HTML>\n<BODY BGCOLOR=\"white\">\n<FONT size=\"+1\" CLASS=\"FrameHeadingFont\">\n<B>All Classes</B></FONT>\n<BR>"
            for (i = 0; i < 1000000; i++) {
                name = sprintf("C%07d", i)
                if (i % 10 == 1) printf "<A HREF=\"p%04d/%s.html\" target=\"classFrame\"><I>%s</I></A>\n<BR>\n", i % 5000, name, name
                else if (i % 10 == 2) printf "<A HREF=\"p%04d/%sException.html\" target=\"classFrame\">%sException</A>\n<BR>\n", i % 5000, name, name
                else printf "<A HREF=\"p%04d/%s.html\" target=\"classFrame\">%s</A>\n<BR>\n", i % 5000, name, name
            }
            print "</FONT></TD>\n</TR>\n</TABLE>\n</BODY>\n</HTML>"
        }' >"$ref/api/allclasses-frame.html"
        echo "$ref/api/allclasses-frame.html"
        ;;
    long-line-package-list)
        # One package name of 10 MB, no line end.
        yes abcdefghi. | tr -d '\n' | head -c $((10 * MB)) >"$ref/api/package-list" || true
        echo "$ref/api/package-list"
        ;;
    long-line-frame)
        # One anchor line of 10 MB whose page name (shown in the class list) is all of it.
        echo java.lang >"$ref/api/package-list"
        {
            printf '<A HREF="'
            yes abcdefghij | tr -d '\n' | head -c $((10 * MB - 32)) || true
            printf '.html" target="classFrame">Long</A>'
        } >"$ref/api/allclasses-frame.html"
        echo "$ref/api/allclasses-frame.html"
        ;;
    nul-bytes)
        head -c $((10 * MB)) /dev/zero >"$ref/api/package-list"
        head -c $((10 * MB)) /dev/zero >"$ref/api/allclasses-frame.html"
        printf '%s\n' "$ref/api/package-list" "$ref/api/allclasses-frame.html"
        ;;
    random-package-list)
        head -c $((10 * MB)) /dev/urandom >"$ref/api/package-list"
        echo "$ref/api/package-list"
        ;;
    random-frame)
        echo java.lang >"$ref/api/package-list"
        head -c $((10 * MB)) /dev/urandom >"$ref/api/allclasses-frame.html"
        echo "$ref/api/allclasses-frame.html"
        ;;
    random-no-nul)
        # Without NUL bytes the whole of the random text is read: ~80000 lines of garbage as
        # packages, ~160 "<A" in the frame page.
        head -c $((12 * MB)) /dev/urandom | tr -d '\0' | head -c $((10 * MB)) >"$ref/api/package-list" || true
        head -c $((12 * MB)) /dev/urandom | tr -d '\0' | head -c $((10 * MB)) >"$ref/api/allclasses-frame.html" || true
        printf '%s\n' "$ref/api/package-list" "$ref/api/allclasses-frame.html"
        ;;
    missing-folders)
        seq -f 'no.such.package%g' 1 1000 >"$ref/api/package-list"
        echo "$ref/api/package-list"
        ;;
    frame-is-folder)
        echo java.lang >"$ref/api/package-list"
        mkdir -p "$ref/api/allclasses-frame.html/inner"
        ;;
    frame-link-loop)
        echo java.lang >"$ref/api/package-list"
        ln -s loop.html "$ref/api/allclasses-frame.html"
        ln -s allclasses-frame.html "$ref/api/loop.html"
        ;;
    jar-type-search-index | jar-element-list | jar-member-index)
        local tree=$ref/tree
        cp -r testdata/javadoc-17-dalesbred-1.3.5/api "$tree"
        rmdir "$ref/api"
        case $name in
        jar-type-search-index)
            awk 'BEGIN { printf "typeSearchIndex = ["
                for (i = 0; i < 5800000; i++) printf "{\"p\":\"org.stress.p%04d\",\"l\":\"Type%07d\"},", i % 5000, i
                print "{\"l\":\"All Classes\",\"u\":\"allclasses-index.html\"}];updateSearchResults();" }' \
                >"$tree/type-search-index.js"
            echo "$tree/type-search-index.js"
            ;;
        jar-element-list)
            awk 'BEGIN { for (i = 0; i < 10500000; i++) printf "org.stress.p%07d.api\n", i }' >"$tree/element-list"
            echo "$tree/element-list"
            ;;
        jar-member-index)
            awk 'BEGIN { printf "memberSearchIndex = ["
                for (i = 0; i < 6700000; i++) printf "{\"p\":\"org.dalesbred\",\"c\":\"Database\",\"l\":\"m%07d()\",\"u\":\"m%07d()\"},", i, i
                print "{\"p\":\"org.dalesbred\",\"c\":\"Database\",\"l\":\"last()\"}];updateSearchResults();" }' \
                >"$tree/member-search-index.js"
            echo "$tree/member-search-index.js"
            ;;
        esac
        # .js stored as it is (the member index passes the bomb rule so), the rest deflated.
        (cd "$tree" && zip -q -r -n .js "$ref/stress-javadoc.jar" .)
        echo "$ref/stress-javadoc.jar" >"$ref/.manual"
        ;;
    *)
        echo "stress.sh: unknown case $name" >&2
        return 1
        ;;
    esac
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Seconds, with three decimals, of a command over files already in the page cache.
seconds_of() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

# The visible windows named Lanterra: "main <id>" for the main window, "wait <id>" for the narrower
# wait dialog, which shows while the index loads.
lanterra_windows() {
    local id width
    for id in $(xdotool search --onlyvisible --name '^Lanterra' 2>/dev/null); do
        width=$(xdotool getwindowgeometry "$id" 2>/dev/null | awk '/Geometry/ { split($2, a, "x"); print a[1] }')
        [[ -n $width ]] || continue
        if ((width >= 500)); then echo "main $id"; else echo "wait $id"; fi
    done
}

# A key to the focused control, then how long until the window answers pings again (ms).
key_settle() {
    local win=$1
    shift
    xdotool key --clearmodifiers "$@"
    "$xping" "$win" 120000 || true
}

results=()
baseline_hwm=""
baseline_load=""

run_case() {
    local name=$1
    local ref=$work/ref-$name
    rm -rf "$ref"
    mkdir -p "$ref"
    echo "== $name: generating" >&2
    mapfile -t files < <(make_case "$name" "$ref")
    local size=0 cat_s="-" wc_s="-"
    if ((${#files[@]})); then
        size=$(du -cb "${files[@]}" | tail -1 | cut -f1)
        cat "${files[@]}" >/dev/null # into the page cache, as for the program's read
        cat_s=$(seconds_of cat "${files[@]}")
        wc_s=$(seconds_of wc -l "${files[@]}")
    fi
    local manual="$ref/"
    [[ -f $ref/.manual ]] && manual=$(cat "$ref/.manual")
    rm -rf "$ref/tree"
    printf '[General]\r\nManual=%s\r\n' "$manual" >"$ini"

    echo "== $name: running" >&2
    local log=$work/$name.log timelog=$work/$name.time
    local start pid tpid win="" load_ms="hang" index_ms="-" wait_seen="" hwm="-" maxrss="-" seen
    start=$(now_ms)
    if [[ -x /usr/bin/time ]]; then
        /usr/bin/time -v -o "$timelog" "$program" >"$log" 2>&1 &
        tpid=$!
        for _ in $(seq 100); do
            pid=$(pgrep -P "$tpid" | head -1) && break
            sleep 0.01
        done
    else
        "$program" >"$log" 2>&1 &
        tpid=$!
        pid=$tpid
    fi
    app_pid=$pid
    # The process group's resident memory (the program and the engine's processes), sampled.
    local groupfile=$work/$name.group
    echo 0 >"$groupfile"
    (
        peak=0
        while kill -0 "$tpid" 2>/dev/null; do
            now=0
            for p in $pid $(pgrep -d ' ' -P "$pid") $(for c in $(pgrep -P "$pid"); do pgrep -P "$c"; done); do
                r=$(awk '/VmRSS/ { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)
                now=$((now + ${r:-0}))
            done
            ((now > peak)) && peak=$now && echo $((peak / 1024)) >"$groupfile"
            sleep 0.1
        done
    ) &
    local sampler=$!
    # Reading may take as long as it likes; ten minutes without a window counts as a hang.
    while (($(now_ms) - start < 600000)) && kill -0 "$tpid" 2>/dev/null; do
        seen=$(lanterra_windows)
        [[ -z $wait_seen && $seen == *wait* ]] && wait_seen=$(now_ms)
        win=$(awk '$1 == "main" { print $2; exit }' <<<"$seen")
        [[ -n $win ]] && break
        sleep 0.02
    done
    local dropdown="-" package="-" typed="-" exit_status="-" exit_ms="-"
    if [[ -n $win ]]; then
        load_ms=$(($(now_ms) - start))
        [[ -n $wait_seen ]] && index_ms=$(($(now_ms) - wait_seen))
        xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
        "$xping" "$win" 60000 >/dev/null || true # the first page request settles
        # A jar case is read on a worker after the window shows, and its first page loads its search
        # indexes into the page's script: wait until the program and its children have been idle
        # for 3 s (at most 3 minutes).
        if [[ $name == jar-* ]]; then
            local idle=0 last=-1 ticks
            for _ in $(seq 180); do
                ticks=0
                for p in $pid $(pgrep -P "$pid") $(for c in $(pgrep -P "$pid"); do pgrep -P "$c"; done); do
                    ticks=$((ticks + $(awk '{ print $14 + $15 }' "/proc/$p/stat" 2>/dev/null || echo 0)))
                done
                if ((ticks - last < 10)); then idle=$((idle + 1)); else idle=0; fi
                last=$ticks
                ((idle >= 3)) && break
                sleep 1
            done
        fi
        # The package list has the focus: open its drop-down, close it again.
        local open close
        open=$(key_settle "$win" F4)
        close=$(key_settle "$win" F4)
        dropdown="$open/$close"
        # Next package and back to all classes: each a frame page read.
        local down up
        down=$(key_settle "$win" Down)
        up=$(key_settle "$win" Up)
        package="$down/$up"
        # One letter in the quick search: every entry's name matches "c".
        xdotool key --clearmodifiers Tab
        typed=$(key_settle "$win" c)
        hwm=$(awk '/VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo "-")
        local quit
        quit=$(now_ms)
        xdotool key --clearmodifiers Escape
        while kill -0 "$tpid" 2>/dev/null && (($(now_ms) - quit < 10000)); do sleep 0.02; done
        exit_ms=$(($(now_ms) - quit))
    fi
    if kill -0 "$tpid" 2>/dev/null; then
        exit_status="no exit"
        kill "$pid" 2>/dev/null || true
        sleep 2
        kill -9 "$pid" 2>/dev/null || true
    fi
    wait "$tpid" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    local group
    group=$(cat "$groupfile")
    app_pid=""
    if [[ $exit_status == "-" && -s $timelog ]]; then
        if grep -q 'terminated by signal' "$timelog"; then
            exit_status="signal $(grep -o 'signal [0-9]*' "$timelog" | head -1 | cut -d' ' -f2)"
        else
            exit_status=$(awk -F': ' '/Exit status/ { print $2 }' "$timelog")
        fi
        maxrss=$(awk -F': ' '/Maximum resident set size/ { printf "%d", $2 / 1024 }' "$timelog")
    fi
    if grep -qiE 'segmentation|abort|terminate called|fatal' "$log"; then
        echo "== $name: program log:" >&2
        grep -iE 'segmentation|abort|terminate called|fatal' "$log" | head -5 >&2
    fi

    if [[ $name == baseline ]]; then
        baseline_hwm=$hwm
        baseline_load=$load_ms
    fi
    local over="-" ratio="-"
    [[ $hwm =~ ^[0-9]+$ && $baseline_hwm =~ ^[0-9]+$ ]] && over=$((hwm - baseline_hwm))
    [[ $over =~ ^-?[0-9]+$ ]] && ((size >= MB)) && ratio=$(awk -v o="$over" -v s="$size" -v mb=$MB 'BEGIN { printf "%.1f", o * mb / s }')
    local load_over="-"
    [[ $load_ms =~ ^[0-9]+$ && $baseline_load =~ ^[0-9]+$ ]] && load_over=$((load_ms - baseline_load))
    results+=("$(printf '%-22s %9s %7s %7s %6s %6s %6s %7s %7s %7s %6s %6s %11s %11s %7s %5s %s' \
        "$name" "$((size / MB)).$(((size % MB) * 10 / MB))" "$cat_s" "$wc_s" "$load_ms" "$load_over" "$index_ms" \
        "$maxrss" "$group" "$hwm" "$over" "$ratio" "$dropdown" "$package" "$typed" "$exit_ms" "$exit_status")")
    rm -rf "$ref"
}

cases=("$@")
((${#cases[@]})) || cases=(baseline huge-package-list million-anchors long-line-package-list long-line-frame
    nul-bytes random-package-list random-frame random-no-nul missing-folders frame-is-folder frame-link-loop)
[[ ${cases[0]} == baseline ]] || cases=(baseline "${cases[@]}")

for c in "${cases[@]}"; do
    run_case "$c"
done

echo
cat <<'EOF'
Times in ms unless marked (s); memory in MiB.
  size       bytes of the case's index files; cat, wc: `cat` and `wc -l` over them, from the page cache
  load       start until the main window shows, which it does once the index is loaded; +base: over the
             idle program's (empty reference)
  index      wait dialog first seen until the main window shows (polled every ~50 ms; - : too short to see)
  maxRSS     /usr/bin/time's peak (largest of the program and the children it waited for)
  group      peak of the summed resident memory of the program and its children and grandchildren
             (the engine's processes), sampled every 100 ms
  HWM        the program's own VmHWM after the interactions; +base: over the idle program's;
             xsize: that increase divided by size
  drop-down  F4 opens the package list, F4 closes it; pkg Dn/Up: next package, back to all classes;
  type c     "c" typed into the quick search (every class name holds it): ms until the window answers
             pings again, 20 ms start pause included
  esc, exit  ms from Esc until the process ended, and its exit status
EOF
printf '%-22s %9s %7s %7s %6s %6s %6s %7s %7s %7s %6s %6s %11s %11s %7s %5s %s\n' \
    case "size(MiB)" "cat(s)" "wc(s)" load +base index maxRSS group HWM +base "xsize" drop-down "pkg Dn/Up" "type c" "esc" exit
printf '%s\n' "${results[@]}"
