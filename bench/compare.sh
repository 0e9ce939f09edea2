#!/usr/bin/env bash
# Shows that a new build of quorlin2-cli writes every CSV byte for byte as a reference build does.
#   bash bench/compare.sh REF_CLI NEW_CLI [WORKDIR]
# WORKDIR (default build-bench/compare) receives the generated inputs and one folder per case
# and CLI; a case that passes is removed, a case that fails is kept there to look at.
# Inputs: the benchmark's generated tiles ("gml:" and "jps:", 5 m, 10 m and 1 m, JGD2011 and
# the Tokyo datum, several scan orders and start points, a 3000 x 2000 tile), the sample, and
# the fixtures in $QUORLIN_FIXTURES (default /work/shared/fixtures, else ../shared/fixtures
# beside the repository) when that folder exists. Each case runs both CLIs on the same inputs,
# each in a folder of its own, and compares the exit status, the list of files left, every CSV
# (cmp) and standard output. One line per case, a summary, and a non-zero exit on any difference.
# The collision case (an archive's member t.xml and a file t.xml both write t.csv) demands of
# NEW_CLI the same t.csv with -j 1 and -j 4, equal to the reference's -j 1 result; when NEW_CLI
# is the reference build itself, a difference there is its known fault and shown as KNOWN.
# The benchmark program comes from $QUORLIN_BENCH, else build-bench (built when missing).
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 REF_CLI NEW_CLI [WORKDIR]" >&2
    exit 2
fi
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
ref_cli="$(realpath "$1")"
new_cli="$(realpath "$2")"
work="$(realpath -m "${3:-$repo/build-bench/compare}")"
for cli in "$ref_cli" "$new_cli"; do
    [ -x "$cli" ] || { echo "compare.sh: $cli is not an executable" >&2; exit 2; }
done
same_binary=false
cmp -s "$ref_cli" "$new_cli" && same_binary=true
ensure_bench_build
ini="$repo/quorlin.ini"
started="$(now)"

