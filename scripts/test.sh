#!/usr/bin/env bash
# Sets up, builds and runs every test headless.
#   scripts/test.sh             release build in build/
#   scripts/test.sh --sanitize  debug build with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

dir=build
options=(-DCMAKE_BUILD_TYPE=Release)
if [[ "${1:-}" == "--sanitize" ]]; then
    dir=build-asan
    options=(-DCMAKE_BUILD_TYPE=Debug -DLANTERRA_SANITIZE=ON -DLANTERRA_BENCHMARKS=OFF)
    # Qt and Chromium keep some allocations until exit on purpose; leaks are not what this build looks for.
    # Debian's Qt WebEngine itself deletes one of its own objects through a base of another size when
    # a page goes; that report comes from inside the library, so that one check is off.
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:new_delete_type_mismatch=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# The libFuzzer targets need clang: a short run of each from its seeds (scripts/fuzz.sh runs them long).
if [[ "$dir" == build ]]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERRA_GUI=OFF \
        -DLANTERRA_FUZZ=ON -DLANTERRA_BENCHMARKS=OFF
    cmake --build build-fuzz -j2 --target lanterra_fuzzers
    (cd build-fuzz && ctest --output-on-failure -L fuzz)
fi

cmake -S . -B "$dir" -G Ninja "${options[@]}"
cmake --build "$dir" -j2

# The tests run as root on CI machines, where Chromium refuses to start with its sandbox on.
# The test run (never the program itself) turns it off.
export QTWEBENGINE_DISABLE_SANDBOX=1
cd "$dir"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --output-on-failure -j2 --timeout 300
