#pragma once
// Length of the meridian arc from the equator, as a series in e^2 up to e^16.

#include "geodesy/ellipsoid_terms.h"

namespace quorlin {

// Metres along the meridian from the equator to terms.latitude on the ellipsoid of
// terms.semiMajorAxis and terms.eccentricity (no other field is read); negative south of the
// equator, exactly 0 on it, and an odd function of the latitude bit for bit.
double MeridianArcLength(const EllipsoidTerms& terms);

}  // namespace quorlin
