#!/usr/bin/env bash
# Standard input through a pipe into quorlin2-cli.exe under wine against the Linux build: the
# same bytes to standard output and into --merge. The tile is larger than what standard input
# keeps in memory, so its temporary copy serves the second read: for standard output always,
# and for --merge when the tail contradicts the header assumed before the list (the tile listed
# from the east).
#   stdin_cli.sh WORKDIR
# Environment: QUORLIN_HOST_CLI, QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh
# with its session variables).
set -euo pipefail

work="$1"
if [ ! -x "$QUORLIN_HOST_CLI" ]; then
    echo "the Linux build's quorlin2-cli is not at $QUORLIN_HOST_CLI (build it first, or set QUORLIN_HOST_CLI)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work"

# 400 x 300 cells over 0..1 latitude, 0..1.5 longitude, values that tell the cells apart
tile() {
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<Dataset>\r\n\t<DEM gml:id="DEM001">\r\n'
    printf '\t\t<gml:Envelope srsName="fguuid:jgd2011.bl">\r\n\t\t\t<gml:lowerCorner>35 139</gml:lowerCorner>\r\n'
    printf '\t\t\t<gml:upperCorner>36 140.5</gml:upperCorner>\r\n\t\t</gml:Envelope>\r\n'
    printf '\t\t\t\t<gml:low>0 0</gml:low>\r\n\t\t\t\t<gml:high>399 299</gml:high>\r\n'
    printf '\t\t\t\t<gml:DataBlock>\r\n\r\n<gml:tupleList>\r\n'
    awk 'BEGIN { for (i = 0; i < 120000; i++) printf "地表面,%d.%02d\r\n", i % 977, i % 100 }'
    printf '</gml:tupleList>\r\n\r\n\t\t\t\t<gml:sequenceRule order="%s">Linear</gml:sequenceRule>\r\n' "$1"
    printf '\t\t\t\t<gml:startPoint>0 0</gml:startPoint>\r\n\t</DEM>\r\n</Dataset>\r\n'
}

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
for order in +x-y -x-y; do
    tile "$order" >"$work/tile.xml"
    for jobs in 1 8; do
        what="order $order, -j $jobs"
        "$QUORLIN_HOST_CLI" -j "$jobs" - <"$work/tile.xml" >"$work/host.csv" 2>/dev/null
        set +e
        cat "$work/tile.xml" | (cd "$work" && "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" -j "$jobs" - \
            >"$work/win.csv" 2>"$work/win-stderr.txt")
        status=$?
        cat "$work/tile.xml" | (cd "$work" && "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" -j "$jobs" \
            --merge merged.csv - >/dev/null 2>>"$work/win-stderr.txt")
        merged=$?
        set -e
        [ "$status" -eq 0 ] || fail "$what: exit status $status into standard output: $(tr -d '\r' <"$work/win-stderr.txt")"
        [ "$merged" -eq 0 ] || fail "$what: exit status $merged into --merge: $(tr -d '\r' <"$work/win-stderr.txt")"
        cmp -s "$work/host.csv" "$work/win.csv" || fail "$what: standard output differs"
        cmp -s "$work/host.csv" "$work/merged.csv" || fail "$what: the merged CSV differs"
        rm -f "$work/win.csv" "$work/merged.csv"
    done
done
[ "$failures" -eq 0 ] || exit 1
echo "standard input gave the Linux build's CSV under wine"
