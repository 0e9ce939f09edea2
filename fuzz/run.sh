#!/usr/bin/env bash
# Runs each libFuzzer target for a given time, from a seed corpus built at run time (outside the
# repository) and the saved inputs of fuzz/regressions/TARGET/.
#   fuzz/run.sh BUILD_DIR SECONDS [WORK_DIR] [TARGET...]
# BUILD_DIR was configured with -DQUORLIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++. WORK_DIR keeps
# the corpora between runs (default: a fresh temporary folder, removed afterwards). A crash
# leaves its input in WORK_DIR/crashes/TARGET/; copy it to fuzz/regressions/TARGET/ once fixed.
# Extra libFuzzer options can come in FUZZ_OPTIONS (e.g. FUZZ_OPTIONS=-jobs=4).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_DIR SECONDS [WORK_DIR] [TARGET...]}" && pwd)"
seconds="${2:?usage: run.sh BUILD_DIR SECONDS [WORK_DIR] [TARGET...]}"
work="${3:-}"
shift $(($# < 3 ? $# : 3))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dem_reader settings_reader line_reader archive_reader)
if [ -z "$work" ]; then
    work="$(mktemp -d "${TMPDIR:-/tmp}/quorlin-fuzz.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
fixtures="${QUORLIN_FIXTURES:-$here/../../shared/fixtures}"

seed() {  # seed TARGET NAME < text
    mkdir -p "$work/corpus/$1"
    cat > "$work/corpus/$1/$2"
}

# DEM seeds: the bundled synthetic tile, small inline tiles of both encodings and, when the
# real tiles are at hand, each whole and cut down to its header, a few tuples and its tail
seed dem_reader sample.xml < "$here/../sample/sample-dem5a.xml"
printf '%s\r\n' '<?xml version="1.0" encoding="UTF-8"?>' '<Dataset>' \
    '<gml:Envelope srsName="fguuid:jgd2011.bl">' \
    '<gml:lowerCorner>0 0</gml:lowerCorner>' '<gml:upperCorner>1 1.5</gml:upperCorner>' \
    '</gml:Envelope>' '<gml:low>0 0</gml:low>' '<gml:high>2 1</gml:high>' '<gml:tupleList>' \
    '地表面,12.3' '地表面,-9999.' '地表面,15' '地表面,7.25' '地表面,-999' '地表面,word' \
    '</gml:tupleList>' '<gml:sequenceRule order="+x-y">Linear</gml:sequenceRule>' \
    '<gml:startPoint>0 0</gml:startPoint>' '</Dataset>' | seed dem_reader gml-worked-example.xml
printf '%s\n' '<jps:DEM>' ' <jps:westBoundLongitude>0</jps:westBoundLongitude>' \
    ' <jps:eastBoundLongitude>1.5</jps:eastBoundLongitude>' \
    ' <jps:southBoundLatitude>0</jps:southBoundLatitude>' \
    ' <jps:northBoundLatitude>1</jps:northBoundLatitude>' \
    ' <jps:low>' '  <jps:coordValues>0 0</jps:coordValues>' ' </jps:low>' \
    ' <jps:high>' '  <jps:coordValues>2 1</jps:coordValues>' ' </jps:high>' \
    ' <jps:scanDirection>+x -y</jps:scanDirection>' '<jps:startSequence>' \
    '  <jps:coordValues>0 0</jps:coordValues>' '  <alti>12.3</alti>' '  <alti>-9999.</alti>' \
    '  <alti>15</alti>' '  <alti>7.25</alti>' '  <alti>-999</alti>' '  <alti>word</alti>' \
    '</jps:DEM>' | seed dem_reader jps-worked-example.xml
if [ -d "$fixtures" ]; then
    for tile in "$fixtures"/*.xml; do
        [ -f "$tile" ] || continue
        name="$(basename "$tile")"
        seed dem_reader "$name" < "$tile"
        awk '/<gml:tupleList>/ { inList = 1; print; next }
             /<\/gml:tupleList>/ { inList = 0 }
             inList { if (++n <= 8) print; next }
             { print }' "$tile" | seed dem_reader "cut-$name"
    done
fi

# settings seeds: the shipped file and a few odd layouts
seed settings_reader quorlin.ini < "$here/../quorlin.ini"
printf '%s\r\n' '[constant]' 'radius=6378137,,6377397.155' 'henpei ==298.257222101' '[constant] ' \
    ';m0=1' ' ;x' '[' '[constant]' 'm0=0.9999=1' 'm01=2' | seed settings_reader odd.ini
printf '%s\n' 'a=1' '[coordinate]' '9' '=9' '9=a,,b' '[coordinate]' '9=,c' | seed settings_reader repeated.ini

# line seeds: the first byte picks the layout around the reader's buffer boundary
for layout in '\x00' '\x40' '\x7f' '\x80' '\xc0' '\xff'; do
    printf "${layout}a\r\nb\n\r\n\rc\r" | seed line_reader "layout-$(printf '%s' "$layout" | tr -d '\\')"
done

# archive seeds: small ZIP files of the inline tiles, made here with zip(1): deflated and
# stored members, folders, a member that is no tile and an archive nested in another
if command -v zip >/dev/null; then
    zipdir="$work/zip-seed"
    mkdir -p "$zipdir/docs" "$zipdir/5339"
    cp "$work/corpus/dem_reader/gml-worked-example.xml" "$zipdir/docs/gml.xml"
    cp "$work/corpus/dem_reader/jps-worked-example.xml" "$zipdir/jps.XML"
    cp "$work/corpus/dem_reader/gml-worked-example.xml" "$zipdir/5339/inner.xml"
    echo 'not a tile' > "$zipdir/notes.txt"
    (cd "$zipdir" && zip -q -X -9 tiles.zip docs/ docs/gml.xml jps.XML notes.txt &&
        zip -q -X -0 stored.zip docs/gml.xml && zip -q -X sheet.zip 5339/inner.xml &&
        cp tiles.zip nested.zip && zip -q -X nested.zip sheet.zip)
    for name in tiles stored nested; do seed archive_reader "$name.zip" < "$zipdir/$name.zip"; done
    rm -rf "$zipdir"
else
    echo "no zip program: the archive target starts from its saved inputs alone" >&2
fi

status=0
for target in "${targets[@]}"; do
    exe="$build/bin/fuzz_$target"
    [ -x "$exe" ] || { echo "no fuzzer $exe (configure with -DQUORLIN_FUZZ=ON)" >&2; exit 1; }
    dict=()
    case "$target" in
        dem_reader) dict=(-dict="$here/dem.dict") ;;
        settings_reader) dict=(-dict="$here/settings.dict") ;;
    esac
    mkdir -p "$work/corpus/$target" "$work/crashes/$target"
    echo "fuzzing $target for ${seconds}s"
    # with -jobs=N libFuzzer writes a fuzz-J.log per job into the current folder: into the
    # target's own folder, so that runs side by side keep their logs apart
    mkdir -p "$work/logs/$target"
    # shellcheck disable=SC2086
    if ! (cd "$work/logs/$target" && "$exe" "${dict[@]}" -max_total_time="$seconds" -max_len=16384 -timeout=20 -rss_limit_mb=4096 \
            -print_final_stats=1 -artifact_prefix="$work/crashes/$target/" ${FUZZ_OPTIONS:-} \
            "$work/corpus/$target" "$here/regressions/$target" >"$work/$target.log" 2>&1); then
        status=1
        echo "fuzz_$target found a problem; its input is in $work/crashes/$target/" >&2
        tail -n 60 "$work/$target.log" >&2
        trap - EXIT
    else
        grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/$target.log" | sed "s/^/  /"
    fi
done
exit "$status"
