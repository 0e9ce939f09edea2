#!/usr/bin/env bash
# Runs cpack on a build tree into a temporary folder and checks the .debs it makes:
#   deb_package_test.sh BUILD_DIR with-dialog|without-dialog with-raster|without-raster
# quorlin2 holds the programs and their files and needs no GDAL; quorlin2-raster (where the
# build has GDAL) holds the raster module alone. Both must pass lintian --pedantic without a
# tag (where lintian is installed: scripts/install-deps.sh test). Exits 77 (skipped) where the
# Debian tools are missing.
set -euo pipefail

build_dir="$1"
dialog="$2"
raster="${3:-without-raster}"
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
failed=0

# has PACKAGE PATH...: each path is in the package
has() {
    local package="$1" contents path
    shift
    contents="$(dpkg-deb -c "$package")"
    for path in "$@"; do
        if ! grep -qE -- " ${path//./\\.}( |$)" <<<"$contents"; then
            echo "missing from $(basename "$package"): $path"; failed=1
        fi
    done
}

expected=(./usr/lib/quorlin2/quorlin2-cli ./usr/lib/quorlin2/quorlin.ini
          "./usr/bin/quorlin2-cli -> ../lib/quorlin2/quorlin2-cli"
          ./usr/share/man/man1/quorlin2-cli.1.gz ./usr/share/man/ja/man1/quorlin2-cli.1.gz
          ./usr/share/locale/ja/LC_MESSAGES/quorlin2.mo
          ./usr/share/doc/quorlin2/copyright ./usr/share/doc/quorlin2/changelog.gz
          ./usr/share/doc/quorlin2/README.md ./usr/share/doc/quorlin2/README.ja.md)
if [ "$dialog" = with-dialog ]; then
    expected+=(./usr/lib/quorlin2/quorlin2 "./usr/bin/quorlin2 -> ../lib/quorlin2/quorlin2"
               ./usr/share/man/man1/quorlin2.1.gz ./usr/share/man/ja/man1/quorlin2.1.gz
               ./usr/share/applications/quorlin2.desktop)
    for size in 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/quorlin2.png"); done
fi
has "$deb" "${expected[@]}"

for field in Package Version Architecture Maintainer Section Description; do
    if [ -z "$(dpkg-deb -f "$deb" "$field")" ]; then echo "no $field field"; failed=1; fi
done
[ "$(dpkg-deb -f "$deb" Package)" = quorlin2 ] || { echo "package name is not quorlin2"; failed=1; }
[ "$(dpkg-deb -f "$deb" Section)" = science ] || { echo "section is not science"; failed=1; }
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || { echo "wrong architecture"; failed=1; }
case "$(dpkg-deb -f "$deb" Maintainer)" in
    *@localhost*) echo "the maintainer's address is on localhost"; failed=1 ;;
esac
depends="$(dpkg-deb -f "$deb" Depends)"
# the programs link libstdc++ and libzip; shlibdeps must have found them; GDAL only for rasters
for library in libc6 libstdc++6 libzip4; do
    grep -q "$library" <<<"$depends" || { echo "Depends lacks $library: '$depends'"; failed=1; }
done
if grep -q gdal <<<"$depends"; then echo "quorlin2 depends on GDAL: '$depends'"; failed=1; fi
# no library of the system's cache in it, so no ldconfig call
if dpkg-deb -I "$deb" postinst >/dev/null 2>&1; then echo "quorlin2 has a postinst"; failed=1; fi

if [ "$dialog" = with-dialog ]; then
    desktop="$(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/applications/quorlin2.desktop)"
    # one main category (Geography goes with Science), and only the types the dialog opens
    [ "$(grep '^Categories=' <<<"$desktop")" = "Categories=Science;Geography;" ] ||
        { echo "desktop entry: $(grep '^Categories=' <<<"$desktop")"; failed=1; }
    [ "$(grep '^MimeType=' <<<"$desktop")" = "MimeType=application/xml;application/zip;" ] ||
        { echo "desktop entry: $(grep '^MimeType=' <<<"$desktop")"; failed=1; }
fi

packages=("$deb")
if [ "$raster" = with-raster ]; then
    rasters=("$out"/quorlin2-raster_*.deb)
    if [ ${#rasters[@]} -ne 1 ] || [ ! -f "${rasters[0]}" ]; then
        echo "cpack made no single quorlin2-raster_*.deb:"; ls "$out"; exit 1
    fi
    packages+=("${rasters[0]}")
    has "${rasters[0]}" ./usr/lib/quorlin2/modules/quorlin2-raster.so \
        ./usr/share/doc/quorlin2-raster/copyright ./usr/share/doc/quorlin2-raster/changelog.gz
    raster_depends="$(dpkg-deb -f "${rasters[0]}" Depends)"
    for wanted in "quorlin2 (= $(dpkg-deb -f "$deb" Version))" libgdal; do
        grep -qF "$wanted" <<<"$raster_depends" || { echo "quorlin2-raster's Depends lacks $wanted: '$raster_depends'"; failed=1; }
    done
    if dpkg-deb -I "${rasters[0]}" postinst >/dev/null 2>&1; then echo "quorlin2-raster has a postinst"; failed=1; fi
fi

if command -v lintian >/dev/null; then
    for package in "${packages[@]}"; do
        tags="$(lintian --pedantic "$package" 2>&1 | grep -v 'running with root privileges' || true)"
        if [ -n "$tags" ]; then echo "lintian --pedantic $(basename "$package"):"; echo "$tags"; failed=1; fi
    done
else
    echo "lintian is not installed (scripts/install-deps.sh test): the packages were not checked by it"
fi
exit $failed
