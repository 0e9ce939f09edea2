#!/usr/bin/env bash
# Builds GoogleTest and GoogleMock for 64-bit Windows from Debian's source package, as static
# libraries, and installs them into a prefix, so that the Windows build's tests under wine are
# the same GoogleTest cases as on Linux:
#   scripts/build-googletest-mingw.sh [PREFIX]     (default: /opt/quorlin-mingw)
# Run as root on a fresh machine: it adds a deb-src entry for bookworm and installs dpkg-dev
# and the cross compiler. A prefix that already holds this version is left as it is, so
# calling it again costs nothing.
set -euo pipefail

prefix="${1:-${QUORLIN_MINGW_PREFIX:-/opt/quorlin-mingw}}"
stamp="$prefix/share/quorlin/googletest.stamp"

if [ -f "$stamp" ] && [ -f "$prefix/lib/libgtest.a" ] && [ -f "$prefix/include/gtest/gtest.h" ]; then
    exit 0
fi

script=build-googletest-mingw.sh
# shellcheck source=scripts/mingw_sources.sh
source "$(dirname "$0")/mingw_sources.sh"
prepare_mingw_build googletest "googletest sources" dpkg-dev cmake make g++-mingw-w64-x86-64-posix

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "fetching the googletest source package"
src="$(fetch_source googletest)"
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"

write_mingw_toolchain toolchain.cmake

echo "building googletest $version for $host"
cmake -S "$src" -B build -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >build.log 2>&1 \
    && cmake --build build --parallel "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >>build.log 2>&1 \
    && cmake --install build >>build.log 2>&1 \
    || { tail -n 40 build.log >&2; echo "build-googletest-mingw.sh: the build of googletest failed" >&2; exit 1; }

mkdir -p "$(dirname "$stamp")"
echo "$version" > "$stamp"
echo "googletest $version for $host installed in $prefix"
