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
host=x86_64-w64-mingw32
stamp="$prefix/share/quorlin/googletest.stamp"

if [ -f "$stamp" ] && [ -f "$prefix/lib/libgtest.a" ] && [ -f "$prefix/include/gtest/gtest.h" ]; then
    exit 0
fi

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "build-googletest-mingw.sh: $1 (run this script as root)" >&2
        exit 1
    fi
}

packages=(dpkg-dev cmake make g++-mingw-w64-x86-64-posix)
missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

# the machine's sources list only binary packages; the source entry takes the same mirror
src_list=/etc/apt/sources.list.d/quorlin-deb-src.sources
refresh=no
if ! apt-cache showsrc googletest 2>/dev/null | grep -q '^Package: googletest'; then
    need_root "no source package of googletest is known to apt"
    if [ ! -f "$src_list" ]; then
        uri="$(awk '/^URIs:/ { u = $2 } /^Suites:/ && / bookworm( |$)/ { if (u != "") { print u; exit } }' \
            /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
        uri="${uri:-http://deb.debian.org/debian}"
        cat > "$src_list" <<SOURCES
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    fi
    refresh=yes
fi
if [ ${#missing[@]} -gt 0 ] || [ "$refresh" = yes ]; then
    need_root "missing: ${missing[*]:-googletest sources}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "fetching the googletest source package"
apt-get source -qq googletest >/dev/null 2>&1 || apt-get source googletest
src="$(find . -maxdepth 1 -type d -name 'googletest-*' | head -n 1)"
if [ -z "$src" ]; then
    echo "build-googletest-mingw.sh: apt-get source googletest unpacked nothing" >&2
    exit 1
fi
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"

mingw_root="/usr/$host"
cat > toolchain.cmake <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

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
