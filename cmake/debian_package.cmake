# The Debian packages of everything `cmake --install` puts in place (scripts/package-deb.sh),
# one per install component:
#   quorlin2         the programs, quorlin.ini, the desktop entry, the icons, the manual pages,
#                    the message catalogues and the guides: CSV output, no GDAL
#   quorlin2-raster  the raster module (GeoTIFF, COG), which alone links GDAL
# `apt-get install ./build-deb/quorlin2_*.deb` installs the first; rasters come with
# `apt-get install ./build-deb/quorlin2_*.deb ./build-deb/quorlin2-raster_*.deb`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlin2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "quorlin2 developers <quorlin2@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL quorlin2)
if(TARGET quorlin2-raster)
    list(APPEND CPACK_COMPONENTS_ALL raster)
endif()
# quorlin2_VERSION_ARCH.deb and quorlin2-raster_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_QUORLIN2_PACKAGE_NAME quorlin2)
set(CPACK_DEBIAN_RASTER_PACKAGE_NAME quorlin2-raster)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# the architecture comes from dpkg --print-architecture; the libraries each package's programs
# link decide its Depends
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# the dialog runs without them, but its file dialog and menus stay English and its Japanese
# labels show as boxes on a desktop without a Japanese font
set(CPACK_DEBIAN_QUORLIN2_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic")
set(CPACK_DEBIAN_QUORLIN2_PACKAGE_SUGGESTS "quorlin2-raster")
# the module calls the programs' own copy of the core: only with the programs of its version
set(CPACK_DEBIAN_RASTER_PACKAGE_DEPENDS "quorlin2 (= ${PROJECT_VERSION})")
# the debugging symbols stay in the build tree
set(CPACK_STRIP_FILES ON)
# each package's description: its first line is the synopsis (no CPACK_PACKAGE_DESCRIPTION_SUMMARY,
# which CPack would put before each of them)
set(CPACK_COMPONENT_QUORLIN2_DESCRIPTION "convert Japanese DEM XML tiles into CSV point files
quorlin2 converts the elevation XML tiles of Japan's Fundamental Geospatial
Data (5 m, 10 m and 1 m DEM) into CSV point files, one line per grid cell, as
latitude, longitude and elevation or as coordinates of a zone of the plane
rectangular coordinate system. ZIP archives are read without unpacking them.
.
The package holds the dialog quorlin2, the command-line converter
quorlin2-cli and the settings file quorlin.ini with the zones and ellipsoid
constants. GeoTIFF and Cloud-Optimized GeoTIFF output comes with the package
quorlin2-raster.
.
基盤地図情報の数値標高モデル (DEM) XML を CSV 点群ファイルに変換します。")
set(CPACK_COMPONENT_RASTER_DESCRIPTION "GeoTIFF and COG output of quorlin2
The raster module of quorlin2-cli: with it, --format geotiff writes a GeoTIFF
per DEM tile and --format cog a Cloud-Optimized GeoTIFF, each tile alone or
all of them as one mosaic, in the tile's own grid or warped into a zone. It
alone needs GDAL; CSV output never loads it.
.
quorlin2-cli の GeoTIFF・COG 出力のモジュールです (GDAL を使います)。")
include(CPack)
