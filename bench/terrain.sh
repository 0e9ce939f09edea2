#!/usr/bin/env bash
# The tile pyramid's figures, each with its target and PASS or FAIL:
#   bash bench/terrain.sh [CLI] [WORKDIR]
# - 32 adjacent 10 m tiles of 1125 x 750 cells (8 x 4) to an xyz pyramid of zooms 8 to 14 in
#   one step, against the peers' route on the same machine: a GeoTIFF mosaic, gdalwarp -t_srs
#   EPSG:3857, the mapbox encoding in numpy, then gdal2tiles.py with a process per core, and
#   with its default of one (target: >= 10 x faster);
# - what the pyramid's peak memory adds from 8 of the tiles to all 32 (target: less than the
#   cells of the 24 tiles more, so the memory does not follow the area).
# Times are medians of three runs (the peers' route runs once), with every core; peak memory
# and times come from /usr/bin/time. Exits 0 whatever the verdicts.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
cli="$(realpath -m "${1:-$repo/build-bench/bin/quorlin2-cli}")"
work="$(realpath -m "${2:-$repo/build-bench/terrain}")"

[ -x /usr/bin/time ] || { echo "terrain.sh: /usr/bin/time is missing (scripts/install-deps.sh bench installs it)" >&2; exit 2; }
for tool in gdalwarp gdal2tiles.py; do
    command -v "$tool" >/dev/null || { echo "terrain.sh: $tool is missing (scripts/install-deps.sh bench installs gdal-bin)" >&2; exit 2; }
done
/usr/bin/python3 -c 'import numpy, osgeo.gdal' 2>/dev/null ||
    { echo "terrain.sh: python3-gdal or python3-numpy is missing (scripts/install-deps.sh bench installs them)" >&2; exit 2; }
ensure_bench_build
[ -x "$cli" ] || { echo "terrain.sh: $cli is not an executable" >&2; exit 2; }
cores="$(nproc)"
started="$(now)"
claim_workdir "$work"
mkdir -p "$work/tiles" "$work/run" "$work/mosaic"
write_tiles "$work/tiles" gml-10m
echo "tile pyramid figures of $cli on $cores cores ($(date -u +%Y-%m-%dT%H:%MZ)); inputs in $work"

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

# the 32 tiles of bench/raster.sh's mosaic: the generated tile with its corners moved
write_mosaic_tiles "$work/tiles/gml-10m.xml" "$work/mosaic"

w=()
peaks=()
for _ in 1 2 3; do
    rm -rf "$work/run/xyz"
    timed xyz "$cli" -j "$cores" --format xyz --output-dir "$work/run/xyz" "${inputs[@]}"
    w+=("$t_wall")
    peaks+=("$t_rss_mib")
done
ours="$(median3 "${w[@]}")"
ours_note="$(note xyz)"
ours_peak="$(printf '%s\n' "${peaks[@]}" | sort -g | tail -1)"
ours_tiles="$(find "$work/run/xyz" -name '*.png' | wc -l)"

# the peers' route, step by step, each timed; the encoding in numpy over the whole raster, as
# the rgbify scripts do
cat >"$work/run/encode.py" <<'PY'
import sys
import numpy as np
from osgeo import gdal
src = gdal.Open(sys.argv[1])
h = src.GetRasterBand(1).ReadAsArray().astype(np.float64)
nodata = src.GetRasterBand(1).GetNoDataValue()
valid = h != nodata
code = np.where(valid, np.round((h + 10000.0) * 10.0), 0).astype(np.uint32)
out = gdal.GetDriverByName("GTiff").Create(sys.argv[2], src.RasterXSize, src.RasterYSize, 4, gdal.GDT_Byte,
                                           ["TILED=YES"])
out.SetGeoTransform(src.GetGeoTransform())
out.SetProjection(src.GetProjection())
for band, values in enumerate([(code >> 16) & 255, (code >> 8) & 255, code & 255, np.where(valid, 255, 0)], 1):
    out.GetRasterBand(band).WriteArray(values.astype(np.uint8))
