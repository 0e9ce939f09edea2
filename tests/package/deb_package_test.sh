#!/usr/bin/env bash
# Runs cpack on a build tree into a temporary folder and checks the .deb it makes:
#   deb_package_test.sh BUILD_DIR with-dialog|without-dialog
# Exits 77 (skipped) where the Debian tools are missing.
set -euo pipefail

build_dir="$1"
dialog="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (dpkg-dev)"
        exit 77
    fi
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/quorlin2_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made no single quorlin2_*.deb:"; ls "$out"; exit 1
fi
deb="${debs[0]}"

contents="$(dpkg-deb -c "$deb")"
expected=(./usr/lib/quorlin2/quorlin2-cli ./usr/lib/quorlin2/quorlin.ini
          "./usr/bin/quorlin2-cli -> ../lib/quorlin2/quorlin2-cli"
          ./usr/share/man/man1/quorlin2-cli.1.gz ./usr/share/locale/ja/LC_MESSAGES/quorlin2.mo)
if [ "$dialog" = with-dialog ]; then
    expected+=(./usr/lib/quorlin2/quorlin2 "./usr/bin/quorlin2 -> ../lib/quorlin2/quorlin2"
               ./usr/share/applications/quorlin2.desktop
               ./usr/share/icons/hicolor/32x32/apps/quorlin2.png)
fi
failed=0
for path in "${expected[@]}"; do
    if ! grep -qE -- " ${path//./\\.}( |$)" <<<"$contents"; then
        echo "missing from the package: $path"; failed=1
    fi
done

for field in Package Version Architecture Maintainer Section Description; do
    if [ -z "$(dpkg-deb -f "$deb" "$field")" ]; then echo "no $field field"; failed=1; fi
done
[ "$(dpkg-deb -f "$deb" Package)" = quorlin2 ] || { echo "package name is not quorlin2"; failed=1; }
[ "$(dpkg-deb -f "$deb" Section)" = science ] || { echo "section is not science"; failed=1; }
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || { echo "wrong architecture"; failed=1; }
depends="$(dpkg-deb -f "$deb" Depends)"
# the programs link libstdc++ and libzip; shlibdeps must have found them
for library in libc6 libstdc++6 libzip4; do
    grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: '$depends'"; failed=1; }
done
exit $failed
