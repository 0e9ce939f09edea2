#!/usr/bin/env bash
# The raster output's figures, each with its target and PASS or FAIL (bench/run.sh runs it
# after bench/figures.sh):
#   bash bench/raster.sh [CLI] [WORKDIR]
# - the 3000 x 2000 tile to GeoTIFF against its CSV (target <= 1.5 x the CSV's time), and against
#   a raster made through GDAL's own programs from the same tile: its CSV with a header line,
#   read by GDAL's CSV driver and burnt into a grid of the tile's cells by gdal_rasterize
#   (target: quorlin2-cli >= 20 x faster than that pipeline);
# - a COG mosaic (--merge) of 32 adjacent 1125 x 750 tiles (8 x 4): time and peak memory on
#   every core (target: under 200 MiB), and what the memory adds from a mosaic of 8 of them to all 32 (target: less than their cells);
# - a mosaic of 2,000 and one of 20,000 tiles of 3 x 2 cells at one place: what the memory adds
#   (target: less than the default cache's 64 MiB).
# Times are medians of three runs (the GDAL pipeline runs once), with every core; peak memory
# and times come from /usr/bin/time. Exits 0 whatever the verdicts.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
cli="$(realpath "${1:-$repo/build-bench/bin/quorlin2-cli}")"
work="$(realpath -m "${2:-$repo/build-bench/raster-figures}")"
[ -x "$cli" ] || { echo "raster.sh: $cli is not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "raster.sh: /usr/bin/time is missing (scripts/install-deps.sh bench installs it)" >&2; exit 2; }
command -v gdal_rasterize >/dev/null || { echo "raster.sh: gdal_rasterize is missing (scripts/install-deps.sh bench installs gdal-bin)" >&2; exit 2; }
ensure_bench_build
cores="$(nproc)"
started="$(now)"
claim_workdir "$work"
mkdir -p "$work/tiles" "$work/run"
write_tiles "$work/tiles" gml-large gml-10m
large="$work/tiles/gml-large.xml"
echo "raster figures of $cli on $cores cores ($(date -u +%Y-%m-%dT%H:%MZ)); inputs in $work"

# timed NAME COMMAND...: runs COMMAND under /usr/bin/time; sets t_wall, t_rss_mib, t_exit
timed() {
    local name="$1"
    shift
    sync -f "$work"
    /usr/bin/time -f '%e %M %x' -o "$work/run/$name.time" "$@" >"$work/run/$name.out" 2>"$work/run/$name.err" || true
    read -r t_wall rss t_exit < <(tail -1 "$work/run/$name.time")
    t_rss_mib="$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
}
passes=0
fails=0
note() { [ "$t_exit" = 0 ] || echo " (exit $t_exit: $(tail -1 "$work/run/$1.err"))"; }

declare -A wall peak
for format in csv geotiff; do
    w=()
    for _ in 1 2 3; do
        rm -rf "$work/out-$format"
        timed "$format" "$cli" -j "$cores" --format "$format" --output-dir "$work/out-$format" "$large"
        w+=("$t_wall")
    done
    wall[$format]="$(median3 "${w[@]}")"
    wall[$format-note]="$(note "$format")"
    wall[$format-rss]="$t_rss_mib"
done
r="$(ratio "${wall[geotiff]}" "${wall[csv]}")"
figure "$(verdict le "$r" 1.5)" "the 3000x2000 tile: GeoTIFF ${wall[geotiff]} s (${wall[geotiff-rss]} MiB)${wall[geotiff-note]}, CSV ${wall[csv]} s${wall[csv-note]}: $r x (target <= 1.5 x)"

# GDAL's own route from the tile to a raster: the CSV's points through its CSV driver (an
# OGR VRT names the coordinate columns) into gdal_rasterize, on a grid of the tile's cells (bounds 35.5 139.5 to 35.666666667 139.75)
{
    echo "lat,lon,z"
    tr -d '\r' <"$work/out-csv/gml-large.csv"
} >"$work/run/points.csv"
cat >"$work/run/points.vrt" <<VRT
<OGRVRTDataSource><OGRVRTLayer name="points"><SrcDataSource>$work/run/points.csv</SrcDataSource>
<GeometryType>wkbPoint</GeometryType><GeometryField encoding="PointFromColumns" x="lon" y="lat"/>
</OGRVRTLayer></OGRVRTDataSource>
VRT
timed rasterize gdal_rasterize -q -l points -a z \
    -te 139.5 35.5 139.75 35.666666667 -ts 3000 2000 -ot Float32 -a_nodata -9999 -init -9999 \
    -a_srs EPSG:6668 -co COMPRESS=DEFLATE -co PREDICTOR=3 -co TILED=YES \
    "$work/run/points.vrt" "$work/run/rasterized.tif"
pipeline="$(awk -v a="${wall[csv]}" -v b="$t_wall" 'BEGIN { printf "%.2f", a + b }')"
r="$(ratio "$pipeline" "${wall[geotiff]}")"
figure "$(verdict ge "$r" 20)" "GDAL's pipeline (CSV ${wall[csv]} s + gdal_rasterize $t_wall s$(note rasterize)) $pipeline s, quorlin2-cli ${wall[geotiff]} s: $r x faster (target >= 20 x)"
rm -rf "$work/out-csv" "$work/out-geotiff" "$work/run/points.csv" "$work/run/points.vrt" "$work/run/rasterized.tif"

# 32 10 m tiles of 1125 x 750 cells side by side, 8 across and 4 down
write_mosaic_tiles "$work/tiles/gml-10m.xml" "$work/mosaic"
w=()
peaks=()
for _ in 1 2 3; do
    rm -f "$work/run/mosaic.tif"
    timed mosaic "$cli" -j "$cores" --format cog --merge "$work/run/mosaic.tif" "${inputs[@]}"
    w+=("$t_wall")
    peaks+=("$t_rss_mib")
done
size="$(gdalinfo "$work/run/mosaic.tif" 2>/dev/null | sed -n 's/^Size is //p')"
peak32="$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)"
figure "$(verdict lt "$peak32" 200)" "a COG mosaic of 32 1125x750 tiles ($size), -j $cores: $(median3 "${w[@]}") s, peak $peak32 MiB$(note mosaic) (target < 200 MiB)"
# what a mosaic four times as large adds, with the first row of 8 tiles against all 32 at the
# same jobs and a cache that both fill: memory must not follow the mosaic's cells
for n in 8 32; do
    timed "mosaic$n" "$cli" -j 4 --cache-mb 16 --format cog --merge "$work/run/mosaic$n.tif" "${inputs[@]:0:$n}"
    peak[$n]="$t_rss_mib"
done
grown="$(awk -v a="${peak[32]}" -v b="${peak[8]}" 'BEGIN { printf "%.1f", a - b }')"
raw="$(awk 'BEGIN { printf "%.1f", 24 * 1125 * 750 * 4 / 1048576 }')"
figure "$(verdict le "$grown" "$raw")" "the same with -j 4 --cache-mb 16: 8 tiles ${peak[8]} MiB, 32 tiles ${peak[32]} MiB: +$grown MiB for 24 tiles more (target: less than their $raw MiB of cells)"

# tiles of 3 x 2 cells all at one place: 2,000 and 20,000 of them make the same 3 x 2 mosaic,
# and memory must not follow the number of tiles over one block (target: the 18,000 tiles
# more add less than the 64 MiB of the default cache)
tiny() { # FOLDER COUNT
    mkdir -p "$1"
    for ((i = 0; i < $2; i++)); do
        printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<Dataset>' \
            '<gml:Envelope srsName="fguuid:jgd2011.bl"><gml:lowerCorner>35.25 138.5</gml:lowerCorner>' \
            '<gml:upperCorner>35.250111111 138.500166667</gml:upperCorner></gml:Envelope>' \
            '<gml:low>0 0</gml:low><gml:high>2 1</gml:high>' '<gml:tupleList>' \
            "a,$((i % 100)).1" a,1.2 a,1.3 a,1.4 a,1.5 a,1.6 '</gml:tupleList>' \
            '<gml:sequenceRule order="+x-y">Linear</gml:sequenceRule><gml:startPoint>0 0</gml:startPoint>' \
            '</Dataset>' >"$1/t$i.xml"
    done
}
for n in 2000 20000; do
    tiny "$work/tiny$n" "$n"
    timed "tiny$n" "$cli" -j "$cores" --format geotiff --merge "$work/run/tiny$n.tif" "$work/tiny$n"
    peak[tiny$n]="$t_rss_mib"
    wall[tiny$n]="$t_wall$(note "tiny$n")"
done
grown="$(awk -v a="${peak[tiny20000]}" -v b="${peak[tiny2000]}" 'BEGIN { printf "%.1f", a - b }')"
figure "$(verdict le "$grown" 64)" "3x2-cell tiles at one place: 2,000 ${peak[tiny2000]} MiB (${wall[tiny2000]} s), 20,000 ${peak[tiny20000]} MiB (${wall[tiny20000]} s): +$grown MiB (target < 64 MiB)"
rm -rf "$work"

echo
echo "raster figures: $passes PASS, $fails FAIL, $(elapsed "$started") s"
