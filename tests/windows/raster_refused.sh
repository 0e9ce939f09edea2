#!/usr/bin/env bash
# The Windows build has no GDAL: quorlin2-cli.exe --format geotiff or cog under wine refuses
# with exit status 2 and the reason, and writes nothing beside the tile.
#   raster_refused.sh WORKDIR
# Environment: QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh with its session
# variables), QUORLIN_SAMPLE (a tile).
set -euo pipefail

work="$1"
rm -rf "$work"
mkdir -p "$work"
cp "$QUORLIN_SAMPLE" "$work/tile.xml"
failures=0
for format in geotiff cog; do
    set +e
    (cd "$work" && "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" --format "$format" tile.xml) >"$work/out" 2>"$work/err"
    status=$?
    set -e
    if [ "$status" -ne 2 ]; then
        echo "FAILED: --format $format exited with $status, not 2"; failures=$((failures + 1))
    fi
    if ! grep -q "raster output needs the Linux build" "$work/err"; then
        echo "FAILED: --format $format: no reason on stderr:"; cat "$work/err"; failures=$((failures + 1))
    fi
    if [ "$(ls "$work" | tr '\n' ' ')" != "err out tile.xml " ]; then
        echo "FAILED: --format $format left files: $(ls "$work")"; failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
