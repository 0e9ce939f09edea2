#pragma once
// Gauss-Krueger (transverse Mercator) forward projection onto a plane-rectangular zone.

#include "geodesy/projection_params.h"

namespace quorlin {

// 3.141592653589793, the double nearest to pi.
inline constexpr double kPi = 3.141592653589793;

// Projects the point at latitude and longitude (radians, on the ellipsoid of params) to the
// zone of params: outX northward from the origin's parallel, outY eastward from the central
// meridian, metres, both already multiplied by the scale factor m0. Both outputs are written
// on every call; nothing guards the latitude range or the longitude difference, which is not
// wrapped into +-pi.
void ProjectToPlane(const ProjectionParams& params, double& outX, double& outY, double latitude,
                    double longitude);

// The angle in radians of whole degrees, minutes and seconds:
// ((((60 * minutes + seconds) / 3600) * pi) + pi * degrees) / 180. The minutes and seconds are
// added whatever the sign of the degrees, so -5 degrees 30 minutes is -4.5 degrees.
double OriginAngle(std::int32_t degrees, std::int32_t minutes, double seconds);

}  // namespace quorlin
