#pragma once
// A raster warped into Web Mercator (EPSG:3857), the grid every terrain output is laid on.

#include <gdal.h>

#include <cstdint>
#include <string>

#include "batch/batch_options.h"
#include "common/status.h"
#include "raster/projected_bounds.h"

namespace quorlin {

inline constexpr double kMercatorHalfWorld = 20037508.342789244;  // metres from 0 to the 180th meridian

using MercatorBounds = ProjectedBounds;  // metres of EPSG:3857

// Degrees of the point at `x` (or `y`) metres of EPSG:3857 on the sphere of the tiling.
double MercatorLongitude(double x);
double MercatorLatitude(double y);

// The extent in EPSG:3857 that holds the whole of `source` (ProjectedBoundsOf).
Status MercatorBoundsOf(GDALDatasetH source, MercatorBounds& bounds);

// Warps `source` bilinearly into EPSG:3857 over `extent` in `columns` x `rows` cells, written
// to `target` as an uncompressed Float32 GeoTIFF in blocks of 256 x 256 cells with `noData`
// where no input reaches. `finalPath` names the output in messages.
Status WarpIntoMercator(GDALDatasetH source, float noData, const MercatorBounds& extent, std::int64_t columns,
                        std::int64_t rows, const RasterChoices& choices, const std::string& target,
                        const std::string& finalPath);

}  // namespace quorlin
