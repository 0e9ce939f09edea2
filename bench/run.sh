#!/usr/bin/env bash
# Builds the benchmark and quorlin2-cli, generates the tiles into build-bench/bench-data (about
# 2.2 GB with the batch copies and their CSVs) and prints every measurement and a summary; then
# bench/figures.sh prints the command line's figures (peak memory of --merge, standard input and
# nested archives; robustness under a memory limit; the cores on many tiny members and a lone
# tile; the t.xml collision), bench/archives.sh those of archives against their tiles unpacked
# (a bulk download; the large tile as a deflated member), and bench/raster.sh the raster
# output's (GeoTIFF against CSV and against GDAL's own programs; a COG mosaic's time and
# memory), each with its target and PASS or FAIL.
#   bash bench/run.sh [--figures-only] [--reps=N] [--cli=PATH] [Google Benchmark flags, e.g. --benchmark_filter=10m]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLIN_BUILD_TESTS=OFF \
    -DQUORLIN_BUILD_GUI=OFF >/dev/null
cmake --build build-bench --parallel "$jobs" --target quorlin2-bench quorlin2-cli >/dev/null
figures_only=false
cli=build-bench/bin/quorlin2-cli
args=()
for arg in "$@"; do
    case "$arg" in
        --figures-only) figures_only=true ;;
        --cli=*) cli="${arg#--cli=}"; args+=("$arg") ;;
        *) args+=("$arg") ;;
    esac
done
if ! $figures_only; then
    ./build-bench/bin/quorlin2-bench --data=build-bench/bench-data "${args[@]}"
fi
echo
bash bench/figures.sh "$cli" build-bench/figures
echo
bash bench/archives.sh "$cli" build-bench/archives
echo
bash bench/raster.sh "$cli" build-bench/raster
bash bench/terrain.sh "$cli" build-bench/terrain
