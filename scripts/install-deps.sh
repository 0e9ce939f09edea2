#!/usr/bin/env bash
# Installs the Debian 12 packages quorlin2 needs that this machine lacks (run as root).
#   scripts/install-deps.sh build    compilers, CMake, Qt 6 and its translations, libzip, ISA-L
#                                    (inflates deflated archive members), a Japanese font,
#                                    gettext (msgfmt compiles the message catalogues),
#                                    dpkg-dev and file for the Debian package (scripts/package-deb.sh),
#                                    GDAL, libpng and SQLite for the raster output (--format geotiff,
#                                    cog, terrain-rgb, mbtiles, xyz), and npm with the web/ packages
#                                    (MapLibre GL JS for the xyz map page; playwright-core for its test)
#   scripts/install-deps.sh windows  CMake, the Windows cross compiler, wine and Xvfb to run its programs,
#                                    zip for the release archive, gettext, and a static libzip, SQLite,
#                                    PROJ and GDAL built from Debian's source packages (no Qt: the
#                                    Windows dialog is native); tclsh, sqlite3, gcc and make run
#                                    on this machine for their builds
#   scripts/install-deps.sh test     build + windows + test tools (GoogleTest, also built for the Windows
#                                    build from Debian's source package; PROJ, Xvfb and openbox, locales,
#                                    GNU parallel, zip, Clang with libFuzzer for the fuzz smoke run,
#                                    python3 for the catalogue check, GDAL's Python bindings for
#                                    the Cloud-Optimized GeoTIFF validator, lintian for the .deb,
#                                    Chromium for the map page's browser test, and for the hosts of the
#                                    cluster test OpenSSH's server, rsync and iproute2)
#   scripts/install-deps.sh bench    build + Google Benchmark, GNU time and python3 (bench/run.sh,
#                                    bench/compare.sh), GDAL's programs and Python bindings with
#                                    numpy for the raster and tile pyramid comparisons, and GNU
#                                    parallel, OpenSSH's server, rsync and iproute2 for the hosts
#                                    of bench/cluster.sh
set -euo pipefail

what="${1:-build}"
# qt6-translations-l10n: Qt's own texts (file dialog, context menus) in Japanese
build_packages=(build-essential cmake pkg-config qt6-base-dev qt6-translations-l10n libgl-dev fonts-noto-cjk libzip-dev libisal-dev
                gettext dpkg-dev file libgdal-dev libpng-dev libsqlite3-dev)
windows_packages=(g++-mingw-w64-x86-64-posix wine64 zip unzip libz-mingw-w64-dev dpkg-dev gettext
                  gcc libc6-dev make tcl8.6 sqlite3 xz-utils xvfb xauth)
test_packages=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth proj-bin
               locales parallel zip unzip clang clang-format libclang-rt-14-dev python3 python3-gdal
               # glibc's symbols, so that ThreadSanitizer's reports and suppressions name its functions
               libc6-dbg
               # the Debian package's check (tests/package/deb_package_test.sh runs lintian --pedantic)
               lintian man-db
               # the xyz map page opened in a real browser
               chromium
               # a light window manager on the X server of the dialog pictures, so that they show
               # the frames and the focus a desktop gives
               openbox)
# the hosts that tests/cluster and bench/cluster.sh make in network namespaces: their sshd and
# the ssh client, rsync for the transfers, ip for the links (the test starts its own sshd
# processes; the package's own service is not needed)
cluster_packages=(parallel openssh-server openssh-client rsync iproute2)

case "$what" in
    build) packages=("${build_packages[@]}") ;;
    windows) packages=(cmake "${windows_packages[@]}") ;;
    test) packages=("${build_packages[@]}" "${windows_packages[@]}" "${test_packages[@]}" "${cluster_packages[@]}") ;;
    bench) packages=("${build_packages[@]}" libbenchmark-dev time python3 gdal-bin python3-gdal python3-numpy "${cluster_packages[@]}") ;;
    *) echo "usage: $0 [build|windows|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing packages: ${missing[*]} (run this script as root to install them)" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ "$what" != windows ]; then
    # npm itself where the machine has none (a Node.js of another source brings its own)
    if ! command -v npm >/dev/null; then
        if [ "$(id -u)" -ne 0 ]; then
            echo "missing: npm (run this script as root to install it)" >&2
            exit 1
        fi
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends npm >/dev/null
    fi
    # the versions web/package-lock.json records, into web/node_modules; without the registry
    # (no network, or a proxy whose certificate this machine does not trust) the xyz map page is
    # written without the library, which the build and the browser test then say
    if ! npm ci --prefix "$(dirname "$0")/../web" --no-audit --no-fund --loglevel=error >/dev/null; then
        echo "warning: npm ci in web/ failed: the xyz map page will lack MapLibre GL JS" >&2
    fi
fi

if [ "$what" = test ]; then
    # a decimal-comma locale, so tests can prove the output does not follow the user's locale,
    # and Japanese, so they can see the messages in the users' own language
    for wanted in de_DE ja_JP; do
        if ! locale -a 2>/dev/null | grep -qi "^$wanted\\.utf-\\?8\$"; then
            if [ "$(id -u)" -eq 0 ]; then
                sed -i "s/^# *$wanted.UTF-8 UTF-8/$wanted.UTF-8 UTF-8/" /etc/locale.gen
                grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" >> /etc/locale.gen
                locale-gen >/dev/null
            fi
        fi
    done
fi

if [ "$what" = windows ] || [ "$what" = test ]; then
    # the Windows build reads ZIP archives with a static libzip of its own, built once from
    # Debian's source package against zlib for mingw-w64
    bash "$(dirname "$0")/build-libzip-mingw.sh"
    # and writes rasters with a static GDAL of its own (with PROJ and SQLite), built the same way
    bash "$(dirname "$0")/build-gdal-mingw.sh"
fi
if [ "$what" = test ]; then
    # and runs its platform tests under wine as GoogleTest cases, as on Linux
    bash "$(dirname "$0")/build-googletest-mingw.sh"
fi
