#!/usr/bin/env bash
# Builds the release program's benchmarks in build/ and runs them. Arguments go to the benchmark
# program, for instance --benchmark_filter=Keystroke or --benchmark_repetitions=5.
# Timings mean most on a quiet machine; the floors beside each figure show what the bytes alone cost.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTERRA_BENCHMARKS=ON
cmake --build build -j2 --target lanterra_bench
exec build/app/index/bench/lanterra_bench "$@"
