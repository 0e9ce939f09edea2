# The Debian package of everything `cmake --install` puts in place (scripts/package-deb.sh):
# the programs, quorlin.ini, the desktop entry, the icon, the manual page and whatever else
# an install rule adds, such as message catalogues.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorlin2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "quorlin2 developers <quorlin2@localhost>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# the architecture comes from dpkg --print-architecture; the libraries the programs link
# decide Depends
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# the dialog runs without them, but its file dialog and menus stay English and its Japanese
# labels show as boxes on a desktop without a Japanese font
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic")
# the debugging symbols stay in the build tree
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert Japanese DEM XML tiles into CSV point files")
# the summary above is the first line of the description; this is the rest
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "quorlin2 converts the elevation XML tiles of Japan's Fundamental Geospatial Data
(5 m, 10 m and 1 m DEM) into CSV point files, one line per grid cell, as
latitude, longitude and elevation or as coordinates of a zone of the plane
rectangular coordinate system. ZIP archives are read without unpacking them.
.
The package holds the dialog quorlin2, the command-line converter quorlin2-cli
and the settings file quorlin.ini with the zones and ellipsoid constants.
.
基盤地図情報の数値標高モデル (DEM) XML を CSV 点群ファイルに変換します。")
include(CPack)
