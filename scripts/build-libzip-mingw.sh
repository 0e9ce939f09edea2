#!/usr/bin/env bash
# Builds libzip for 64-bit Windows from Debian's source package, as a static library against
# Debian's zlib for mingw-w64 (libz-mingw-w64-dev), and installs it into a prefix:
#   scripts/build-libzip-mingw.sh [PREFIX]     (default: /opt/quorlin-mingw)
# Run as root on a fresh machine: it adds a deb-src entry for bookworm and installs dpkg-dev,
# the cross compiler and the zlib. A prefix that already holds this version is left as it is,
# so calling it again costs nothing.
set -euo pipefail

prefix="${1:-${QUORLIN_MINGW_PREFIX:-/opt/quorlin-mingw}}"
host=x86_64-w64-mingw32
stamp="$prefix/share/quorlin/libzip.stamp"

if [ -f "$stamp" ] && [ -f "$prefix/lib/libzip.a" ] && [ -f "$prefix/include/zip.h" ]; then
    exit 0
fi

need_root() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "build-libzip-mingw.sh: $1 (run this script as root)" >&2
        exit 1
    fi
}

packages=(dpkg-dev cmake make g++-mingw-w64-x86-64-posix libz-mingw-w64-dev)
missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

# the machine's sources list only binary packages; the source entry takes the same mirror
src_list=/etc/apt/sources.list.d/quorlin-deb-src.sources
refresh=no
if ! apt-cache showsrc libzip 2>/dev/null | grep -q '^Package: libzip'; then
    need_root "no source package of libzip is known to apt"
    if [ ! -f "$src_list" ]; then
        uri="$(awk '/^URIs:/ { u = $2 } /^Suites:/ && / bookworm( |$)/ { if (u != "") { print u; exit } }' \
            /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)"
        uri="${uri:-http://deb.debian.org/debian}"
        cat > "$src_list" <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    fi
    refresh=yes
fi
if [ ${#missing[@]} -gt 0 ] || [ "$refresh" = yes ]; then
    need_root "missing: ${missing[*]:-libzip sources}"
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
echo "fetching the libzip source package"
apt-get source -qq libzip >/dev/null 2>&1 || apt-get source libzip
src="$(find . -maxdepth 1 -type d -name 'libzip-*' | head -n 1)"
if [ -z "$src" ]; then
    echo "build-libzip-mingw.sh: apt-get source libzip unpacked nothing" >&2
    exit 1
fi
version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"

mingw_root="/usr/$host"
cat > toolchain.cmake <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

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
