#!/usr/bin/env bash
# Windows paths as Windows users have them, through quorlin2-cli.exe under wine: wildcards the
# shell leaves to the program, folders and tiles past MAX_PATH (also as \\?\ paths), 8.3 short
# names, drive-relative paths and an output folder whose name Windows would trim. Every CSV is
# compared byte for byte with the Linux build's CSV of the same tile.
#   paths_cli.sh WORKDIR
# Environment: QUORLIN_HOST_CLI, QUORLIN_WINDOWS_CLI, QUORLIN_WINE_SH (tests/windows/wine.sh
# with its session variables), QUORLIN_SAMPLE.
set -euo pipefail

work="$1"
if [ ! -x "$QUORLIN_HOST_CLI" ]; then
    echo "the Linux build's quorlin2-cli is not at $QUORLIN_HOST_CLI (build it first, or set QUORLIN_HOST_CLI)"
    exit 77
fi
rm -rf "$work"
mkdir -p "$work/host"
work="$(cd "$work" && pwd)"
cp "$QUORLIN_SAMPLE" "$work/host/tile.xml"
"$QUORLIN_HOST_CLI" "$work/host/tile.xml" >/dev/null 2>&1
expected="$work/host/tile.csv"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# win FOLDER [cmd] ARGS...: runs the Windows program (or cmd.exe) in FOLDER; its status in
# $status, its messages in $messages
win() {
    local folder="$1"
    shift
    set +e
    local program="$QUORLIN_WINDOWS_CLI"
    if [ "$1" = cmd ]; then program=cmd; shift; fi
    (cd "$folder" && "$QUORLIN_WINE_SH" run "$program" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt")
    status=$?
    set -e
    messages="$(tr -d '\r' <"$work/stderr.txt")"
}

# same_csv CSV WHAT: the CSV is there and holds the Linux build's bytes
same_csv() {
    if [ ! -f "$1" ]; then
        fail "$2: $(basename "$1") not written (status $status): $messages"
    elif ! cmp -s "$expected" "$1"; then
        fail "$2: $(basename "$1") differs from the Linux build's"
    fi
}

# the Windows spelling of a Linux path under wine's drive Z:
windows_path() { local p="Z:$1"; echo "${p//\//\\}"; }

# cmd.exe and PowerShell hand "*.xml" to the program as it is
mkdir -p "$work/stars/データ"
for name in a b; do cp "$QUORLIN_SAMPLE" "$work/stars/$name.xml"; done
cp "$QUORLIN_SAMPLE" "$work/stars/データ/標高.xml"
echo "not a tile" >"$work/stars/c.txt"
# names whose 8.3 short names end in .XML: a pattern matches the long names alone
for name in a.xml_old c.xmlx 'd.xml~'; do echo "not a tile" >"$work/stars/$name"; done
win "$work/stars" '*.xml'
[ "$status" -eq 0 ] || fail "*.xml: status $status: $messages"
same_csv "$work/stars/a.csv" "*.xml"
same_csv "$work/stars/b.csv" "*.xml"
[ ! -e "$work/stars/c.csv" ] || fail "*.xml converted c.txt or c.xmlx"
[ ! -e "$work/stars/d.csv" ] || fail "*.xml converted d.xml~"
[[ "$messages" == *"2 files converted, 0 failed"* ]] || fail "*.xml matched more than the long names: $messages"
win "$work/stars" '?.XML'
[[ "$status" -eq 0 && "$messages" == *"2 files converted, 0 failed"* ]] || fail "?.XML: status $status: $messages"
win "$work/stars" 'データ\?高.xml'
same_csv "$work/stars/データ/標高.csv" "a pattern in a folder"
win "$work/stars" '*.none'
[ "$status" -eq 1 ] || fail "a pattern that matches nothing: status $status"
[[ "$messages" == *"*.none: no file matches"* ]] || fail "a pattern that matches nothing: $messages"
# a pattern stands in the last name only: one in a folder's name says so, not "Invalid name"
win "$work/stars" 'デー*\標高.xml'
[ "$status" -eq 1 ] || fail "a pattern in a folder's name: status $status"
[[ "$messages" == *"デー*\標高.xml: '*' and '?' match only in the last name of a path"* ]] ||
    fail "a pattern in a folder's name: $messages"

# a tile in a folder whose full path is past MAX_PATH: from a folder above it, from its own
# folder and by its own path, the last two also as \\?\ paths; and one whose path is just
# short enough to open while its temporary CSV's name (21 characters longer) is not
deep="deep"
for level in $(seq 1 10); do deep="$deep/folder $level 標高データの長いフォルダー名"; done
mkdir -p "$work/long/$deep"
cp "$QUORLIN_SAMPLE" "$work/long/$deep/tile.xml"
win "$work/long" deep
[ "$status" -eq 0 ] || fail "a folder past MAX_PATH: status $status: $messages"
same_csv "$work/long/$deep/tile.csv" "a folder past MAX_PATH"
rm -f "$work/long/$deep/tile.csv"
for folder in "${deep//\//\\}" "\\\\?\\$(windows_path "$work/long/$deep")"; do
    win "$work/long" "$folder"
    [ "$status" -eq 0 ] || fail "the folder $folder: status $status: $messages"
    same_csv "$work/long/$deep/tile.csv" "the folder past MAX_PATH given itself"
    rm -f "$work/long/$deep/tile.csv"
done
win "$work/long" "${deep//\//\\}\\tile.xml"
same_csv "$work/long/$deep/tile.csv" "a tile past MAX_PATH"
rm -f "$work/long/$deep/tile.csv"
win "$work/long" "\\\\?\\$(windows_path "$work/long/$deep/tile.xml")"
same_csv "$work/long/$deep/tile.csv" "a \\\\?\\ tile past MAX_PATH"
# what is missing there is told by the path as it was given
win "$work/long" "${deep//\//\\}\\none.xml"
[ "$status" -eq 1 ] || fail "a missing tile past MAX_PATH: status $status"
[[ "$messages" == *"${deep##*/}\\none.xml: cannot open"* && "$messages" != *'\\?\'* ]] ||
    fail "a missing tile past MAX_PATH: $messages"
win "$work/long" --output-dir "${deep//\//\\}\\out" deep
same_csv "$work/long/$deep/out/tile.csv" "an output folder past MAX_PATH"

# what stands in the way is told in the same words past MAX_PATH as in a short path: a folder
# where the CSV goes, and a file where the output folder goes
mkdir -p "$work/way/short/tile.csv" "$work/long/$deep/way/tile.csv"
cp "$QUORLIN_SAMPLE" "$work/way/short/tile.xml"
cp "$QUORLIN_SAMPLE" "$work/long/$deep/way/tile.xml"
echo x >"$work/way/short/file"
echo x >"$work/long/$deep/way/file"
for at in "$work/way/short" "$work/long/$deep/way"; do
    win "$work" "$(windows_path "$at/tile.xml")"
    [ "$status" -eq 1 ] && [[ "$messages" == *"tile.csv: it is a folder"* ]] ||
        fail "a folder in the CSV's place, ${#at} characters: status $status: $messages"
    win "$work" --output-dir "$(windows_path "$at/file")" "$(windows_path "$at/tile.xml")"
    [ "$status" -eq 1 ] && [[ "$messages" == *"file: cannot make the output folder: it is a file, not a folder"* ]] ||
        fail "a file in the output folder's place, ${#at} characters: status $status: $messages"
done

# one tile by three spellings on four jobs: one CSV, the warning names all three, and the
# conversions run one after another, leaving no temporary file behind
mkdir -p "$work/twice/sub"
cp "$QUORLIN_SAMPLE" "$work/twice/tile.xml"
extended="\\\\?\\$(windows_path "$work/twice/tile.xml")"
win "$work/twice" -j 4 tile.xml 'sub\..\TILE.XML' "$extended"
[ "$status" -eq 0 ] || fail "three spellings of one tile: status $status: $messages"
[[ "$messages" == *"warning: tile.xml, sub\..\TILE.XML and $extended all write tile.csv; the last one is kept"* ]] ||
    fail "three spellings of one tile: $messages"
same_csv "$work/twice/tile.csv" "three spellings of one tile"
[ "$(ls -A "$work/twice" | tr '\n' ' ')" = "sub tile.csv tile.xml " ] ||
    fail "three spellings of one tile left: $(ls -A "$work/twice")"

near="$work/near/"
tile_name=tile.xml
pad=$((250 - ${#near} - 2 - ${#tile_name}))
near="$near$(printf 'n%.0s' $(seq 1 "$pad"))"
mkdir -p "$near"
cp "$QUORLIN_SAMPLE" "$near/tile.xml"
win "$work/near" "$(windows_path "$near/tile.xml")"
same_csv "$near/tile.csv" "a tile path of 250 characters"

# a folder name Windows trims: refused before anything is made
mkdir -p "$work/trim"
cp "$QUORLIN_SAMPLE" "$work/trim/tile.xml"
for dir in "out " "out." "sub\\out  " "out \\sub" "out.\\sub\\"; do
    win "$work/trim" --output-dir "$dir" tile.xml
    [ "$status" -eq 2 ] || fail "--output-dir '$dir': status $status: $messages"
    [[ "$messages" == *"ends in a space or a dot"* ]] || fail "--output-dir '$dir': $messages"
done
[ "$(ls "$work/trim")" = tile.xml ] || fail "--output-dir with a trimmed name made: $(ls "$work/trim")"

# "Q:" alone is the current folder of drive Q:, as a folder to convert and as the output
# folder, never the drive's root: Q: is a drive of this test, mapped to a folder of its own
qroot="$work/qdrive"
mkdir -p "$qroot/cur/out" "$qroot/other"
cp "$QUORLIN_SAMPLE" "$qroot/cur/tile.xml"
cp "$QUORLIN_SAMPLE" "$qroot/other/root.xml"
rm -f "$WINEPREFIX/dosdevices/q:"
ln -s "$qroot" "$WINEPREFIX/dosdevices/q:"
win "$work" cmd /c "cd /d Q:\\cur && cd /d C:\\ && $(windows_path "$QUORLIN_WINDOWS_CLI") Q:"
[ "$status" -eq 0 ] || fail "Q: alone: status $status: $messages"
same_csv "$qroot/cur/tile.csv" "Q: alone"
[ ! -e "$qroot/other/root.csv" ] || fail "Q: alone walked the drive's root"
rm -f "$qroot/cur/tile.csv"
win "$work" cmd /c "cd /d Q:\\cur\\out && cd /d C:\\ && $(windows_path "$QUORLIN_WINDOWS_CLI") --output-dir Q: Q:..\\tile.xml"
[ "$status" -eq 0 ] || fail "--output-dir Q:: status $status: $messages"
same_csv "$qroot/cur/out/tile.csv" "--output-dir Q:"
[ ! -e "$qroot/tile.csv" ] || fail "--output-dir Q: wrote into the drive's root"
rm -f "$WINEPREFIX/dosdevices/q:"

# a folder whose name ends in a dot beside one without it: each tile once, into its own folder
mkdir -p "$work/dots/p/a" "$work/dots/p/a." "$work/dots/p/q."
cp "$QUORLIN_SAMPLE" "$work/dots/p/a/x.xml"
cp "$QUORLIN_SAMPLE" "$work/dots/p/a./y.xml"
cp "$QUORLIN_SAMPLE" "$work/dots/p/q./z.xml"
win "$work/dots" p
[ "$status" -eq 0 ] || fail "folders ending in a dot: status $status: $messages"
[[ "$messages" != *"both write"* && "$messages" == *"3 files converted, 0 failed"* ]] ||
    fail "folders ending in a dot: $messages"
same_csv "$work/dots/p/a/x.csv" "a folder beside one ending in a dot"
same_csv "$work/dots/p/a./y.csv" "a folder ending in a dot"
[ ! -e "$work/dots/p/a/y.csv" ] || fail "a folder ending in a dot was read as its sibling"
rm -f "$work/dots/p/q./z.csv"
win "$work/dots" 'p\q.'
[ "$status" -eq 0 ] || fail "p\\q. given itself: status $status: $messages"
same_csv "$work/dots/p/q./z.csv" "a folder ending in a dot given itself"

# the CSV of a tile given by its 8.3 name has the long name, and a drive-relative tile's
# temporary CSV lies in its own folder
mkdir -p "$work/short"
long_name=FG-GML-5238-74-00-DEM5A-20161001.xml
cp "$QUORLIN_SAMPLE" "$work/short/$long_name"
short_name="$(cd "$work/short" && "$QUORLIN_WINE_SH" run cmd /c dir /x "$long_name" 2>/dev/null |
    tr -d '\r' | awk -v name="$long_name" '$NF == name && NF >= 5 { print $(NF - 1) }')"
if [ -n "$short_name" ] && [ "$short_name" != "$long_name" ]; then
    win "$work/short" "$short_name"
    same_csv "$work/short/${long_name%%.*}.csv" "the short name $short_name"
    [ ! -e "$work/short/${short_name%%.*}.csv" ] || fail "the short name $short_name named its CSV"
else
    echo "no 8.3 name for $long_name: its case is left out"
fi
mkdir -p "$work/drive"
cp "$QUORLIN_SAMPLE" "$work/drive/tile.xml"
# from a current folder on drive C:, so that a temporary name made before "Z:tile.csv" would
# land on another drive than the CSV
win "$work/drive" cmd /c "cd /d C:\\ && $(windows_path "$QUORLIN_WINDOWS_CLI") Z:tile.xml"
[ "$status" -eq 0 ] || fail "Z:tile.xml: status $status: $messages"
same_csv "$work/drive/tile.csv" "Z:tile.xml"
[ "$(ls -A "$work/drive" | tr '\n' ' ')" = "tile.csv tile.xml " ] || fail "Z:tile.xml left: $(ls -A "$work/drive")"

[ "$failures" -eq 0 ] || exit 1
echo "wildcards, long, short, drive-relative and trimmed paths as Windows users give them"
