#!/usr/bin/env bash
# quorlin2-cli.exe under wine with the names and targets Windows treats in its own way: members
# and inputs named like devices, names that differ only in case, extensions in any case, the
# same bulk download saved twice and converted with several jobs, --merge onto the null device
# and onto standard output.
#   targets_cli.sh WORKDIR
# Environment: QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh with its session
# variables), QUORLIN_SAMPLE (a small DEM tile).
set -euo pipefail

work="$1"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# runs the program in $work with a time limit; stdout to out.txt, stderr without CR to err.txt
status=0
cli() {
    set +e
    timeout 120 "$QUORLIN_WINE_SH" run "$QUORLIN_WINDOWS_CLI" "$@" >out.txt 2>err.raw
    status=$?
    set -e
    tr -d '\r' <err.raw >err.txt
}
expect_line() {
    grep -qxF -- "$1" err.txt || fail "$2: no line \"$1\" in: $(cat err.txt)"
}

# a tile with the sample's grid and its own values, so that the CSV tells which one wrote it
tile() { sed -E "s/^(地表面),[0-9.]+/\\1,$1/" "$QUORLIN_SAMPLE"; }

# Members named like devices fail with the reason; the others convert.
mkdir devices
tile 1.5 >devices/NUL.xml
tile 1.5 >devices/CON.xml
tile 1.5 >devices/ok.xml
tile 1.5 >'devices/CONOUT$.xml'
tile 1.5 >'devices/conin$.xml'
(cd devices && zip -q ../devices.zip NUL.xml CON.xml ok.xml 'CONOUT$.xml' 'conin$.xml')
cli devices.zip
[ "$status" -eq 1 ] || fail "device members: exit status $status"
expect_line "quorlin2-cli: devices.zip!NUL.xml: NUL.csv is a device name on Windows" "device members"
expect_line "quorlin2-cli: devices.zip!CON.xml: CON.csv is a device name on Windows" "device members"
expect_line 'quorlin2-cli: devices.zip!CONOUT$.xml: CONOUT$.csv is a device name on Windows' "device members"
expect_line 'quorlin2-cli: devices.zip!conin$.xml: conin$.csv is a device name on Windows' "device members"
[ -s ok.csv ] || fail "device members: ok.csv not written"
grep -q '^1 file converted, 4 failed' err.txt || fail "device members: summary $(tail -1 err.txt)"

# Members whose names carry a drive, a leading separator or a ".." fail alone, and nothing
# is written outside the folder of the CSVs (here: C:'s current folder, its root).
mkdir -p slip/sheet
tile 1.5 >slip/C:evil.xml
tile 1.5 >slip/sheet/C:other.xml
tile 1.5 >slip/kept.xml
rm -f "$WINEPREFIX/drive_c/evil.csv" "$WINEPREFIX/drive_c/other.csv"
(cd slip && zip -q ../slip.zip C:evil.xml sheet/C:other.xml kept.xml)
cli slip.zip
[ "$status" -eq 1 ] || fail "drive members: exit status $status"
for member in C:evil.xml sheet/C:other.xml; do
    expect_line "quorlin2-cli: slip.zip!$member: the member's name holds a colon, which names a drive on Windows: it is not converted" \
        "drive members"
done
[ -s kept.csv ] || fail "drive members: kept.csv not written"
[ ! -e "$WINEPREFIX/drive_c/evil.csv" ] && [ ! -e "$WINEPREFIX/drive_c/other.csv" ] ||
    fail "drive members wrote outside the folder: $(ls "$WINEPREFIX/drive_c")"
grep -q '^1 file converted, 2 failed' err.txt || fail "drive members: summary $(tail -1 err.txt)"

# An input that reaches a device is refused at once, never opened and waited on: its CSV's
# name is a device's too.
tile 1.5 >aux.xml
cli aux.xml
[ "$status" -ne 124 ] || fail "aux.xml: the program hung"
[ "$status" -eq 1 ] || fail "aux.xml: exit status $status"
expect_line "quorlin2-cli: aux.xml: aux.csv is a device name on Windows" "aux.xml"

# Two members whose names differ only in case write one CSV: the warning, and both in order.
mkdir cased
tile 2.5 >cased/Tile.xml
tile 3.5 >cased/tile.xml
(cd cased && zip -q ../cased.zip Tile.xml tile.xml)
for jobs in 1 4; do
    rm -f Tile.csv tile.csv
    cli -j "$jobs" cased.zip
    [ "$status" -eq 0 ] || fail "case, -j $jobs: exit status $status: $(cat err.txt)"
    expect_line "quorlin2-cli: warning: cased.zip!Tile.xml and cased.zip!tile.xml both write Tile.csv; the later one is kept" \
        "case, -j $jobs"
    grep -q '^2 files converted, 0 failed' err.txt || fail "case, -j $jobs: summary $(tail -1 err.txt)"
    grep -q ',3\.50' Tile.csv || fail "case, -j $jobs: the CSV is not the later member's"
