#include "convert/projected_output.h"

#include "geodesy/projection.h"

namespace quorlin {

Status PrepareZoneProjection(const std::string& settingsPath, std::int32_t zone,
                             std::int32_t datumIndex, ProjectionParams& params) {
    params.originLonDeg = 0;
    params.originLonMin = 0;
    params.originLonSec = 0.0;
    params.originLatDeg = 0;
    params.originLatMin = 0;
    params.originLatSec = 0.0;
    return LoadProjectionParams(settingsPath, zone, datumIndex, params);
}

void ProjectCellCentre(const ProjectionParams& params, double latitudeDegrees,
                       double longitudeDegrees, double& outY, double& outX) {
    // product first, then the division, as the origin's angle is formed: a cell centre on a
    // whole-degree origin then meets it bit for bit and projects to exactly 0, 0
    const double latitude = (latitudeDegrees * kPi) / 180.0;
    const double longitude = (longitudeDegrees * kPi) / 180.0;
    ProjectToPlane(params, outX, outY, latitude, longitude);
}

}  // namespace quorlin
