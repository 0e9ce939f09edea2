#!/usr/bin/env bash
# Rasters of quorlin2-cli.exe under wine against the Linux build's, read back with Debian's
# GDAL: the same size, geotransform, EPSG code, nodata and cells (within 1e-4 m in a zone).
#   raster_cli.sh WORKDIR
# The program runs from a copy of its folder under a Japanese name with a space, as a user
# unpacks the zip, so the DLL and share\proj\proj.db are found beside it there; a zone case
# also runs with PROJ_LIB and PROJ_DATA naming a folder that does not exist, and one naming a
# folder whose proj.db is not a database, as another GIS installation may leave them.
# Environment: QUORLIN_HOST_CLI, QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh
# with its session variables), QUORLIN_SAMPLE, QUORLIN_SAMPLE_TILE, QUORLIN_GDAL_PYTHON
# (python3 with GDAL's bindings).
set -euo pipefail

work="$1"
here="$(cd "$(dirname "$0")" && pwd)"
if [ ! -x "$QUORLIN_HOST_CLI" ]; then
    echo "the Linux build's quorlin2-cli is not at $QUORLIN_HOST_CLI (build it first, or set QUORLIN_HOST_CLI)"
    exit 77
fi
python="${QUORLIN_GDAL_PYTHON:-/usr/bin/python3}"
if ! "$python" -c "import osgeo_utils.samples.validate_cloud_optimized_geotiff" 2>/dev/null; then
    echo "no python3 with GDAL's bindings (python3-gdal): the rasters cannot be read back"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/inputs"
program="$work/プログラム 置き場"
bin="$(dirname "$QUORLIN_WINDOWS_CLI")"
mkdir -p "$program/share/proj"
cp "$QUORLIN_WINDOWS_CLI" "$bin/quorlin2-raster.dll" "$bin/quorlin.ini" "$program/"
cp "$bin/share/proj/proj.db" "$program/share/proj/"
windows_cli="$program/$(basename "$QUORLIN_WINDOWS_CLI")"

# A gml tile of 3 x 2 cells of 0.001 degrees, south-west corner at latitude $1, longitude $2,
# its six values from $3 on (-9999. is no data).
gml_tile() {
    local south="$1" west="$2"
    shift 2
    local north east
    north="$(awk -v v="$south" 'BEGIN { printf "%.3f", v + 0.002 }')"
    east="$(awk -v v="$west" 'BEGIN { printf "%.3f", v + 0.003 }')"
    printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8"?>' '<Dataset>' '<DEM gml:id="DEM001">' \
        '<gml:Envelope srsName="fguuid:jgd2011.bl">' \
        "<gml:lowerCorner>$south $west</gml:lowerCorner>" "<gml:upperCorner>$north $east</gml:upperCorner>" \
        '</gml:Envelope>' '<gml:low>0 0</gml:low>' '<gml:high>2 1</gml:high>' '<gml:tupleList>'
    for value in "$@"; do printf '地表面,%s\r\n' "$value"; done
    printf '%s\r\n' '</gml:tupleList>' '<gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>' \
        '<gml:startPoint>0 0</gml:startPoint>' '</DEM>' '</Dataset>'
}

jps_tile() {
    # Tokyo datum (no "fguuid:jgd"), listed from the north-west corner, two no-data cells
    printf '%s\n' '<?xml version="1.0" encoding="Shift_JIS"?>' '<jps:DEM>' \
        ' <jps:westBoundLongitude>130.5</jps:westBoundLongitude>' \
        ' <jps:eastBoundLongitude>130.50375</jps:eastBoundLongitude>' \
        ' <jps:southBoundLatitude>33.5</jps:southBoundLatitude>' \
        ' <jps:northBoundLatitude>33.5025</jps:northBoundLatitude>' \
        ' <jps:low>' '  <jps:coordValues>0 0</jps:coordValues>' ' </jps:low>' \
        ' <jps:high>' '  <jps:coordValues>2 1</jps:coordValues>' ' </jps:high>' \
        ' <jps:scanDirection>+x -y</jps:scanDirection>' \
        '<jps:startSequence>' '  <jps:coordValues>0 0</jps:coordValues>' \
        '  <alti>12.5</alti>' '  <alti>-9999.</alti>' '  <alti>13.25</alti>' \
        '  <alti>-999</alti>' '  <alti>14.75</alti>' '  <alti>0</alti>' '</jps:DEM>'
}

cp "$QUORLIN_SAMPLE" "$work/inputs/サンプル.xml"
jps_tile >"$work/inputs/旧形式.xml"
# three of the four tiles of a 2 x 2 block: the south-east one is missing
gml_tile 36.002 139.800 1.5 2.5 3.5 4.5 5.5 6.5 >"$work/inputs/北西.xml"
gml_tile 36.002 139.803 7.25 -9999. 8.25 9.25 10.25 11.25 >"$work/inputs/北東.xml"
gml_tile 36.000 139.800 12 13 14 15 16 -9999. >"$work/inputs/南西.xml"
# an archive: the DLL reads its members through the program's archive reader
mkdir -p "$work/pack/sheet"
cp "$QUORLIN_SAMPLE" "$work/pack/sheet/member.xml"
(cd "$work/pack" && zip -q "$work/inputs/束.zip" sheet/member.xml)
rm -rf "$work/pack"
have_tile=no
if [ -f "$QUORLIN_SAMPLE_TILE" ]; then
    cp "$QUORLIN_SAMPLE_TILE" "$work/inputs/tile.xml"
    have_tile=yes
