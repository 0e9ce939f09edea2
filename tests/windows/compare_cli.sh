#!/usr/bin/env bash
# Converts the same inputs with the Linux quorlin2-cli and with quorlin2-cli.exe under wine (one
# wine start for all of them) and compares what each wrote: CSV files byte for byte for "BL",
# coordinates within 1e-9 m and identical elevations for a zone, and the same failures.
#   compare_cli.sh WORKDIR ZONE SKIP INPUT...
# An INPUT is "sample", "tile" (the real 5 m tile, when present), "jps" (a small Tokyo-datum
# tile in the older encoding), "broken" (not a DEM file), "missing" (no such file) or "zip" (an
# archive holding the sample in a folder and, in an archive of its own, the jps tile).
# Environment: QUORLIN_HOST_CLI, QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh
# with its session variables), QUORLIN_SAMPLE, QUORLIN_SAMPLE_TILE, QUORLIN_SETTINGS.
set -euo pipefail

work="$1"
zone="$2"
skip="$3"
shift 3

if [ ! -x "$QUORLIN_HOST_CLI" ]; then
    echo "the Linux build's quorlin2-cli is not at $QUORLIN_HOST_CLI (build it first, or set QUORLIN_HOST_CLI)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/host/データ" "$work/host/設定" "$work/win/データ" "$work/win/設定"
cp "$QUORLIN_SETTINGS" "$work/host/設定/quorlin.ini"
cp "$QUORLIN_SETTINGS" "$work/win/設定/quorlin.ini"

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

names=()
csvs=()
for input in "$@"; do
    csv=""
    case "$input" in
        sample) name="サンプル 5m.xml"; cp "$QUORLIN_SAMPLE" "$work/host/データ/$name" ;;
        tile)
            if [ ! -f "$QUORLIN_SAMPLE_TILE" ]; then
                echo "real tile not found at $QUORLIN_SAMPLE_TILE: left out"
                continue
            fi
            name="FG-GML-5238-74-00-DEM5A-20161001.xml"; cp "$QUORLIN_SAMPLE_TILE" "$work/host/データ/$name" ;;
        jps) name="旧形式.xml"; jps_tile >"$work/host/データ/$name" ;;
        broken) name="壊れた.xml"; echo "not a DEM file" >"$work/host/データ/$name" ;;
        missing) name="ない.xml" ;;
        zip)
            name="束.zip"; csv="member.csv nested.csv"
            pack="$work/pack"
            mkdir -p "$pack/sheet"
            cp "$QUORLIN_SAMPLE" "$pack/sheet/member.xml"
            jps_tile >"$pack/nested.xml"
            (cd "$pack" && zip -q inner.zip nested.xml && zip -q "$work/host/データ/$name" sheet/member.xml inner.zip)
            rm -rf "$pack" ;;
        *) echo "unknown input $input" >&2; exit 2 ;;
    esac
    [ -f "$work/host/データ/$name" ] && cp "$work/host/データ/$name" "$work/win/データ/$name"
    names+=("$name")
    # an archive's CSVs are named after its members
    if [ -n "$csv" ]; then read -r -a more <<<"$csv"; csvs+=("${more[@]}"); else csvs+=("${name%%.*}.csv"); fi
done

if [ ${#names[@]} -eq 0 ]; then
    echo "no inputs left to compare"
    exit 77
fi

host_args=() win_args=()
for i in "${!names[@]}"; do
    host_args+=("データ/${names[$i]}")
    # every other path with backslashes, as Windows users write them
    if [ $((i % 2)) -eq 1 ]; then win_args+=("データ\\${names[$i]}"); else win_args+=("データ/${names[$i]}"); fi
done

set +e
(cd "$work/host" && "$QUORLIN_HOST_CLI" --zone "$zone" --skip "$skip" --ini 設定/quorlin.ini "${host_args[@]}" \
    >stdout.txt 2>stderr.txt)
host_status=$?
(cd "$work/win" && "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" --zone "$zone" --skip "$skip" \
    --ini '設定\quorlin.ini' "${win_args[@]}" >stdout.txt 2>stderr.txt)
win_status=$?
set -e

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

[ "$host_status" -eq "$win_status" ] || fail "exit status $win_status under wine, $host_status on Linux"

# "quorlin2-cli: PATH: REASON" with the path's separators and the line end made alike, the
# system's words for a missing file (errno's on Linux, FormatMessage's on Windows) made one,
# and the summary line without the seconds it took
reasons() {
    tr -d '\r' <"$1" |
        sed -E 's|\\|/|g; s/: (File not found|The system cannot find the file specified)$/: No such file or directory/' |
        sed -E 's/( cells), [0-9]+\.[0-9] s$/\1/'
}
if ! diff <(reasons "$work/host/stderr.txt") <(reasons "$work/win/stderr.txt") >"$work/stderr.diff"; then
    fail "different messages:"; cat "$work/stderr.diff"
fi

compared=0
for csv in "${csvs[@]}"; do
    host_csv="$work/host/データ/$csv" win_csv="$work/win/データ/$csv"
    if [ ! -f "$host_csv" ]; then
        [ ! -f "$win_csv" ] || fail "$csv written under wine, not on Linux"
        continue
    fi
    if [ ! -f "$win_csv" ]; then fail "$csv not written under wine"; continue; fi
    compared=$((compared + 1))
    if [ "$zone" = BL ] || [ "$zone" = 0 ]; then
        cmp -s "$host_csv" "$win_csv" || fail "$csv differs: $(cmp "$host_csv" "$win_csv" 2>&1 | head -1)"
    else
        # the last printed digits may follow each platform's sin, cos and tan
        if ! paste -d, "$host_csv" "$win_csv" | tr -d '\r' | awk -F, '
            NF != 6 { print "line " NR ": different number of lines or fields"; bad = 1; exit }
            {
                dy = $1 - $4; dx = $2 - $5
                if (dy < 0) dy = -dy
                if (dx < 0) dx = -dx
                if (dy > 1e-9 || dx > 1e-9 || ($3 "") != ($6 "")) {
                    print "line " NR ": " $1 "," $2 "," $3 " on Linux, " $4 "," $5 "," $6 " under wine"; bad = 1; exit
                }
                # what the README says of zone CSVs under wine: how many lines differ, and by how much
                if (($1 "") != ($4 "") || ($2 "") != ($5 "")) differ++
                if (dy > most) most = dy
                if (dx > most) most = dx
            }
            END {
                if (!bad) printf "%s: %d of %d lines differ in their last digits, by at most %.1e m\n", csv, differ, NR, most
                exit bad
            }' csv="$csv"; then
            fail "$csv: coordinates further apart than 1e-9 m"
        fi
        [ "$(wc -l <"$host_csv")" -eq "$(wc -l <"$win_csv")" ] || fail "$csv: different line counts"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "stderr on Linux:"; cat "$work/host/stderr.txt"
    echo "stderr under wine:"; cat "$work/win/stderr.txt"
    exit 1
fi
if [ "$compared" -eq 0 ]; then
    echo "no CSV written by either build; both refused alike:"
    tr -d '\r' <"$work/win/stderr.txt"
else
    echo "$compared CSV files alike (zone $zone, skip $skip)"
fi
