#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs them one after another.
#   scripts/fuzz.sh [-t seconds | -r runs] [target...] [-- libFuzzer flags...]
# Each target runs for the given time (default 60 s) or number of inputs; with no targets named, all
# of them. Flags after "--" go to every target as they are (-max_len=1024, -jobs=2, ...).
# Corpora grow in $LANTERRA_FUZZ_DIR (default /tmp/lanterra-fuzz)/<target>, started from the
# committed seeds; a failing input is saved there as crash-*, and the log as <target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { echo "usage: $0 [-t seconds | -r runs] [target...] [-- libFuzzer flags...]" >&2; exit 2; }
limit=(-max_total_time=60)
while getopts "t:r:" option; do
    case $option in
        t) limit=(-max_total_time="$OPTARG") ;;
        r) limit=(-runs="$OPTARG") ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
targets=()
while (($# > 0)) && [[ $1 != -- ]]; do
    targets+=("$1")
    shift
done
extra=("${@:2}")

# target, its binary in build-fuzz, its seeds
all=(
    "str_token_fuzz util/fuzz util/fuzz/corpus/str_token"
    "ini_integer_fuzz settings/fuzz settings/fuzz/corpus/ini_integer"
    "ini_file_fuzz settings/fuzz settings/fuzz/corpus/ini_file"
    "ini_rect_fuzz settings/fuzz settings/fuzz/corpus/ini_rect"
    "frame_page_fuzz app/index/fuzz app/index/fuzz/corpus/frame_page"
    "archive_fuzz app/index/fuzz app/index/fuzz/corpus/archive"
)

for wanted in "${targets[@]}"; do
    [[ " ${all[*]} " == *" $wanted "* ]] || { echo "unknown target: $wanted" >&2; usage; }
done

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERRA_GUI=OFF \
    -DLANTERRA_FUZZ=ON -DLANTERRA_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz -j2 --target lanterra_fuzzers

scratch=${LANTERRA_FUZZ_DIR:-/tmp/lanterra-fuzz}
failed=()
summary=()
for entry in "${all[@]}"; do
    read -r name folder seeds <<<"$entry"
    if ((${#targets[@]} > 0)) && [[ " ${targets[*]} " != *" $name "* ]]; then
        continue
    fi
    mkdir -p "$scratch/$name"
    log="$scratch/$name.log"
    echo "== $name (${limit[*]} ${extra[*]})"
    status=ok
    # Nice, since the machine is shared; one process at a time.
    nice -n 10 "build-fuzz/$folder/$name" "${limit[@]}" "${extra[@]}" -print_final_stats=1 -artifact_prefix="$scratch/$name/" \
        "$scratch/$name" "$seeds" >"$log" 2>&1 || status=FAILED
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    seconds=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    coverage=$(grep -aoE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
    summary+=("$(printf '%-18s %-6s %10s runs %6s s %7s exec/s  %s' "$name" "$status" "${runs:-?}" "${seconds:-?}" \
        "${rate:-?}" "$coverage")")
    if [[ $status != ok ]]; then
        failed+=("$name")
        grep -aE 'property failed|ERROR:|SUMMARY:|Test unit written' "$log" || tail -n 20 "$log"
    fi
done

printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
    echo "failed: ${failed[*]} (logs and inputs in $scratch)" >&2
    exit 1
fi
