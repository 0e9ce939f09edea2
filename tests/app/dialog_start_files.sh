#!/usr/bin/env bash
# The dialog started with files on its command line (`quorlin2 t.xml`, as a file manager's "Open
# with" starts it) converts them with the output choices the user saved: the real program, its
# real batch and, for a raster, the raster module loaded beside it.
#   dialog_start_files.sh BIN_DIR SAMPLE_TILE
# For each saved format: the file appears in the saved folder, nothing is written beside the
# input, and the bytes are those quorlin2-cli writes with the same choices. Exits 77 (skipped)
# when the build has no raster module.
set -euo pipefail

bin="$1"
tile="$2"
if [ ! -f "$bin/modules/quorlin2-raster.so" ]; then
    echo "no raster module in $bin: skipped" >&2
    exit 77
fi
work="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# check FORMAT CLI_FORMAT OUTPUT_NAME
check() {
    local format="$1" name="$2"
    rm -rf "$work/in" "$work/out" "$work/ref" "$work/config"
    mkdir -p "$work/in" "$work/config/quorlin2"
    cp "$tile" "$work/in/t.xml"
    printf '[output]\nformat=%s\nfolder=%s\nmerge=\nfill=\n' "$format" "$work/out" >"$work/config/quorlin2/quorlin2.conf"
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen "$bin/quorlin2" "$work/in/t.xml" \
        >"$work/dialog.log" 2>&1 &
    pid=$!
    # the dialog stays open after its batch: wait for the file, then close it
    for _ in $(seq 1 600); do
        [ -f "$work/out/$name" ] && break
        kill -0 "$pid" 2>/dev/null || fail "$format: the dialog ended early: $(cat "$work/dialog.log")"
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    [ -f "$work/out/$name" ] || fail "$format: no $name in the saved folder"
    [ "$(ls -A "$work/out")" = "$name" ] || fail "$format: the folder holds $(ls -A "$work/out")"
    [ "$(ls -A "$work/in")" = "t.xml" ] || fail "$format: written beside the input: $(ls -A "$work/in")"
    "$bin/quorlin2-cli" --format "$format" --output-dir "$work/ref" "$work/in/t.xml" >/dev/null 2>&1 ||
        fail "$format: quorlin2-cli failed"
    cmp "$work/ref/$name" "$work/out/$name" || fail "$format: not the bytes quorlin2-cli writes"
    # the saved choices are read, never rewritten by a batch
    grep -qx "format=$format" "$work/config/quorlin2/quorlin2.conf" || fail "$format: the saved choices changed"
    echo "ok: $format into the saved folder"
}

check geotiff t.tif
check csv t.csv
