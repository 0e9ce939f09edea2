#include "convert/projected_output.h"

namespace quorlin {

Status PrepareZoneProjection(const std::string&, std::int32_t zone, std::int32_t,
                             ProjectionParams&) {
    return Status::Failure("zone " + std::to_string(zone) +
                           ": plane-rectangular zones are not available in this build yet");
}

void ProjectCellCentre(const ProjectionParams&, double, double, double& outY, double& outX) {
    outY = 0.0;
    outX = 0.0;
}

}  // namespace quorlin
