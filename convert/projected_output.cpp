/*
 * Fills a ProjectionParams for a zone and projects single points with it. ProjectCellCentre relies
 * on params from a PrepareZoneProjection call that succeeded.
 */
#include "convert/projected_output.h"

#include "geodesy/projection.h"

namespace quorlin {

namespace {

void ClearOrigin(ProjectionParams& params) {
    params.originLonDeg = 0;
    params.originLonMin = 0;
    params.originLonSec = 0.0;
    params.originLatDeg = 0;
    params.originLatMin = 0;
    params.originLatSec = 0.0;
}

}  // namespace

Status PrepareZoneProjection(const SettingsSnapshot& settings, std::int32_t zone, std::int32_t datumIndex,
                             ProjectionParams& params) {
    // Must come before the load, so that a params object used for another zone brings no old
    // origin into it.
    ClearOrigin(params);
    return LoadProjectionParams(settings, zone, datumIndex, params);
}

Status PrepareZoneProjection(const std::string& settingsPath, std::int32_t zone, std::int32_t datumIndex,
                             ProjectionParams& params) {
    ClearOrigin(params);
    return LoadProjectionParams(settingsPath, zone, datumIndex, params);
}

// outY comes first here but outX first in ProjectToPlane; both are double&, so a swap would
// compile and exchange east and north.
void ProjectCellCentre(const ProjectionParams& params, double latitudeDegrees, double longitudeDegrees, double& outY,
                       double& outX) {
    // the walk converts its cell centres with the same DegreesToRadians
    ProjectToPlane(params, outX, outY, DegreesToRadians(latitudeDegrees), DegreesToRadians(longitudeDegrees));
}

}  // namespace quorlin