# ---- inputs ----
claim_workdir "$work"
inputs="$work/inputs"
tiles="$inputs/tiles"
mkdir -p "$tiles" "$inputs/packs"
write_tiles "$tiles"
cp "$repo/sample/sample-dem5a.xml" "$tiles/"
fixtures="${QUORLIN_FIXTURES:-/work/shared/fixtures}"
[ -d "$fixtures" ] || fixtures="$repo/../shared/fixtures"
fixture_names=()
if [ -d "$fixtures" ] && compgen -G "$fixtures/*.xml" >/dev/null; then
    for f in "$fixtures"/*.xml; do
        name="fixture-$(basename "$f")"
        cmp -s "$f" "$repo/sample/sample-dem5a.xml" && continue  # the sample once is enough
        cp "$f" "$tiles/$name"
        fixture_names+=("$name")
    done
    echo "fixtures: ${#fixture_names[@]} from $fixtures"
else
    echo "note: no fixtures folder (${QUORLIN_FIXTURES:-/work/shared/fixtures}): cases run without them"
fi
# every tile but the large one, and a folder of them with a subfolder
small=()
for f in "$tiles"/*.xml; do
    [ "$(basename "$f")" = gml-large.xml ] || small+=("$f")
done
folder="$inputs/dem"
mkdir -p "$folder/sub/deeper"
for f in "${small[@]}"; do ln "$f" "$folder/"; done
mv "$folder/jps-"*.xml "$folder/sub/"
mv "$folder/gml-5m-start.xml" "$folder/sub/deeper/"
packs="$inputs/packs"
# an archive as the download service packs one: the members deflated, some in a folder
entries=()
for f in "${small[@]}"; do
    case "$(basename "$f")" in
        jps-*|gml-1m-*) entries+=("sheet/$(basename "$f")=$f") ;;
        *) entries+=("$f") ;;
    esac
done
mkzip "$packs/bundle.zip" "${entries[@]}"
mkzip --store "$packs/stored.zip" "$tiles/gml-10m.xml" "$tiles/jps-5m-tokyo.xml" "$tiles/sample-dem5a.xml"
# the bulk download: a ZIP of one ZIP per sheet
sheets=()
for f in "${small[@]}"; do
    b="$(basename "$f" .xml)"
    mkzip "$packs/$b.zip" "$f"
    sheets+=("$packs/$b.zip")
done
mkzip --store "$packs/bulk.zip" "${sheets[@]}"
rm -f "${sheets[@]}"
# three levels deep, with a member beside the inner archive at each level
mkzip "$packs/level3.zip" "$tiles/gml-10m.xml" "$tiles/jps-10m-jgd.xml"
mkzip "$packs/level2.zip" "$packs/level3.zip" "$tiles/gml-5m-tokyo-xy.xml"
mkzip "$packs/deep.zip" "$packs/level2.zip" "in/$(basename "$tiles/gml-1m-tokyo.xml")=$tiles/gml-1m-tokyo.xml"
rm -f "$packs/level3.zip" "$packs/level2.zip"
mkzip --level=1 "$packs/large.zip" "$tiles/gml-large.xml"
# what fails: not a DEM file, a damaged archive (cut short) and an archive with a bad member
echo "not a DEM file" >"$inputs/broken.xml"
head -c 200000 "$packs/bundle.zip" >"$inputs/damaged.zip"
mkzip "$inputs/badmember.zip" "$inputs/broken.xml" "$tiles/jps-5m-tokyo.xml"
# two inputs that write one CSV: t.zip's member t.xml and the file t.xml, with other contents
mkdir -p "$inputs/collide/m"
ln "$tiles/jps-5m-tokyo.xml" "$inputs/collide/m/t.xml"
mkzip "$inputs/collide/t.zip" "$inputs/collide/m/t.xml"
rm -r "$inputs/collide/m"
ln "$tiles/gml-5m-start.xml" "$inputs/collide/t.xml"
echo "inputs ready in $(elapsed "$started") s: $(du -sh "$inputs" | cut -f1) in $inputs"

# ---- cases ----
cases="$work/cases"
mkdir -p "$cases"
total=0
passed=0
failed=0
known=0
failures=()

# run_side DIR CLI STDIN LINK... -- ARG...: links the inputs into DIR, runs CLI there with the
# arguments (STDIN as standard input, /dev/null when "-"), standard output into DIR.out and
# standard error into DIR.err; prints the exit status.
run_side() {
    local dir="$1" cli="$2" stdin="$3"
    shift 3
    mkdir -p "$dir"
    while [ "$1" != -- ]; do
        cp -al "$1" "$dir/"
        shift
    done
    shift
    [ "$stdin" = - ] && stdin=/dev/null
    local rc=0
    (cd "$dir" && exec "$cli" "$@" <"$stdin" >"$dir.out" 2>"$dir.err") || rc=$?
    echo "$rc"
}

# differences DIR_A DIR_B: prints what differs between two runs' folders (files left, CSVs,
# standard output); nothing when they are the same.
differences() {
    local a="$1" b="$2"
    if ! diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) >/dev/null; then
        echo "different files left: $(diff <(cd "$a" && find . -type f | sort) <(cd "$b" && find . -type f | sort) | grep '^[<>]' | head -4 | tr '\n' ' ')"
        return
    fi
    local f
    while IFS= read -r f; do
        cmp -s "$a/$f" "$b/$f" || echo "$f differs: $(cmp "$a/$f" "$b/$f" 2>&1 | head -1)"
    done < <(cd "$a" && find . -type f -name '*.csv' | sort)
    cmp -s "$a.out" "$b.out" || echo "standard output differs: $(cmp "$a.out" "$b.out" 2>&1 | head -1)"
}

# check NAME EXPECTED_EXIT STDIN LINK... -- ARG...: one case, run with both CLIs.
check() {
    local name="$1" expect="$2" stdin="$3"
    shift 3
    local dir="$cases/${name//\//_}"
    local t0 ref_rc new_rc ref_s new_s verdict detail
    total=$((total + 1))
    t0="$(now)"
    ref_rc="$(run_side "$dir/ref" "$ref_cli" "$stdin" "$@")"
    ref_s="$(elapsed "$t0")"
    t0="$(now)"
    new_rc="$(run_side "$dir/new" "$new_cli" "$stdin" "$@")"
    new_s="$(elapsed "$t0")"
    local csvs bytes
    csvs="$(cd "$dir/ref" && find . -type f -name '*.csv' | wc -l)"
    bytes="$( (cd "$dir/ref" && find . -type f -name '*.csv' -printf '%s\n'; stat -c %s "$dir/ref.out") | awk '{ s += $1 } END { printf "%.1f", s / 1e6 }')"
    detail="$(differences "$dir/ref" "$dir/new")"
    if [ "$ref_rc" != "$new_rc" ]; then
        detail="exit status: ref $ref_rc, new $new_rc; $detail"
    elif [ "$ref_rc" != "$expect" ]; then
        detail="the reference exited with $ref_rc, not $expect: the case itself is broken; $detail"
    elif [ "$csvs" -eq 0 ] && [ ! -s "$dir/ref.out" ]; then
        detail="the reference wrote no CSV: the case itself is broken"
    fi
    if [ -z "$detail" ]; then
        verdict=PASS
        passed=$((passed + 1))
        rm -rf "$dir"
    else
        verdict=FAIL
        failed=$((failed + 1))
        failures+=("$name")
    fi
    printf '%-4s %-44s exit %s, %3d CSV, %7s MB with stdout  (ref %s s, new %s s)\n' \
        "$verdict" "$name" "$ref_rc" "$csvs" "$bytes" "$ref_s" "$new_s"
    [ -z "$detail" ] || printf '       %s\n' "$detail" | head -6
}

zone_opts() { # ZONE SKIP JOBS: the options, in the array zo
    zo=(--ini "$ini" --zone "$1" --skip "$2" -j "$3")
}

# single files: each tile once, the zones, skips and jobs taken in turn
zones=(BL 1 9 19)
i=0
for f in "${small[@]}"; do
    z="${zones[$((i % 4))]}"
    s=$(( (i / 2) % 2 * 2 ))
    j=$(( i % 3 == 0 ? 1 : 4 ))
    b="$(basename "$f")"
    zone_opts "$z" "$s" "$j"
    check "file/${b%.xml} z$z s$s j$j" 0 - "$f" -- "${zo[@]}" "$b"
    i=$((i + 1))
done
for zsj in "BL 0 4" "9 0 1" "19 2 4"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "file/gml-large z$z s$s j$j" 0 - "$tiles/gml-large.xml" -- "${zo[@]}" gml-large.xml
done
# several files at once, in the order given
zone_opts 9 0 4
names=()
for f in "${small[@]}"; do names+=("$(basename "$f")"); done
check "files/all-small z9 s0 j4" 0 - "${small[@]}" -- "${zo[@]}" "${names[@]}"

# a folder
for zsj in "BL 0 1" "BL 0 4" "1 2 4" "9 0 1" "9 0 4" "19 0 4" "19 2 1"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "folder z$z s$s j$j" 0 - "$folder" -- "${zo[@]}" dem
done
zone_opts 9 0 4
check "folder+large z9 s0 j4" 0 - "$folder" "$tiles/gml-large.xml" -- "${zo[@]}" dem gml-large.xml

# ZIP archives
for zsj in "BL 0 1" "BL 0 4" "1 0 4" "9 0 4" "19 2 1"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "zip z$z s$s j$j" 0 - "$packs/bundle.zip" -- "${zo[@]}" bundle.zip
done
zone_opts 9 0 4
check "zip-stored z9 s0 j4" 0 - "$packs/stored.zip" -- "${zo[@]}" stored.zip
zone_opts 9 0 4
check "zip-large z9 s0 j4" 0 - "$packs/large.zip" -- "${zo[@]}" large.zip
zone_opts BL 0 1
check "zip-large zBL s0 j1" 0 - "$packs/large.zip" -- "${zo[@]}" large.zip

# nested archives: the bulk download, and three levels deep
for zsj in "BL 0 4" "9 0 1" "19 2 4" "1 0 4"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "nested-bulk z$z s$s j$j" 0 - "$packs/bulk.zip" -- "${zo[@]}" bulk.zip
done
for zsj in "BL 0 1" "9 0 4" "19 0 4"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "nested-deep z$z s$s j$j" 0 - "$packs/deep.zip" -- "${zo[@]}" deep.zip
done

# standard input, the CSV on standard output
for tzsj in "gml-10m BL 0 4" "jps-10m-jgd 9 0 4" "sample-dem5a 19 2 1" "gml-5m-start 1 0 1" \
            "jps-5m-tokyo BL 2 4" "gml-1m-tokyo 9 0 1" "gml-large 9 0 4" "gml-large BL 0 1"; do
    read -r t z s j <<<"$tzsj"
    zone_opts "$z" "$s" "$j"
    check "stdin/$t z$z s$s j$j" 0 "$tiles/$t.xml" -- "${zo[@]}" -
done
# standard input beside a file
zone_opts 9 0 4
check "stdin+file z9 s0 j4" 0 "$tiles/jps-5m-tokyo.xml" "$tiles/gml-5m-start.xml" -- "${zo[@]}" - gml-5m-start.xml

# --merge: a folder; files, archives and a folder mixed
for zsj in "BL 0 4" "19 2 1"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "merge/folder z$z s$s j$j" 0 - "$folder" -- "${zo[@]}" --merge merged.csv dem
done
for zsj in "9 0 1" "9 0 4" "1 0 4"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "merge/mixed z$z s$s j$j" 0 - "$tiles/gml-10m.xml" "$packs/bundle.zip" "$packs/bulk.zip" "$folder" \
        "$tiles/jps-10m-jgd.xml" -- "${zo[@]}" --merge merged.csv gml-10m.xml bundle.zip bulk.zip dem jps-10m-jgd.xml
done
zone_opts 9 0 4
check "merge/large+10m z9 s0 j4" 0 - "$tiles/gml-large.xml" "$tiles/gml-10m.xml" -- "${zo[@]}" \
    --merge merged.csv gml-large.xml gml-10m.xml

# --output-dir
for zsj in "BL 0 4" "9 0 1" "1 2 4" "19 0 4"; do
    read -r z s j <<<"$zsj"
    zone_opts "$z" "$s" "$j"
    check "output-dir z$z s$s j$j" 0 - "$tiles/gml-10m.xml" "$packs/bundle.zip" "$packs/deep.zip" "$folder" -- \
        "${zo[@]}" --output-dir out/csv gml-10m.xml bundle.zip deep.zip dem
done

# failures among good inputs: the same CSVs for the others, the same exit status
for j in 1 4; do
    zone_opts 9 0 "$j"
    check "failures z9 s0 j$j" 1 - "$inputs/broken.xml" "$inputs/damaged.zip" "$inputs/badmember.zip" \
        "$tiles/gml-10m.xml" -- "${zo[@]}" broken.xml damaged.zip badmember.zip gml-10m.xml missing.xml
done

# ---- the collision: t.zip!t.xml and t.xml both write t.csv ----
# the reference's -j 1 result is what is expected; NEW must give it with -j 1 and, every time,
# with -j 4; the reference's own -j 4 runs are shown for information
collide() { # DIR CLI JOBS ORDER...
    local dir="$1" cli="$2" jobs="$3"
    shift 3
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -al "$inputs/collide/." "$dir/"
    (cd "$dir" && "$cli" --ini "$ini" -j "$jobs" "$@" >/dev/null 2>&1) || echo "exit status $? in $dir"
}
for order in "t.zip t.xml" "t.xml t.zip"; do
    total=$((total + 1))
    name="collision ${order// /,}"
    dir="$cases/collision-${order// /_}"
    # shellcheck disable=SC2086
    collide "$dir/expected" "$ref_cli" 1 $order
    expected="$dir/expected/t.csv"
    ref_j4_differs=0
    for _ in 1 2 3 4 5; do
        # shellcheck disable=SC2086
        collide "$dir/ref-j4" "$ref_cli" 4 $order
        cmp -s "$expected" "$dir/ref-j4/t.csv" || ref_j4_differs=$((ref_j4_differs + 1))
    done
    bad=()
    # shellcheck disable=SC2086
    collide "$dir/new-j1" "$new_cli" 1 $order
    cmp -s "$expected" "$dir/new-j1/t.csv" || bad+=("-j 1")
    new_j4_differs=0
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        # shellcheck disable=SC2086
        collide "$dir/new-j4" "$new_cli" 4 $order
        cmp -s "$expected" "$dir/new-j4/t.csv" || new_j4_differs=$((new_j4_differs + 1))
    done
    [ "$new_j4_differs" -eq 0 ] || bad+=("-j 4 in $new_j4_differs of 10 runs")
    if [ ${#bad[@]} -eq 0 ]; then
        verdict=PASS
        passed=$((passed + 1))
    elif $same_binary; then
        verdict=KNOWN
        known=$((known + 1))
    else
        verdict=FAIL
        failed=$((failed + 1))
        failures+=("$name")
    fi
    differing=none
    [ ${#bad[@]} -eq 0 ] || differing="$(IFS=,; echo "${bad[*]}")"
    printf '%-5s %-43s new differs from ref -j 1 with: %s; ref -j 4 differed in %d of 5 runs\n' "$verdict" "$name" \
        "$differing" "$ref_j4_differs"
    [ "$verdict" = FAIL ] || rm -rf "$dir"
done

echo
echo "summary: $total cases, $passed passed, $failed failed$( [ "$known" -eq 0 ] || echo ", $known KNOWN (the reference's own fault: NEW is the reference build)"), $(elapsed "$started") s"
echo "  ref: $ref_cli"
echo "  new: $new_cli"
if [ "$failed" -ne 0 ]; then
    printf '  failed: %s\n' "${failures[@]}"
    echo "  kept for inspection under $cases"
    exit 1
fi
rm -rf "$work"
