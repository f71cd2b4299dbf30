#!/usr/bin/env bash
# Sets up, builds and starts Lanterra. Arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target lanterra

# Chromium refuses to run as root with its sandbox on; only then is it turned off, for this run.
if [[ $(id -u) -eq 0 ]]; then
    echo "Running as root: the browser's sandbox is off for this run (QTWEBENGINE_DISABLE_SANDBOX=1)."
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec build/app/lanterra "$@"
