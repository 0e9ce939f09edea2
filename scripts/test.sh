#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded parts under ThreadSanitizer,
# then the Windows build under wine (compared with the normal build) and its release archive,
# then a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

bash scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORLIN_SANITIZE=ON -DQUORLIN_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --parallel "$jobs")
# the code that runs on several threads, under ThreadSanitizer
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLIN_SANITIZE_THREAD=ON -DQUORLIN_BUILD_GUI=OFF \
    -DQUORLIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan --parallel "$jobs" --target core_tests cli_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/core_tests --gtest_filter='ParallelWalk.*:WalkGrid.*:ConvertDemFile.*'
TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/cli_tests --gtest_filter='*Jobs*:*SideBySide*'
# the Windows programs, cross-built; their tests compare them with build/ above
cmake --preset windows -DQUORLIN_HOST_CLI="$(pwd)/build/bin/quorlin2-cli" >/dev/null
cmake --build --preset windows
(cd build-windows && ctest --output-on-failure --parallel "$jobs")
bash scripts/package-windows.sh --check
# a short run of each fuzz target (libFuzzer, with AddressSanitizer and UndefinedBehaviorSanitizer)
bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUORLIN_FUZZ=ON \
    -DQUORLIN_BUILD_TESTS=OFF -DQUORLIN_BUILD_GUI=OFF -DQUORLIN_BUILD_BENCH=OFF
bash fuzz/run.sh build-fuzz "${QUORLIN_FUZZ_SECONDS:-20}"
echo "all tests passed"
