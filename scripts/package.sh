#!/usr/bin/env bash
# Builds the Debian package build/lanterra_<version>_amd64.deb (release build in build/).
# Its library dependencies are computed by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
# Only what is installed; the tests are not needed for the package.
cmake --build build -j2 --target lanterra lanterra_icon_files
(cd build && cpack -G DEB)
ls build/lanterra_*.deb
