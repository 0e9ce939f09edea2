#!/usr/bin/env bash
# One tile three ways through quorlin2-cli with every core: unpacked, as the member of a ZIP
# archive, and on standard input through a pipe (into standard output, and into --merge).
# Prints the median wall time of each over RUNS runs, the ZIP's over the unpacked tile's, and
# the largest peak resident memory of the runs.
#   bash bench/stream_inputs.sh CLI TILE.xml [RUNS] [CLI OPTIONS...]
# e.g. after bench/run.sh: bash bench/stream_inputs.sh build-bench/bin/quorlin2-cli \
#          build-bench/bench-data/tile-large.xml 7 --zone 9
set -euo pipefail
cli="$(realpath "${1:?usage: stream_inputs.sh CLI TILE.xml [RUNS] [CLI OPTIONS...]}")"
tile="$(realpath "${2:?usage: stream_inputs.sh CLI TILE.xml [RUNS] [CLI OPTIONS...]}")"
runs="${3:-5}"
shift $(($# < 3 ? $# : 3))
[ -x /usr/bin/time ] || { echo "stream_inputs.sh: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 - "$tile" "$work/tile.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as z:
    z.write(sys.argv[1], "tile.xml")
PY
mkdir -p "$work/out"

# "seconds KiB" of each run, one line per run
measure() {
    local name="$1"
    shift
    : >"$work/$name"
    for _ in $(seq "$runs"); do
        /usr/bin/time -f "%e %M" -o "$work/time" bash -c "$1" >/dev/null 2>&1
        cat "$work/time" >>"$work/$name"
    done
}
opts="$*"
measure unpacked "'$cli' $opts --output-dir '$work/out' '$tile'"
measure zip "'$cli' $opts --output-dir '$work/out' '$work/tile.zip'"
measure stdout "'$cli' $opts - <'$tile' >'$work/out/stdin.csv'"
measure pipe "cat '$tile' | '$cli' $opts - >'$work/out/stdin.csv'"
measure merge "cat '$tile' | '$cli' $opts --merge '$work/out/merged.csv' -"
cmp -s "$work/out/stdin.csv" "$work/out/tile.csv" || { echo "stream_inputs.sh: standard input gave another CSV" >&2; exit 1; }
cmp -s "$work/out/merged.csv" "$work/out/tile.csv" || { echo "stream_inputs.sh: --merge gave another CSV" >&2; exit 1; }

python3 - "$work" <<'PY'
import statistics, sys
work = sys.argv[1]
rows = {}
for name in ("unpacked", "zip", "stdout", "pipe", "merge"):
    runs = [line.split() for line in open(f"{work}/{name}") if line.strip()]
    rows[name] = (statistics.median(float(s) for s, _ in runs), max(int(k) for _, k in runs))
labels = {"unpacked": "unpacked tile", "zip": "member of a ZIP", "stdout": "standard input, redirected",
          "pipe": "standard input, a pipe", "merge": "a pipe into --merge"}
for name, (seconds, kib) in rows.items():
    print(f"{labels[name]:28} {seconds:7.3f} s  peak {kib / 1024:6.1f} MiB")
print(f"ZIP over unpacked: {rows['zip'][0] / rows['unpacked'][0]:.2f} (target <= 1.5)")
print(f"standard input peak: {max(rows[n][1] for n in ('stdout', 'pipe', 'merge')) / 1024:.1f} MiB (target <= 16)")
PY