done

# Names that differ only in the case of letters beyond ASCII are one CSV too: the warning, and
# with eight jobs no collision between the two writers.
mkdir umlaut
tile 2.5 >umlaut/Ä.xml
tile 3.5 >umlaut/ä.xml
tile 2.5 >umlaut/Ａ.xml
tile 3.5 >umlaut/ａ.xml
(cd umlaut && zip -q ../umlaut.zip Ä.xml ä.xml Ａ.xml ａ.xml)
for round in 1 2 3; do
    cli -j 8 umlaut.zip
    [ "$status" -eq 0 ] || fail "non-ASCII case, round $round: exit status $status: $(cat err.txt)"
    expect_line "quorlin2-cli: warning: umlaut.zip!Ä.xml and umlaut.zip!ä.xml both write Ä.csv; the later one is kept" \
        "non-ASCII case, round $round"
    expect_line "quorlin2-cli: warning: umlaut.zip!Ａ.xml and umlaut.zip!ａ.xml both write Ａ.csv; the later one is kept" \
        "non-ASCII case, round $round"
    grep -q ',3\.50' Ä.csv || fail "non-ASCII case, round $round: the CSV is not the later member's"
done

# Extensions in any case: in a folder, and an archive given by its name.
mkdir -p ext
tile 4.5 >ext/T.Xml
(cd cased && zip -q ../ext/PackDLMap.Zip Tile.xml)
cli ext
[ "$status" -eq 0 ] || fail "extensions in a folder: exit status $status: $(cat err.txt)"
grep -q '^2 files converted, 0 failed' err.txt || fail "extensions in a folder: summary $(tail -1 err.txt)"
[ -s ext/T.csv ] && [ -s ext/Tile.csv ] || fail "extensions in a folder: CSVs missing"
rm -f ext/Tile.csv
cli 'ext\PackDLMap.Zip'
[ "$status" -eq 0 ] && [ -s ext/Tile.csv ] || fail "PackDLMap.Zip given by name is not read as an archive: $(cat err.txt)"

# The same bulk download saved twice, with four jobs: every member, every time.
mkdir -p bulk pack
for n in 1 2 3 4 5 6; do
    tile "$n.25" >"pack/FG-GML-5339-4$n-00-DEM5A-20161001.xml"
    (cd pack && zip -q "FG-GML-5339-4$n-DEM5A.zip" "FG-GML-5339-4$n-00-DEM5A-20161001.xml")
done
(cd pack && zip -q ../bulk/PackDLMap.zip FG-GML-5339-4?-DEM5A.zip)
cp bulk/PackDLMap.zip "bulk/PackDLMap (1).zip"
for round in 1 2 3; do
    cli -j 4 bulk
    [ "$status" -eq 0 ] || fail "bulk twice, round $round: exit status $status: $(cat err.txt)"
    grep -q '^12 files converted, 0 failed' err.txt || fail "bulk twice, round $round: summary $(tail -1 err.txt)"
    [ "$(grep -c 'warning: .* both write ' err.txt)" -eq 6 ] || fail "bulk twice, round $round: not six warnings"
done
[ "$(ls bulk | grep -c '\.csv$')" -eq 6 ] || fail "bulk twice: $(ls bulk)"
[ -z "$(ls -A bulk | grep '\.tmp$')" ] || fail "bulk twice: temporary files left: $(ls -A bulk)"

# --merge onto the null device is refused; --merge - gives the bytes of --merge FILE.
cli --merge NUL ok.csv aux.xml devices/ok.xml
[ "$status" -eq 1 ] || fail "--merge NUL: exit status $status"
expect_line "quorlin2-cli: NUL: cannot create NUL: not a regular file" "--merge NUL"
[ -z "$(ls -A | grep -i '^\.\?nul')" ] || fail "--merge NUL left a file: $(ls -A)"
# no NUL.csv is written into a merged CSV, so the device-named members' lines go in too
cli -j 4 --merge merged.csv cased/Tile.xml devices.zip cased/tile.xml
[ "$status" -eq 0 ] || fail "--merge FILE with device-named members: exit status $status: $(cat err.txt)"
cli -j 4 --merge - cased/Tile.xml devices.zip cased/tile.xml
[ -s merged.csv ] || fail "--merge FILE wrote nothing"
cmp -s merged.csv out.txt || fail "--merge - differs from --merge FILE"

[ "$failures" -eq 0 ] || exit 1
echo "device names, case, extensions, a bulk download twice and --merge targets as on Windows"
