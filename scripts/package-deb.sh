#!/usr/bin/env bash
# Builds the Debian package of quorlin2 (the dialog, quorlin2-cli, quorlin.ini, the desktop
# entry, the icon and the manual page) into build-deb/quorlin2_VERSION_ARCH.deb.
# Install it with: apt-get install ./build-deb/quorlin2_*.deb
# Needs the build set of scripts/install-deps.sh (dpkg-shlibdeps from dpkg-dev finds the
# package's dependencies).
set -euo pipefail

cd "$(dirname "$0")/.."
build_dir="${1:-build-deb}"
jobs="${QUORLIN_JOBS:-4}"

# the optimisation the tests run with; cpack strips the debugging symbols from the package
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORLIN_BUILD_TESTS=OFF -DQUORLIN_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$jobs"
(cd "$build_dir" && cpack -G DEB -B "$PWD")
rm -rf "$build_dir/_CPack_Packages"
ls "$build_dir"/quorlin2_*.deb
