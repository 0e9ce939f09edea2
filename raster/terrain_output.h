#pragma once
// The terrain formats written from a raster of the inputs (one tile's grid or the virtual
// mosaic of many): a Terrain-RGB GeoTIFF, an MBTiles file or an xyz folder, all in Web
// Mercator.

#include <gdal.h>

#include <string>

#include "batch/batch_options.h"
#include "common/read_progress.h"
#include "common/status.h"

namespace quorlin {

// Writes `source`, whose cells without data hold `noData`, in choices.format at `path`:
//  - TerrainRgb: a 3-band Byte GeoTIFF warped bilinearly into EPSG:3857 at `metres` per cell
//    (whole cells from the origin, so that neighbouring tiles share one grid), in the mapbox
//    encoding, with the fill value where no input reaches, as an image has no cell without a
//    colour;
//  - MBTiles, Xyz: a tile pyramid whose largest zoom comes from `metres`.
// `warning` is set when the user should hear of something missing that does not fail it.
// `progress` (may be null) hears how far the writing has come; a false from it stops the
// writing, which then fails and leaves nothing.
Status WriteTerrainOutput(GDALDatasetH source, float noData, const RasterChoices& choices, double metres,
                          const std::string& path, std::string& warning, WriteProgress* progress);

// Why `path` cannot take the output of choices.format, checked before any input is read;
// empty when it can.
std::string TerrainOutputProblem(const RasterChoices& choices, const std::string& path);

}  // namespace quorlin
