#pragma once
// Where a raster lies in another coordinate system: the box that holds the whole of it there.

#include <gdal.h>

#include "common/status.h"

namespace quorlin {

struct ProjectedBounds {  // in the units of the target system (metres of a zone or of EPSG:3857)
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

// The extent in EPSG:`epsg` that holds the whole of `source`: its outline projected with points
// along each edge, since an edge bends and the extreme may lie anywhere on it.
Status ProjectedBoundsOf(GDALDatasetH source, int epsg, ProjectedBounds& bounds);

}  // namespace quorlin
