/*
 * Projects a raster's corner box into an EPSG system through PROJ, and reports an unknown code or
 * an impossible transformation as a Status.
 */
#include "raster/projected_bounds.h"

#include <ogr_srs_api.h>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "raster/gdal_handles.h"

namespace quorlin {

Status ProjectedBoundsOf(GDALDatasetH source, int epsg, ProjectedBounds& bounds) {
    double transform[6] = {};
    GDALGetGeoTransform(source, transform);
    const double west = transform[0];
    const double north = transform[3];
    // The box comes from the origin and cell sizes alone, so the raster must be north-up;
    // transform[5] is then negative and south falls below north.
    const double east = west + transform[1] * GDALGetRasterXSize(source);
    const double south = north + transform[5] * GDALGetRasterYSize(source);
    gdal::Srs target(OSRNewSpatialReference(nullptr));
    auto* const srs = static_cast<OGRSpatialReferenceH>(target.get());
    if (OSRImportFromEPSG(srs, epsg) != OGRERR_NONE) {
        return Status::Failure(Format(Tr("PROJ does not know EPSG:{0}"), FormatInt(epsg)));
    }
    // Keeps x as easting and y as northing even where EPSG defines the northing first; otherwise
    // west and south could change places.
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH transformation = OCTNewCoordinateTransformation(GDALGetSpatialRef(source), srs);
    if (transformation == nullptr) {
        return Status::Failure(Format(Tr("PROJ cannot transform the tile into EPSG:{0}"), FormatInt(epsg)));
    }
    // The last argument is the number of points added along each edge, which catches an extreme
    // between corners.
    const int done = OCTTransformBounds(transformation, west, south, east, north, &bounds.west, &bounds.south,
                                        &bounds.east, &bounds.north, 101);
    OCTDestroyCoordinateTransformation(transformation);
    if (!done) return Status::Failure(Format(Tr("PROJ cannot transform the tile into EPSG:{0}"), FormatInt(epsg)));
    return Status::Success();
}

}  // namespace quorlin