else
    echo "real tile not found at $QUORLIN_SAMPLE_TILE: its case is left out"
fi
mkdir -p "$work/not a proj folder"
echo "not a database" >"$work/not a proj folder/proj.db"

# an output folder whose full path is past MAX_PATH
deep="出力"
for level in $(seq 1 10); do deep="$deep/階層${level}_標高データの長いフォルダー名_of_a_long_path"; done

# name | EPSG | tolerance | environment (PROJ_LIB=PROJ_DATA=) | arguments, the inputs last
cases=(
    "sample|6668|0||--format geotiff サンプル.xml"
    "jps|4301|0||--format geotiff 旧形式.xml"
    "mosaic|6668|0||--format geotiff --merge 三枚.tif 北西.xml 北東.xml 南西.xml"
    "cog|6668|0||--format cog サンプル.xml"
    "cog_mosaic|6668|0||--format cog --merge 三枚.tif 北西.xml 北東.xml 南西.xml"
    "zone9|6677|1e-4||--format geotiff --zone 9 サンプル.xml"
    "zone9_no_proj_folder|6677|1e-4|$work/no such folder|--format geotiff --zone 9 サンプル.xml"
    "zone9_other_proj|6677|1e-4|$work/not a proj folder|--format cog --zone 9 --resolution 2.5 サンプル.xml"
    "zone9_mosaic|6677|1e-4|$work/no such folder|--format geotiff --zone 9 --merge 三枚.tif 北西.xml 北東.xml 南西.xml"
    "zip|6668|0||--format geotiff 束.zip"
    "filled|6668|0||--format geotiff --fill-nodata 0 --cache-mb 1 --merge 三枚.tif 北西.xml 北東.xml 南西.xml"
    "long_folder|6668|0||--format cog --output-dir $deep サンプル.xml"
    "long_mosaic|6668|0||--format geotiff --merge $deep/三枚.tif 北西.xml 北東.xml 南西.xml"
)
[ "$have_tile" = yes ] && cases+=("tile|6668|0||--format geotiff tile.xml" "tile_zone9|6677|1e-4||--format cog --zone 9 tile.xml")

failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name epsg tolerance proj_folder arguments <<<"$entry"
    read -r -a args <<<"$arguments"
    for side in host win; do
        mkdir -p "$work/$name/$side"
        for a in "${args[@]}"; do
            if [ -f "$work/inputs/$a" ]; then cp "$work/inputs/$a" "$work/$name/$side/"; fi
        done
        # a mosaic goes into a folder that is there
        if [[ "$arguments" == *"--merge $deep/"* ]]; then mkdir -p "$work/$name/$side/$deep"; fi
    done
    set +e
    (cd "$work/$name/host" && "$QUORLIN_HOST_CLI" "${args[@]}") >"$work/$name/host.out" 2>&1
    host_status=$?
    if [ -n "$proj_folder" ]; then
        (cd "$work/$name/win" && PROJ_LIB="$proj_folder" PROJ_DATA="$proj_folder" \
            "$QUORLIN_WINE_SH" run "$windows_cli" "${args[@]}") >"$work/$name/win.out" 2>&1
    else
        (cd "$work/$name/win" && "$QUORLIN_WINE_SH" run "$windows_cli" "${args[@]}") >"$work/$name/win.out" 2>&1
    fi
    win_status=$?
    set -e
    if [ "$host_status" -ne 0 ] || [ "$win_status" -ne 0 ]; then
        echo "FAILED: $name: exit status $win_status under wine, $host_status on Linux:"
        cat "$work/$name/win.out" "$work/$name/host.out"
        failures=$((failures + 1))
        continue
    fi
    # the same files on both sides, and nothing left over
    host_files="$(cd "$work/$name/host" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
    win_files="$(cd "$work/$name/win" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')"
    if [ "$host_files" != "$win_files" ]; then
        echo "FAILED: $name: wrote $win_files under wine, $host_files on Linux"
        failures=$((failures + 1))
        continue
    fi
    rasters=0
    while IFS= read -r -d '' tif; do
        rasters=$((rasters + 1))
        theirs="$work/$name/win/${tif#"$work/$name/host/"}"
        if ! "$python" "$here/compare_rasters.py" "$tif" "$theirs" "$epsg" "$tolerance"; then
            echo "FAILED: $name: $(basename "$tif") differs"
            failures=$((failures + 1))
        fi
        if [[ "$arguments" == *"--format cog"* ]] &&
            ! "$python" -m osgeo_utils.samples.validate_cloud_optimized_geotiff -q "$theirs"; then
            echo "FAILED: $name: $(basename "$tif") is no valid Cloud-Optimized GeoTIFF"
            failures=$((failures + 1))
        fi
    done < <(find "$work/$name/host" -name '*.tif' -print0)
    if [ "$rasters" -eq 0 ]; then
        echo "FAILED: $name: no raster written"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ]
