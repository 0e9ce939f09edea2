# shellcheck shell=bash
# Sourced by bench/compare.sh, bench/figures.sh and bench/raster.sh: the repository's root, the
# benchmark program that writes the generated tiles (built into build-bench when missing), a
# ZIP writer (python3's zipfile, which Debian's python3 has) and the figures' verdicts.

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_bin="${QUORLIN_BENCH:-$repo/build-bench/bin/quorlin2-bench}"

# Builds quorlin2-bench and quorlin2-cli into build-bench, as bench/run.sh does, unless
# $bench_bin is already there.
ensure_bench_build() {
    if [ -x "$bench_bin" ] && "$bench_bin" --write-tiles=/dev/null/x,no-such-tile 2>&1 | grep -q 'no tile named'; then
        return 0
    fi
    bash "$repo/scripts/install-deps.sh" bench
    local jobs
    jobs="$(nproc)"
    [ "$jobs" -gt 8 ] && jobs=8
    cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLIN_BUILD_TESTS=OFF \
        -DQUORLIN_BUILD_GUI=OFF >/dev/null
    cmake --build "$repo/build-bench" --parallel "$jobs" --target quorlin2-bench quorlin2-cli >/dev/null
    bench_bin="$repo/build-bench/bin/quorlin2-bench"
}

# write_tiles DIR [NAME...]: the generated tiles of that name (all but the huge one when none is
# named) as DIR/NAME.xml.
write_tiles() {
    local dir="$1"
    shift
    local request="$dir"
    local name
    for name in "$@"; do request="$request,$name"; done
    "$bench_bin" --write-tiles="$request" >/dev/null
}

# mkzip [--store|--level=N] OUT.zip ENTRY...: a ZIP archive (deflated unless --store); an ENTRY
# is FILE (stored under its file name) or MEMBER=FILE.
mkzip() {
    python3 - "$@" <<'EOF'
import os, sys, zipfile
args = sys.argv[1:]
method, level = zipfile.ZIP_DEFLATED, 6
while args and args[0].startswith("--"):
    option = args.pop(0)
    if option == "--store":
        method, level = zipfile.ZIP_STORED, None
    elif option.startswith("--level="):
        level = int(option[8:])
    else:
        sys.exit("mkzip: unknown option " + option)
out = args.pop(0)
with zipfile.ZipFile(out + ".part", "w", method, allowZip64=True, compresslevel=level) as archive:
    for entry in args:
        member, _, path = entry.rpartition("=")
        archive.write(path, member or os.path.basename(path))
os.replace(out + ".part", out)
EOF
}

# Seconds since the epoch, with fractions.
# 32 tiles of the mosaic figures, 8 across and 4 down: TILE (a generated 10 m tile) with its
# corners moved by 1/12 degree of latitude and 1/8 of longitude each, written into FOLDER; their
# paths in the array `inputs`.
#   write_mosaic_tiles TILE FOLDER
write_mosaic_tiles() {
    local source="$1" folder="$2" row column south west north east tile
    mkdir -p "$folder"
    inputs=()
    for row in 0 1 2 3; do
        for column in 0 1 2 3 4 5 6 7; do
            read -r south west north east < <(awk -v r="$row" -v c="$column" \
                'BEGIN { printf "%.9f %.9f %.9f %.9f\n", 35 + r / 12, 139 + c / 8, 35 + (r + 1) / 12, 139 + (c + 1) / 8 }')
            tile="$folder/t$row$column.xml"
            sed -e "s|<gml:lowerCorner>[^<]*<|<gml:lowerCorner>$south $west<|" \
                -e "s|<gml:upperCorner>[^<]*<|<gml:upperCorner>$north $east<|" "$source" >"$tile"
            inputs+=("$tile")
        done
    done
}

now() { date +%s.%N; }
# elapsed START: seconds since START, one decimal.
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }'; }

# claim_workdir DIR: empties DIR for a run, but only when it is missing, empty or made by an
# earlier run of these scripts (it holds their marker file): a folder of other data is refused.
claim_workdir() {
    local dir="$1"
    if [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ] && [ ! -e "$dir/.quorlin2-bench-work" ]; then
        echo "$(basename "$0"): $dir holds other files: name an empty or new folder" >&2
        exit 2
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    : >"$dir/.quorlin2-bench-work"
}

# measure DIR [STDIN] -- ARG...: runs $cli in DIR (made empty first) under /usr/bin/time,
# standard output into DIR.out (or /dev/null for a "-" run: pass STDIN as a file), and sets
# m_wall (to the millisecond: runs of a few hundredths of a second are compared), m_cpu
# (user + sys), m_rss_mib, m_exit.
measure() {
    local dir="$1" stdin=/dev/null out
    shift
    if [ "$1" != -- ]; then stdin="$1"; shift; fi
    shift
    rm -rf "$dir"
    mkdir -p "$dir"
    out="$dir.out"
    [ "$stdin" = /dev/null ] || out=/dev/null
    # the write-back of the run before (hundreds of MB of CSV) is not this run's time
    sync -f "$dir/.."
    local started
    started="$(now)"
    (cd "$dir" && /usr/bin/time -f '%e %U %S %M %x' -o "$dir.time" "$cli" "$@" <"$stdin" >"$out" 2>"$dir.err") || true
    m_wall="$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')"
    read -r _ user sys rss m_exit < <(tail -1 "$dir.time")
    # a child killed by a signal: /usr/bin/time says so on a line before the figures
    grep -q 'terminated by signal' "$dir.time" && m_exit="signal $(grep -o 'signal [0-9]*' "$dir.time" | cut -d' ' -f2)"
    m_cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')"
    m_rss_mib="$(awk -v k="$rss" 'BEGIN { printf "%.1f", k / 1024 }')"
}

# status_note DIR: what a run that failed said last, for its figure's line
status_note() { [ "$m_exit" = 0 ] || echo " (exit $m_exit: $(tail -1 "$1.err"))"; }

# The figures' verdicts: median3 A B C; median A...; le A B (A <= B); lt A B (A < B); ge A B (A >= B); ratio A B (A / B);
# verdict COMMAND... (PASS or FAIL); figure VERDICT TEXT prints one line and counts it in the
# caller's passes and fails.
median3() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
le() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }
lt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
ge() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 999) }'; }
verdict() { if "$@"; then echo PASS; else echo FAIL; fi; }
figure() { # VERDICT TEXT
    [ "$1" = PASS ] && passes=$((passes + 1)) || fails=$((fails + 1))
    printf '%-4s %s\n' "$1" "$2"
}
