#!/usr/bin/env bash
# Builds the raster stack of the Windows build from Debian's source packages, as static
# libraries for 64-bit Windows, and installs it into a prefix:
#   scripts/build-gdal-mingw.sh [PREFIX]     (default: /opt/quorlin-mingw, beside libzip)
#   - SQLite, from the amalgamation that its own build generates (with the host's tclsh);
#   - PROJ, without network access (no curl), TIFF grids or programs, and its proj.db, which
#     the host's sqlite3 program builds from PROJ's SQL;
#   - GDAL, with its bundled libtiff, libgeotiff, zlib and json-c, the drivers it always has
#     (GTiff with COG, VRT, MEM among them) and no optional driver, program or binding.
# Run as root on a fresh machine: it adds a deb-src entry for bookworm and installs what the
# build needs. Each part that the prefix already holds is left as it is, so calling it again
# costs nothing. QUORLIN_BUILD_JOBS sets the parallel jobs (default: every core).
# Nothing the build runs reaches the network; only apt fetches the sources.
set -euo pipefail

prefix="${1:-${QUORLIN_MINGW_PREFIX:-/opt/quorlin-mingw}}"
stamps="$prefix/share/quorlin"
jobs="${QUORLIN_BUILD_JOBS:-$(nproc)}"

built() { [ -f "$stamps/$1.stamp" ]; }
if built sqlite3 && built proj && built gdal && [ -f "$prefix/lib/libgdal.a" ] && [ -f "$prefix/share/proj/proj.db" ]; then
    exit 0
fi

script=build-gdal-mingw.sh
# shellcheck source=scripts/mingw_sources.sh
source "$(dirname "$0")/mingw_sources.sh"

# gcc (with the C library's headers) and make build SQLite's generators on the host, tclsh
# runs them; sqlite3 builds proj.db
prepare_mingw_build gdal "the sources of sqlite3, proj and gdal" \
    dpkg-dev cmake make gcc libc6-dev g++-mingw-w64-x86-64-posix tcl8.6 sqlite3 xz-utils

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$stamps"

write_mingw_toolchain toolchain.cmake "$prefix"

# Runs the rest of the line with its output in $work/$1.log, which is shown when it fails.
logged() {
    local log="$work/$1.log"
    shift
    "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "build-gdal-mingw.sh: the build failed (see above)" >&2; exit 1; }
}

started() { date +%s; }
took() { echo "$1 for $host installed in $prefix ($(( $(date +%s) - $2 )) s with $jobs jobs)"; }

if ! built sqlite3 || [ ! -f "$prefix/lib/libsqlite3.a" ]; then
    t0="$(started)"
    echo "fetching the sqlite3 source package"
    src="$(fetch_source sqlite3)"
    version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
    echo "building SQLite $version for $host"
    # the source tree has no sqlite3.c: its configure for the host generates the amalgamation
    mkdir sqlite-amalgamation
    (cd sqlite-amalgamation && logged sqlite3 "$src/configure" --disable-tcl --disable-readline \
        && logged sqlite3 make -j "$jobs" sqlite3.c)
    # threadsafe (PROJ's contexts on the batch's threads); no extension loading
    logged sqlite3 "$host-gcc-posix" -O2 -DNDEBUG -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
        -c sqlite-amalgamation/sqlite3.c -o sqlite-amalgamation/sqlite3.o
    mkdir -p "$prefix/lib" "$prefix/include"
    rm -f "$prefix/lib/libsqlite3.a"
    logged sqlite3 "$host-ar" rcs "$prefix/lib/libsqlite3.a" sqlite-amalgamation/sqlite3.o
    install -m 0644 sqlite-amalgamation/sqlite3.h sqlite-amalgamation/sqlite3ext.h "$prefix/include/"
    echo "$version" > "$stamps/sqlite3.stamp"
    took "SQLite $version" "$t0"
fi

if ! built proj || [ ! -f "$prefix/lib/libproj.a" ] || [ ! -f "$prefix/share/proj/proj.db" ]; then
    t0="$(started)"
    echo "fetching the proj source package"
    src="$(fetch_source proj)"
    version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
    echo "building PROJ $version for $host"
    # proj.db: PROJ's build runs the host's sqlite3 program (never the Windows one) on its SQL
    logged proj cmake -S "$src" -B proj-build -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DEXE_SQLITE3="$(command -v sqlite3)" \
        -DSQLITE3_INCLUDE_DIR="$prefix/include" \
        -DSQLITE3_LIBRARY="$prefix/lib/libsqlite3.a" \
        -DNLOHMANN_JSON_ORIGIN=internal \
        -DENABLE_CURL=OFF -DENABLE_TIFF=OFF \
        -DBUILD_APPS=OFF -DBUILD_TESTING=OFF
    logged proj cmake --build proj-build --parallel "$jobs"
    logged proj cmake --install proj-build
    echo "$version" > "$stamps/proj.stamp"
    took "PROJ $version" "$t0"
fi

if ! built gdal || [ ! -f "$prefix/lib/libgdal.a" ]; then
    t0="$(started)"
    echo "fetching the gdal source package"
    src="$(fetch_source gdal)"
    version="$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
    echo "building GDAL $version for $host"
    # no external library but PROJ (and its SQLite); the bundled ones only where GeoTIFF needs
    # them; the drivers GDAL always builds, no optional one (COG is part of GTiff)
    logged gdal cmake -S "$src" -B gdal-build -G "Unix Makefiles" \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF \
        -DPROJ_DIR="$prefix/lib/cmake/proj" \
        -DSQLite3_INCLUDE_DIR="$prefix/include" \
        -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
        -DGDAL_USE_EXTERNAL_LIBS=OFF \
        -DGDAL_USE_INTERNAL_LIBS=OFF \
        -DGDAL_USE_ZLIB_INTERNAL=ON -DGDAL_USE_TIFF_INTERNAL=ON -DGDAL_USE_GEOTIFF_INTERNAL=ON \
        -DGDAL_USE_JSONC_INTERNAL=ON \
        -DGDAL_BUILD_OPTIONAL_DRIVERS=OFF -DOGR_BUILD_OPTIONAL_DRIVERS=OFF \
        -DENABLE_GNM=OFF \
        -DBUILD_APPS=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
        -DBUILD_PYTHON_BINDINGS=OFF -DBUILD_JAVA_BINDINGS=OFF -DBUILD_CSHARP_BINDINGS=OFF
    logged gdal cmake --build gdal-build --parallel "$jobs"
    logged gdal cmake --install gdal-build
    echo "$version" > "$stamps/gdal.stamp"
    took "GDAL $version" "$t0"
fi
