#!/usr/bin/env bash
# Ctrl+C during a mosaic of quorlin2-cli.exe under wine (wine turns SIGINT into the console's
# Ctrl+C): the first one lets the tile under way finish and then stops, a second one ends the
# program at once; either way no mosaic, part, temporary file or scratch folder is left. The
# first input is a large tile on standard input from a pipe that this test holds, so the
# Ctrl+C comes while the program reads it, every time.
#   raster_interrupt.sh WORKDIR
# Environment: QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh with its session
# variables), QUORLIN_SAMPLE (a tile).
set -euo pipefail

work="$1"
rm -rf "$work"
mkdir -p "$work"

# 300 x 300 cells of a gml tile: several times what a pipe holds
large_tile() {
    printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8"?>' '<Dataset>' '<DEM gml:id="DEM001">' \
        '<gml:Envelope srsName="fguuid:jgd2011.bl">' \
        '<gml:lowerCorner>35.9 139.8</gml:lowerCorner>' '<gml:upperCorner>36.0 139.9</gml:upperCorner>' \
        '</gml:Envelope>' '<gml:low>0 0</gml:low>' '<gml:high>299 299</gml:high>' '<gml:tupleList>'
    awk 'BEGIN { for (i = 0; i < 90000; ++i) printf "地表面,%d.5\r\n", i % 977 }'
    printf '%s\r\n' '</gml:tupleList>' '<gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>' \
        '<gml:startPoint>0 0</gml:startPoint>' '</DEM>' '</Dataset>'
}
large_tile >"$work/large.xml"
size="$(stat -c %s "$work/large.xml")"

failures=0
# name | Ctrl+C count
for entry in "first|1" "second|2"; do
    IFS='|' read -r name count <<<"$entry"
    dir="$work/$name"
    mkdir -p "$dir"
    cp "$QUORLIN_SAMPLE" "$dir/b.xml"
    mkfifo "$work/pipe"
    (cd "$dir" && exec "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" -j 1 --format geotiff --merge m.tif - b.xml) \
        <"$work/pipe" >"$work/$name.out" 2>"$work/$name.err" &
    pid=$!
    exec 3>"$work/pipe"
    rm -f "$work/pipe"
    # the first half, then Ctrl+C while the program reads the rest
    head -c $((size / 2)) "$work/large.xml" >&3
    for ((n = 0; n < count; ++n)); do
        kill -INT "$pid"
        sleep 1
    done
    tail -c +$((size / 2 + 1)) "$work/large.xml" >&3 2>/dev/null || true
    exec 3>&-
    set +e
    wait "$pid"
    status=$?
    set -e
    if [ "$status" -ne 130 ]; then
        echo "FAILED: $name Ctrl+C: exit status $status, not 130:"; cat "$work/$name.err"
        failures=$((failures + 1))
    fi
    left="$(cd "$dir" && ls -A | tr '\n' ' ')"
    if [ "$left" != "b.xml " ]; then
        echo "FAILED: $name Ctrl+C left: $left"
        failures=$((failures + 1))
    fi
    if [ "$count" -eq 1 ] && ! grep -q "interrupted: 1 file left unconverted" "$work/$name.err"; then
        echo "FAILED: the first Ctrl+C did not let the batch say what was left:"; cat "$work/$name.err"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
