#!/usr/bin/env bash
# Builds the Debian package build-deb/lanterra_<version>-1_amd64.deb in a build folder of its own,
# with Debian's hardening flags (dpkg-buildflags); its library dependencies are computed by
# dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# The flags are the whole of them (no build type adds its own): -O2 with _FORTIFY_SOURCE=2,
# -fstack-protector-strong, -z relro -z now; Debian's compiler makes position-independent programs.
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DLANTERRA_DEBIAN_PACKAGE=ON -DLANTERRA_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS=$CPPFLAGS $CXXFLAGS" "-DCMAKE_EXE_LINKER_FLAGS=$LDFLAGS" "-DCMAKE_SHARED_LINKER_FLAGS=$LDFLAGS"
# Only what is installed (the program target brings the rest); the tests are not needed for the package.
cmake --build build-deb -j2 --target lanterra
# What the debugger needs is no part of the package, nor are the compiler's notes.
strip --strip-unneeded --remove-section=.comment --remove-section=.note build-deb/app/lanterra
rm -f build-deb/lanterra_*.deb
(cd build-deb && cpack -G DEB)
ls build-deb/lanterra_*.deb
