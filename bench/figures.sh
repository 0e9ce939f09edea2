#!/usr/bin/env bash
# The command line's figures for memory, robustness and the use of the cores, each with its
# target and PASS or FAIL (bench/run.sh runs it after quorlin2-bench; bench/archives.sh has the
# figures of archives against their tiles unpacked):
#   bash bench/figures.sh [CLI] [WORKDIR]
# CLI: the quorlin2-cli to measure (default build-bench/bin/quorlin2-cli); WORKDIR (default
# build-bench/figures) receives the generated inputs (about 1.5 GB while it runs; removed at
# the end). Peak resident memory and times come from /usr/bin/time (Debian's "time"); every
# figure on every core runs with -j $(nproc). Exits 0 whatever the verdicts: the figures are
# measurements, not a test.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
cli="$(realpath "${1:-$repo/build-bench/bin/quorlin2-cli}")"
work="$(realpath -m "${2:-$repo/build-bench/figures}")"
[ -x "$cli" ] || { echo "figures.sh: $cli is not an executable" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "figures.sh: /usr/bin/time is missing (scripts/install-deps.sh bench installs it)" >&2; exit 2; }
ensure_bench_build
cores="$(nproc)"
started="$(now)"

claim_workdir "$work"
mkdir -p "$work/tiles" "$work/run"
tiles="$work/tiles"
write_tiles "$tiles" gml-large gml-10m gml-tiny gml-huge jps-5m-tokyo gml-5m-start
large="$tiles/gml-large.xml"
echo "figures of $cli on $cores cores ($(date -u +%Y-%m-%dT%H:%MZ)); inputs in $work"
echo "  large tile: 3000 x 2000 cells, $(awk -v b="$(stat -c %s "$large")" 'BEGIN { printf "%.1f MiB", b / 1048576 }')"

passes=0
fails=0

echo
echo "peak resident memory (Maximum resident set size of /usr/bin/time)"
# 1. --merge of one large tile and 24 10 m tiles, every core
mkdir -p "$work/merge"
ln "$large" "$work/merge/00-large.xml"
merge_inputs=("$work/merge/00-large.xml")
for i in $(seq -w 1 24); do
    ln "$tiles/gml-10m.xml" "$work/merge/10m-$i.xml"
    merge_inputs+=("$work/merge/10m-$i.xml")
done
measure "$work/run/merge" -- -j "$cores" --merge merged.csv "${merge_inputs[@]}"
figure "$(verdict le "$m_rss_mib" 32)" "--merge of a 3000x2000 tile and 24 1125x750 tiles, -j $cores: $m_rss_mib MiB (target <= 32 MiB); $m_wall s$(status_note "$work/run/merge")"
rm -rf "$work/run/merge" "$work/merge"

# 2. a large tile on standard input
measure "$work/run/stdin" "$large" -- -j "$cores" -
figure "$(verdict le "$m_rss_mib" 16)" "a 3000x2000 tile on standard input, -j $cores: $m_rss_mib MiB (target <= 16 MiB); $m_wall s$(status_note "$work/run/stdin")"

# 3. three archives, each holding an archive holding an archive with a 100 MiB member
mkdir -p "$work/nest"
for n in 1 2 3; do
    (
        d="$work/nest/$n"
        mkdir -p "$d"
        ln "$large" "$d/large-$n.xml"
        mkzip --level=1 "$d/sheet-$n.zip" "$d/large-$n.xml"
        mkzip --level=1 "$d/mesh-$n.zip" "$d/sheet-$n.zip"
        mkzip --level=1 "$work/nest/bulk-$n.zip" "$d/mesh-$n.zip"
        rm -r "$d"
    ) &
done
wait
measure "$work/run/nest" -- -j "$cores" "$work/nest/bulk-1.zip" "$work/nest/bulk-2.zip" "$work/nest/bulk-3.zip"
figure "$(verdict le "$m_rss_mib" 160)" "three archives in archives in archives with a 100 MiB member each, -j $cores: $m_rss_mib MiB (target <= 160 MiB); $m_wall s$(status_note "$work/run/nest")"
rm -rf "$work/run/nest" "$work/nest"

