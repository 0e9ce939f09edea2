#!/usr/bin/env bash
# The README's GNU parallel recipes for many hosts, run with the local host alone (":" as the
# only --sshlogin), checked against quorlin2-cli run directly on the same tiles.
#   parallel_recipe.sh QUORLIN2_CLI SAMPLE_TILE
set -euo pipefail
cli="$(realpath "$1")"
sample="$(realpath "$2")"
command -v parallel >/dev/null || { echo "GNU parallel is not installed (scripts/install-deps.sh test)"; exit 1; }
command -v zip >/dev/null || { echo "zip is not installed (scripts/install-deps.sh test)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# the tiles stand in for a download: four tiles, one of them in an archive of its map sheet
mkdir -p "$work/dem/5339" "$work/dem/5340" "$work/reference"
for name in 5339/FG-GML-5339-45-00-DEM5A-20161001 5339/FG-GML-5339-45-01-DEM5A-20161001 \
            5340/FG-GML-5340-01-00-DEM5A-20161001; do
    cp "$sample" "$work/dem/$name.xml"
done
cp "$sample" "$work/FG-GML-5340-02-00-DEM5A-20161001.xml"
(cd "$work" && zip -q dem/5340/sheet.zip FG-GML-5340-02-00-DEM5A-20161001.xml && rm FG-GML-5340-02-00-DEM5A-20161001.xml)
export PATH="$(dirname "$cli"):$PATH"

expect_same() {  # expect_same FOLDER: each CSV there equals the reference one
    local count=0
    for csv in "$work/reference"/*.csv; do
        cmp "$csv" "$1/$(basename "$csv")" || { echo "differs from a direct run: $1/$(basename "$csv")"; exit 1; }
        count=$((count + 1))
    done
    [ "$count" -eq 4 ] || { echo "expected 4 reference CSVs, found $count"; exit 1; }
}

# the reference: one direct run over the folder
quorlin2-cli --output-dir "$work/reference" "$work/dem" 2>/dev/null

# recipe 1, a folder every host sees at the same path
find "$work/dem" -name '*.xml' -o -name '*.zip' | sort |
    parallel --will-cite -S : --joblog "$work/shared.log" quorlin2-cli --output-dir "$work/csv" {} 2>/dev/null
expect_same "$work/csv"
[ "$(wc -l < "$work/shared.log")" -eq 5 ] || { echo "the job log does not hold 4 jobs"; exit 1; }

# recipe 2, tiles sent to the hosts and their CSVs brought back (the streams keep the names)
mkdir "$work/sent"
find "$work/dem" -name '*.xml' -exec cp {} "$work/sent/" \;
unzip -q "$work/dem/5340/sheet.zip" -d "$work/sent"
(cd "$work/sent" &&
    find . -maxdepth 1 -name '*.xml' -printf '%f\n' |
    parallel --will-cite -S : --joblog "$work/sent.log" \
        --transferfile {} --return {.}.csv --cleanup 'quorlin2-cli - < {} > {.}.csv' 2>/dev/null)
expect_same "$work/sent"
echo "both recipes give the CSVs of a direct run"
