#!/usr/bin/env bash
# The figures of ZIP archives against the same tiles unpacked, each with its target and PASS or
# FAIL (bench/run.sh runs it after bench/figures.sh):
#   bash bench/archives.sh [CLI] [WORKDIR]
# - a bulk download: 120 5 m tiles in 12 deflated archives of 10 (one per map sheet) inside one
#   stored archive, against the 120 tiles in a folder: processor time (user + sys, target
#   <= 1.5 x) and wall time (target <= 1.3 x);
# - the 3000 x 2000 tile as the deflated member of an archive against the tile unpacked: wall
#   time (target <= 1.15 x).
# Every run has -j $(nproc) and --output-dir; times are medians of five runs, from /usr/bin/time.
# WORKDIR (default build-bench/archives) receives the inputs (about 300 MB while it runs;
# removed at the end). Exits 0 whatever the verdicts.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
cli="$(realpath "${1:-$repo/build-bench/bin/quorlin2-cli}")"
work="$(realpath -m "${2:-$repo/build-bench/archives}")"
[ -x "$cli" ] || { echo "archives.sh: $cli is not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "archives.sh: /usr/bin/time is missing (scripts/install-deps.sh bench installs it)" >&2; exit 2; }
ensure_bench_build
cores="$(nproc)"
started="$(now)"
runs=5

claim_workdir "$work"
mkdir -p "$work/tiles" "$work/run"
write_tiles "$work/tiles" gml-large gml-5m
large="$work/tiles/gml-large.xml"
echo "archive figures of $cli on $cores cores ($(date -u +%Y-%m-%dT%H:%MZ)); inputs in $work"

# The bulk download's layout: FG-GML-SHEET-DEM5A.zip per map sheet, each holding the sheet's
# ten tiles FG-GML-SHEET-NN-DEM5A-20230401.xml (deflated), all inside one stored archive; the
# same 120 tiles in a folder of their own.
bulk="$work/bulk"
mkdir -p "$bulk/unpacked" "$bulk/sheets"
sheets=()
for s in $(seq 0 11); do
    sheet="$(printf '5339-%02d' $((s * 7 % 80)))"
    entries=()
    for t in $(seq 0 9); do
        name="FG-GML-$sheet-$(printf '%02d' $((t * 11)))-DEM5A-20230401.xml"
        ln "$work/tiles/gml-5m.xml" "$bulk/unpacked/$name"
        entries+=("$name=$bulk/unpacked/$name")
    done
    mkzip "$bulk/sheets/FG-GML-$sheet-DEM5A.zip" "${entries[@]}" &
    sheets+=("$bulk/sheets/FG-GML-$sheet-DEM5A.zip")
done
wait
mkzip --store "$bulk/PackDLMap.zip" "${sheets[@]}"
rm -rf "$bulk/sheets"
echo "  bulk archive: $(awk -v b="$(stat -c %s "$bulk/PackDLMap.zip")" -v t="$(stat -c %s "$work/tiles/gml-5m.xml")" \
    'BEGIN { printf "%.1f MiB for %.1f MiB of tiles", b / 1048576, 120 * t / 1048576 }')"

passes=0
fails=0

# timed NAME INPUT: $runs runs of the CLI on INPUT; sets wall[NAME], cpu[NAME] (medians) and
# note[NAME] (how the last run failed, if it did)
declare -A wall cpu note
timed() {
    local name="$1" input="$2" w=() c=() _
    for _ in $(seq "$runs"); do
        measure "$work/run/$name" -- -j "$cores" --output-dir out "$input"
        w+=("$m_wall")
        c+=("$m_cpu")
    done
    wall[$name]="$(median "${w[@]}")"
    cpu[$name]="$(median "${c[@]}")"
    note[$name]="$(status_note "$work/run/$name")"
    rm -rf "$work/run/$name"
}

echo
echo "a bulk download against its tiles unpacked (medians of $runs runs, -j $cores)"
timed bulk "$bulk/PackDLMap.zip"
timed unpacked "$bulk/unpacked"
r="$(ratio "${cpu[bulk]}" "${cpu[unpacked]}")"
figure "$(verdict le "$r" 1.5)" "120 5 m tiles in 12 deflated archives in a stored one: CPU ${cpu[bulk]} s, unpacked ${cpu[unpacked]} s: $r x (target <= 1.5 x)${note[bulk]}${note[unpacked]}"
r="$(ratio "${wall[bulk]}" "${wall[unpacked]}")"
figure "$(verdict le "$r" 1.3)" "the same, wall: ${wall[bulk]} s, unpacked ${wall[unpacked]} s: $r x (target <= 1.3 x)"
rm -rf "$bulk"

echo
echo "a 3000x2000 tile as a deflated member against the tile unpacked (medians of $runs runs, -j $cores)"
mkzip "$work/large.zip" "$large"
timed member "$work/large.zip"
timed tile "$large"
r="$(ratio "${wall[member]}" "${wall[tile]}")"
figure "$(verdict le "$r" 1.15)" "the tile's member ${wall[member]} s (CPU ${cpu[member]} s), unpacked ${wall[tile]} s (CPU ${cpu[tile]} s): $r x (target <= 1.15 x)${note[member]}${note[tile]}"
rm -rf "$work"

echo
echo "archive figures: $passes PASS, $fails FAIL, $(elapsed "$started") s"
