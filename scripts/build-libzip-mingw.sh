#!/usr/bin/env bash
# Builds libzip for 64-bit Windows from Debian's source package, as a static library against
# Debian's zlib for mingw-w64 (libz-mingw-w64-dev), and installs it into a prefix:
#   scripts/build-libzip-mingw.sh [PREFIX]     (default: /opt/quorlin-mingw)
# Run as root on a fresh machine: it adds a deb-src entry for bookworm and installs dpkg-dev,
# the cross compiler and the zlib. A prefix that already holds this version is left as it is,
# so calling it again costs nothing.
set -euo pipefail

prefix="${1:-${QUORLIN_MINGW_PREFIX:-/opt/quorlin-mingw}}"
stamp="$prefix/share/quorlin/libzip.stamp"

if [ -f "$stamp" ] && [ -f "$prefix/lib/libzip.a" ] && [ -f "$prefix/include/zip.h" ]; then
    exit 0
fi

script=build-libzip-mingw.sh
# shellcheck source=scripts/mingw_sources.sh
source "$(dirname "$0")/mingw_sources.sh"
prepare_mingw_build libzip "libzip sources" dpkg-dev cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "fetching the libzip source package"
src="$(fetch_source libzip)"
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"

write_mingw_toolchain toolchain.cmake

# only what reading archives needs: deflate through zlib; no other codecs, no crypto
# libraries (encrypted members are refused), no tools, tests or manual pages
echo "building libzip $version for $host"
cmake -S "$src" -B build -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_INCLUDE_DIR="$mingw_root/include" \
    -DZLIB_LIBRARY="$mingw_root/lib/libz.a" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF >build.log 2>&1 \
    && cmake --build build --parallel "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >>build.log 2>&1 \
    && cmake --install build >>build.log 2>&1 \
    || { tail -n 40 build.log >&2; echo "build-libzip-mingw.sh: the build of libzip failed" >&2; exit 1; }

mkdir -p "$(dirname "$stamp")"
echo "$version" > "$stamp"
echo "libzip $version for $host installed in $prefix"
