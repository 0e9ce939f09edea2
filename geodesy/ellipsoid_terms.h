#pragma once
// Quantities of an ellipsoid at one latitude, as the Gauss-Krueger series reads them.

namespace quorlin {

struct EllipsoidTerms {
    double semiMajorAxis;        // a, metres
    double semiMinorAxis;        // b, metres
    double polarRadius;          // c = a^2 / b, radius of curvature at the pole, metres
    double flattening;           // f = 1 / F
    double inverseFlattening;    // F
    double meridianRadius;       // M, radius of curvature along the meridian, metres
    double primeVerticalRadius;  // N, radius of curvature across the meridian, metres
    double vFactor;              // V = sqrt(1 + e'^2 cos^2 phi)
    double wFactor;              // W = sqrt(1 - e^2 sin^2 phi)
    double meanRadius;           // R = sqrt(M N), metres
    double eccentricity;         // e
    double secondEccentricity;   // e'
    double latitude;             // phi, radians
};

// The terms of the ellipsoid with semi-major axis a (metres) and inverse flattening F at the
// latitude phi (radians). Every value keeps its fixed order of operations, since the
// projected coordinates are printed to twelve decimals. F must be above 1 for finite terms.
EllipsoidTerms InitEllipsoidTerms(double semiMajorAxis, double inverseFlattening, double latitude);

}  // namespace quorlin
