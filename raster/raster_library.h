#pragma once
// GDAL and PROJ as the raster writer's own. The Windows build carries both, with PROJ's
// database in share\proj beside the programs; a PROJ_LIB or PROJ_DATA that another GIS set for
// its own PROJ must neither break it nor be used instead, and GDAL must load no plugin of
// another installation (GDAL_DRIVER_PATH). On Linux GDAL and PROJ are the system's, with the
// system's data, and nothing changes.

namespace quorlin {

// Points PROJ at share/proj in the program's folder and keeps GDAL from loading plugins, on
// Windows; once, before any CRS is made.
void KeepRasterLibraryToItself();

}  // namespace quorlin
