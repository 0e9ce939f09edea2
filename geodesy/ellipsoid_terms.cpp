#include "geodesy/ellipsoid_terms.h"

#include <cmath>

namespace quorlin {

EllipsoidTerms InitEllipsoidTerms(double semiMajorAxis, double inverseFlattening, double latitude) {
    const double a = semiMajorAxis;
    const double F = inverseFlattening;
    EllipsoidTerms terms{};
    terms.semiMajorAxis = a;
    terms.inverseFlattening = F;
    terms.latitude = latitude;

    // e = sqrt(2f - f^2) = sqrt(2F - 1) / F and e' = sqrt(2F - 1) / (F - 1) share one root
    const double s = std::sqrt((F + F) - 1.0);
    terms.eccentricity = s / F;
    terms.secondEccentricity = s / (F - 1.0);

    // product first, then the true division: a * ((F - 1) / F) rounds differently
    terms.semiMinorAxis = ((F - 1.0) * a) / F;
    terms.polarRadius = (F * a) / (F - 1.0);
    terms.flattening = 1.0 / F;

    const double q = std::sin(latitude) * terms.eccentricity;
    terms.wFactor = std::sqrt(1.0 - q * q);
    const double p = std::cos(latitude) * terms.secondEccentricity;
    terms.vFactor = std::sqrt(p * p + 1.0);

    // N = c / V, M = c / V^3, R = c / V^2 as successive divisions, never by a power of V
    const double V = terms.vFactor;
    terms.primeVerticalRadius = terms.polarRadius / V;
    terms.meanRadius = terms.primeVerticalRadius / V;
    terms.meridianRadius = terms.meanRadius / V;
    return terms;
}

}  // namespace quorlin