out = None
PY
declare -A step
timed peer-geotiff "$cli" -j "$cores" --format geotiff --merge "$work/run/peer.tif" "${inputs[@]}"
step[geotiff]="$t_wall$(note peer-geotiff)"; peer_peak="$t_rss_mib"
timed peer-warp gdalwarp -q -multi -wo "NUM_THREADS=$cores" -t_srs EPSG:3857 -r bilinear -co TILED=YES \
    "$work/run/peer.tif" "$work/run/peer3857.tif"
step[warp]="$t_wall$(note peer-warp)"; peer_peak="$(printf '%s\n%s\n' "$peer_peak" "$t_rss_mib" | sort -g | tail -1)"
timed peer-encode /usr/bin/python3 "$work/run/encode.py" "$work/run/peer3857.tif" "$work/run/peerrgb.tif"
step[encode]="$t_wall$(note peer-encode)"; peer_peak="$(printf '%s\n%s\n' "$peer_peak" "$t_rss_mib" | sort -g | tail -1)"
timed peer-tiles gdal2tiles.py -q --xyz -z 8-14 -r near -w none --processes="$cores" \
    "$work/run/peerrgb.tif" "$work/run/peer-xyz"
step[tiles]="$t_wall$(note peer-tiles)"; peer_peak="$(printf '%s\n%s\n' "$peer_peak" "$t_rss_mib" | sort -g | tail -1)"
# gdal2tiles.py as it runs when not told how many processes to use (one)
timed peer-tiles-default gdal2tiles.py -q --xyz -z 8-14 -r near -w none "$work/run/peerrgb.tif" "$work/run/peer-xyz1"
step[tiles1]="$t_wall$(note peer-tiles-default)"
peers="$(awk -v a="${step[geotiff]%% *}" -v b="${step[warp]%% *}" -v c="${step[encode]%% *}" -v d="${step[tiles]%% *}" \
    'BEGIN { printf "%.2f", a + b + c + d }')"
peers1="$(awk -v a="${step[geotiff]%% *}" -v b="${step[warp]%% *}" -v c="${step[encode]%% *}" -v d="${step[tiles1]%% *}" \
    'BEGIN { printf "%.2f", a + b + c + d }')"
peer_tiles="$(find "$work/run/peer-xyz" -name '*.png' | wc -l)"
r="$(ratio "$peers" "$ours")"
r1="$(ratio "$peers1" "$ours")"
figure "$(verdict ge "$r" 10)" "32 10 m tiles to xyz zooms 8-14: quorlin2-cli $ours s (peak $ours_peak MiB, $ours_tiles tiles)$ours_note; the peers' route $peers s (GeoTIFF ${step[geotiff]} s, gdalwarp ${step[warp]} s, numpy ${step[encode]} s, gdal2tiles.py --processes=$cores ${step[tiles]} s; peak $peer_peak MiB, $peer_tiles tiles): $r x faster (target >= 10 x)"
figure "$(verdict ge "$r1" 10)" "the same against gdal2tiles.py with its default of one process (${step[tiles1]} s): the peers' route $peers1 s, $r1 x faster (target >= 10 x)"

# memory against area: the first row of 8 tiles against all 32, at the same jobs and cache
for n in 8 32; do
    rm -rf "$work/run/xyz$n"
    timed "xyz$n" "$cli" -j 4 --cache-mb 16 --format xyz --output-dir "$work/run/xyz$n" "${inputs[@]:0:$n}"
    peak[$n]="$t_rss_mib"
done
grown="$(awk -v a="${peak[32]}" -v b="${peak[8]}" 'BEGIN { printf "%.1f", a - b }')"
raw="$(awk 'BEGIN { printf "%.1f", 24 * 1125 * 750 * 4 / 1048576 }')"
figure "$(verdict le "$grown" "$raw")" "the same with -j 4 --cache-mb 16: 8 tiles ${peak[8]} MiB, 32 tiles ${peak[32]} MiB: +$grown MiB for 24 tiles more (target: less than their $raw MiB of cells)"
rm -rf "$work"

echo
echo "tile pyramid figures: $passes PASS, $fails FAIL, $(elapsed "$started") s"
