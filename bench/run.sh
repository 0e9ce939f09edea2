#!/usr/bin/env bash
# Builds the benchmark and quorlin2-cli, generates the tiles into build-bench/bench-data (about
# 2.2 GB with the batch copies and their CSVs) and prints every measurement and a summary.
#   bash bench/run.sh [--reps=N] [Google Benchmark flags, e.g. --benchmark_filter=10m]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh bench
jobs="$(nproc)"
[ "$jobs" -gt 8 ] && jobs=8
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLIN_BUILD_TESTS=OFF \
    -DQUORLIN_BUILD_GUI=OFF >/dev/null
cmake --build build-bench --parallel "$jobs" --target quorlin2-bench quorlin2-cli >/dev/null
./build-bench/bin/quorlin2-bench --data=build-bench/bench-data "$@"
