#!/usr/bin/env bash
# The archive store, the readers and the shelf under ThreadSanitizer: their tests read archives on
# several threads at once (libzip's handle behind the archive's lock, mktime's TZ, a reference's
# first load by one thread while others wait). Qt is not instrumented, so the window's tests are
# left out. Builds in build-tsan/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTERRA_TSAN=ON -DLANTERRA_GUI=OFF \
    -DLANTERRA_BENCHMARKS=OFF >/dev/null
tests=(store/tests/archive_store_tests reader/tests/reader_tests search/tests/search_tests shelf/tests/shelf_tests
    shelf/tests/shelf_cache_tests tests/index_tests text/tests/text_index_tests)
cmake --build build-tsan -j2 --target "${tests[@]##*/}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
status=0
for test in "${tests[@]}"; do
    echo "== ${test##*/}"
    "build-tsan/app/index/$test" --gtest_brief=1 || status=1
done
exit $status
