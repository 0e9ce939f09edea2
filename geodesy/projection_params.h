#pragma once
// A plane-rectangular zone's origin and the ellipsoid constants, as the settings file gives them.

#include <cstdint>
#include <string>

namespace quorlin {

struct ProjectionParams {
    std::int32_t originLonDeg = 0;  // central meridian, whole degrees
    std::int32_t originLonMin = 0;  // minutes
    double originLonSec = 0.0;      // seconds
    std::int32_t originLatDeg = 0;  // latitude of the origin, whole degrees
    std::int32_t originLatMin = 0;  // minutes
    double originLatSec = 0.0;      // seconds
    double m0 = 0.0;                // scale factor on the central meridian
    double radius = 0.0;            // semi-major axis a, metres
    double henpei = 0.0;            // inverse flattening F = 1/f
};

}  // namespace quorlin
