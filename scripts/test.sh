#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, one CMake preset (CMakePresets.json) a
# stage: the normal build (default), the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer (asan), the tests labelled "threads" under ThreadSanitizer (tsan),
# the Windows build under wine, compared with the normal build (windows), and its release
# archive, then a short run of each fuzz target side by side (fuzz; QUORLIN_FUZZ_SECONDS each,
# 20 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

# configure, build and test one preset
stage() {
    local preset="$1"
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --parallel "$jobs"
    ctest --preset "$preset" --parallel "$jobs"
}

stage default
stage asan
stage tsan
# the Windows programs, cross-built; their tests compare them with build/ above
stage windows
bash scripts/package-windows.sh --check
stage fuzz
echo "all tests passed"
