#!/usr/bin/env bash
# Installs what is missing, cross-builds the Windows programs and packs the release archive
# build-windows/quorlin2-windows-x64.zip: quorlin2.exe, quorlin2-cli.exe, the raster writer
# quorlin2-raster.dll (GDAL and PROJ inside), quorlin.ini beside them, PROJ's database in
# share\proj\proj.db, the README and the Japanese guide README.ja.md. Nothing else is needed on the Windows side.
#   scripts/package-windows.sh [--check]
# --check unpacks the archive into a fresh folder and converts the bundled sample there under
# wine, with the settings file that lies beside the unpacked programs, to a CSV and to a
# GeoTIFF in zone 9 (which needs the DLL and proj.db beside the unpacked programs).
set -euo pipefail
cd "$(dirname "$0")/.."
check=false
case "${1:-}" in
    "") ;;
    --check) check=true ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

bash scripts/install-deps.sh windows
cmake --preset windows >/dev/null
cmake --build --preset windows --target quorlin2 quorlin2-cli quorlin2-raster
if [ ! -f build-windows/bin/quorlin2-raster.dll ] || [ ! -f build-windows/bin/share/proj/proj.db ]; then
    echo "no raster writer in build-windows/bin (scripts/build-gdal-mingw.sh builds the GDAL it needs)" >&2
    exit 1
fi

name=quorlin2-windows-x64
stage="build-windows/package/$name"
archive="$(pwd)/build-windows/$name.zip"
rm -rf "build-windows/package" "$archive"
mkdir -p "$stage"
# the same bytes for the same sources: the last commit's time in the programs' headers and on
# the archive's members, sorted names, no extra attributes
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}"
export TZ=UTC
for program in quorlin2.exe quorlin2-cli.exe quorlin2-raster.dll; do
    x86_64-w64-mingw32-strip -o "$stage/$program" "build-windows/bin/$program"
done
cp quorlin.ini README.md README.ja.md "$stage/"
mkdir -p "$stage/share/proj"
cp build-windows/bin/share/proj/proj.db "$stage/share/proj/"
find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
(cd build-windows/package && find "$name" | LC_ALL=C sort | zip -q -X -9 "$archive" -@)
echo "release archive: $archive"

if $check; then
    unpacked="build-windows/package-check"
    rm -rf "$unpacked"
    mkdir -p "$unpacked/データ"
    (cd "$unpacked" && unzip -q "$archive")
    for guide in README.md README.ja.md; do
        if [ ! -s "$unpacked/$name/$guide" ]; then
            echo "the archive lacks $guide" >&2
            exit 1
        fi
    done
    cp sample/sample-dem5a.xml "$unpacked/データ/"
    export QUORLIN_WINE="${QUORLIN_WINE:-/usr/lib/wine/wine64}"
    export WINEPREFIX="$(pwd)/build-windows/wine-prefix"
    wine_sh="$(pwd)/tests/windows/wine.sh"
    "$wine_sh" start >/dev/null
    status=0
    # zone 9 needs the settings file beside the unpacked programs
    (cd "$unpacked" && "$wine_sh" run "$name/quorlin2-cli.exe" --zone 9 --verbose 'データ\sample-dem5a.xml') || status=$?
    # a GeoTIFF through the DLL and proj.db of the archive, whatever another PROJ's folder says
    (cd "$unpacked" && PROJ_LIB='C:\nowhere' PROJ_DATA='C:\nowhere' \
        "$wine_sh" run "$name/quorlin2-cli.exe" --format geotiff --zone 9 'データ\sample-dem5a.xml') || status=$?
    "$wine_sh" stop
    if [ "$status" -ne 0 ] || [ ! -s "$unpacked/データ/sample-dem5a.csv" ] || [ ! -s "$unpacked/データ/sample-dem5a.tif" ]; then
        echo "the unpacked quorlin2-cli.exe did not convert the sample to a CSV and a GeoTIFF" >&2
        exit 1
    fi
    echo "the unpacked archive converts the sample to a CSV and a GeoTIFF"
fi
