#pragma once
// Plane-rectangular output: the zone's parameters, loaded once per file, and the projection
// of each written cell centre.

#include <cstdint>
#include <string>

#include "common/status.h"
#include "geodesy/projection_params.h"

namespace quorlin {

// Loads zone 1..19 with the datum's ellipsoid (datumIndex 0: the file holds "fguuid:jgd",
// 1: it does not) from the settings, the origin starting at 0. Fails with a reason that
// names the settings file, the zone and the entry when an entry is missing or unusable (or,
// given a path, when the file cannot be read).
[[nodiscard]] Status PrepareZoneProjection(const SettingsSnapshot& settings, std::int32_t zone, std::int32_t datumIndex,
                                           ProjectionParams& params);
// The same on the file at `settingsPath`, read for this call alone.
[[nodiscard]] Status PrepareZoneProjection(const std::string& settingsPath, std::int32_t zone, std::int32_t datumIndex,
                                           ProjectionParams& params);

// Projects a cell centre given in degrees; outY eastward and outX northward, metres.
void ProjectCellCentre(const ProjectionParams& params, double latitudeDegrees, double longitudeDegrees, double& outY,
                       double& outX);

}  // namespace quorlin
