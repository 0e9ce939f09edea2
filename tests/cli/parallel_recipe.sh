#!/usr/bin/env bash
# The README's GNU parallel recipe for a folder that every host sees, run with the local host
# alone (":" in place of the hosts) and on a folder of the test in place of /srv, checked against
# quorlin2-cli run directly on the same tiles. tests/cluster runs it on three hosts.
#   parallel_recipe.sh QUORLIN2_CLI README SAMPLE_TILE
set -euo pipefail
cli="$(realpath "$1")"
readme="$(realpath "$2")"
sample="$(realpath "$3")"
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

# the recipe's code block, its hosts and folders replaced
recipe="$(awk '
    /^## Many machines: GNU parallel/ { section = 1; next }
    section && /^## / { exit }
    section && !block && /^    find \/srv\/dem / { block = 1 }
    block && /^$/ { exit }
    block { sub(/^    /, ""); print }' "$readme")"
[ -n "$recipe" ] || { echo "the README's shared-folder recipe was not found"; exit 1; }
recipe="${recipe//-S alpha,beta,gamma/-S :}"
recipe="${recipe//\/srv\//$work/}"

quorlin2-cli --output-dir "$work/reference" "$work/dem" 2>/dev/null
(cd "$work" && bash -c "$recipe" 2>/dev/null)
count=0
for csv in "$work/reference"/*.csv; do
    cmp "$csv" "$work/csv/$(basename "$csv")" || { echo "differs from a direct run: $(basename "$csv")"; exit 1; }
    count=$((count + 1))
done
[ "$count" -eq 4 ] || { echo "expected 4 reference CSVs, found $count"; exit 1; }
[ "$(ls "$work/csv" | wc -l)" -eq 4 ] || { echo "the recipe wrote other files: $(ls "$work/csv")"; exit 1; }
awk 'NR > 1 && $7 != 0 { bad = 1 } END { exit bad || NR < 2 }' "$work/convert.log" ||
    { echo "the job log holds no job or a failed one"; exit 1; }
echo "the recipe gives the CSVs of a direct run"