echo
echo "under ulimit -v 250000, then a normal tile: does it convert, and is the summary printed"
# the tile's CSV as it should be
mkdir -p "$work/expected"
ln "$tiles/gml-10m.xml" "$work/expected/after.xml"
(cd "$work/expected" && "$cli" -j 1 after.xml 2>/dev/null)
# limited DIR STDIN INPUT...: the CLI with the limit, then the tile after.xml, with -j 1 (so
# that the tile really comes after) and on every core; sets l_ok and l_text
limited() {
    local dir="$1" stdin="$2" j rc converted summary
    shift 2
    l_ok=true
    l_text=""
    for j in 1 "$cores"; do
        rm -rf "$dir"
        mkdir -p "$dir"
        ln "$tiles/gml-10m.xml" "$dir/after.xml"
        rc=0
        # the braces keep the shell's own "Aborted" line for a crashed run off the terminal
        { (cd "$dir" && ulimit -v 250000 && exec "$cli" -j "$j" "$@" after.xml <"$stdin" >/dev/null 2>"$dir.err") || rc=$?; } 2>/dev/null
        converted=no
        summary=no
        cmp -s "$work/expected/after.csv" "$dir/after.csv" && converted=yes
        grep -Eq '^[0-9]+ files? converted' "$dir.err" && summary=yes
        [ "$converted" = yes ] && [ "$summary" = yes ] || l_ok=false
        l_text="$l_text${l_text:+; }-j $j: tile after it converted: $converted, summary printed: $summary, exit $rc"
        [ "$summary" = yes ] || l_text="$l_text ($(grep -v '^ *$' "$dir.err" | tail -1 | cut -c1-80))"
    done
}
# an archive holding an archive (deflated) holding an archive of three 100 MiB members, stored:
# 310 MiB that only streaming reads within the limit
mkdir -p "$work/big"
for n in 1 2 3; do ln "$large" "$work/big/part-$n.xml"; done
mkzip --store "$work/big/inner.zip" "$work/big/part-1.xml" "$work/big/part-2.xml" "$work/big/part-3.xml"
mkzip --level=1 "$work/big/middle.zip" "$work/big/inner.zip"
mkzip --store "$work/big/outer.zip" "$work/big/middle.zip"
rm -f "$work/big/inner.zip" "$work/big/middle.zip" "$work/big/part-"*.xml
limited "$work/run/big" /dev/null "$work/big/outer.zip"
figure "$(verdict $l_ok)" "a nested archive with an inner archive of 310 MiB: $l_text (target: yes)"
rm -rf "$work/run/big" "$work/big"
huge="$tiles/gml-huge.xml"
limited "$work/run/huge" "$huge" -
figure "$(verdict $l_ok)" "$(awk -v b="$(stat -c %s "$huge")" 'BEGIN { printf "%.0f MB", b / 1e6 }') of text on standard input: $l_text (target: yes)"
rm -rf "$work/run/huge" "$huge"

echo
echo "the cores (medians of three runs; one run when it takes over 10 s)"
# 2,000 tiny members of one archive, -j 1 and -j 4
mkdir -p "$work/tiny"
members=()
for i in $(seq -w 0 1999); do
    ln "$tiles/gml-tiny.xml" "$work/tiny/m$i.xml"
    members+=("$work/tiny/m$i.xml")
done
mkzip "$work/many.zip" "${members[@]}"
rm -rf "$work/tiny"
declare -A wall
for j in 1 4; do
    w=()
    for _ in 1 2 3; do
        measure "$work/run/many" -- -j "$j" --output-dir out "$work/many.zip"
        w+=("$m_wall")
        # a run of more than 10 s speaks for itself: one is enough
        if ! le "$m_wall" 10; then w=("$m_wall" "$m_wall" "$m_wall"); break; fi
    done
    wall[$j]="$(median3 "${w[@]}")"
    tiny_note="$(status_note "$work/run/many")"
done
r="$(ratio "${wall[4]}" "${wall[1]}")"
figure "$(verdict le "$r" 2)" "2,000 tiny archive members: -j 1 ${wall[1]} s, -j 4 ${wall[4]} s: $r x (target -j 4 <= 2 x -j 1)$tiny_note"
rm -rf "$work/run/many" "$work/many.zip"

# a lone large tile on every core and on one thread: wall and CPU time
declare -A cpu
for j in "$cores" 1; do
    w=()
    c=()
    for _ in 1 2 3; do
        measure "$work/run/lone" -- -j "$j" --output-dir out "$large"
        w+=("$m_wall")
        c+=("$m_cpu")
    done
    wall[lone$j]="$(median3 "${w[@]}")"
    cpu[$j]="$(median3 "${c[@]}")"
done
r="$(ratio "${cpu[$cores]}" "${cpu[1]}")"
figure "$(verdict le "$r" 1.5)" "a lone 3000x2000 tile: -j $cores ${wall[lone$cores]} s wall, ${cpu[$cores]} s CPU; -j 1 ${wall[lone1]} s wall, ${cpu[1]} s CPU: CPU $r x one thread's (target <= 1.5 x)"
rm -rf "$work/run/lone"

echo
echo "two inputs that write one CSV: t.zip's member t.xml beside the file t.xml, both orders"
mkdir -p "$work/collide/m"
ln "$tiles/jps-5m-tokyo.xml" "$work/collide/m/t.xml"
mkzip "$work/collide/t.zip" "$work/collide/m/t.xml"
rm -r "$work/collide/m"
ln "$tiles/gml-5m-start.xml" "$work/collide/t.xml"
for order in "t.zip t.xml" "t.xml t.zip"; do
    differs=0
    for j in 1 4 4 4 4 4 4 4 4 4 4; do
        rm -f "$work/collide/t.csv"
        # shellcheck disable=SC2086
        (cd "$work/collide" && "$cli" -j "$j" $order >/dev/null 2>&1) || true
        if [ "$j" = 1 ]; then
            mv "$work/collide/t.csv" "$work/collide/expected.csv" 2>/dev/null || : >"$work/collide/expected.csv"
        elif ! cmp -s "$work/collide/expected.csv" "$work/collide/t.csv"; then
            differs=$((differs + 1))
        fi
    done
    ok=false
    [ "$differs" -eq 0 ] && [ -s "$work/collide/expected.csv" ] && ok=true
    figure "$(verdict $ok)" "\"$order\": -j 4 gave another t.csv than -j 1 in $differs of 10 runs (target: 0)"
done
rm -rf "$work"

echo
echo "figures: $passes PASS, $fails FAIL, $(elapsed "$started") s"
