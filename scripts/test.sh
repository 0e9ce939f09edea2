#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, then the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs="$(nproc)"

bash scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs")

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORLIN_SANITIZE=ON -DQUORLIN_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure --parallel "$jobs")
echo "all tests passed"
