#!/usr/bin/env bash
# Installs what is missing, builds quorlin2 and converts the bundled sample tile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
bash scripts/build.sh build -DQUORLIN_BUILD_TESTS=OFF -DQUORLIN_BUILD_BENCH=OFF
mkdir -p build/sample
cp sample/sample-dem5a.xml build/sample/
./build/bin/quorlin2-cli --verbose build/sample/sample-dem5a.xml
echo "CSV written to $(pwd)/build/sample/sample-dem5a.csv"
