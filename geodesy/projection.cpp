#include "geodesy/projection.h"

#include <cmath>

#include "geodesy/ellipsoid_terms.h"
#include "geodesy/meridian_arc.h"

namespace quorlin {
namespace {

// Integer powers 2..8 by square-and-multiply from the lowest bit of n. x4 is (x2 * x2), never
// x * x * x * x, and x7 is (x * x2) * x4: another grouping moves the 12th printed decimal.
struct Powers {
    explicit Powers(double x)
        : p2(x * x),
          p3(x * p2),
          p4(p2 * p2),
          p5(x * p4),
          p6(p2 * p4),
          p7((x * p2) * p4),
          p8(p4 * p4) {}
    double p2, p3, p4, p5, p6, p7, p8;
};

}  // namespace

double OriginAngle(std::int32_t degrees, std::int32_t minutes, double seconds) {
    // 60 * minutes is an integer product; 64 bits so that a saturated minutes field cannot
    // overflow, with the same value as the 32-bit product wherever that one fits
    const double minuteSeconds = static_cast<double>(std::int64_t{60} * minutes);
    return ((((minuteSeconds + seconds) / 3600.0) * kPi) + kPi * static_cast<double>(degrees)) /
           180.0;
}

void ProjectToPlane(const ProjectionParams& params, double& outX, double& outY, double latitude,
                    double longitude) {
    const double originLongitude =
        OriginAngle(params.originLonDeg, params.originLonMin, params.originLonSec);
    EllipsoidTerms terms = InitEllipsoidTerms(params.radius, params.henpei, latitude);
    const double originLatitude =
        OriginAngle(params.originLatDeg, params.originLatMin, params.originLatSec);

    // both arcs use the terms of the point; only the latitude differs (the arc reads a and e,
    // which do not depend on the latitude)
    terms.latitude = originLatitude;
    const double arcOrigin = MeridianArcLength(terms);
    terms.latitude = latitude;
    const double arc = MeridianArcLength(terms);

    const double t = std::tan(latitude);
    const double cosPhi = std::cos(latitude);
    const double p = terms.secondEccentricity * cosPhi;
    const double eta2 = p * p;
    const double dl = longitude - originLongitude;
    const double N = terms.primeVerticalRadius;
    const double m0 = params.m0;

    const Powers tp(t);
    const Powers cp(cosPhi);
    const Powers lp(dl);

    // X, northward. The brackets are the evaluation order; t * cos^2 phi stands for
    // sin phi * cos phi in the second-order term.
    const double P4 = ((5.0 - t * t) + eta2 * 9.0) + (eta2 * 4.0) * eta2;
    const double T4 = (P4 * ((cp.p4 * (N / 24.0)) * t)) * lp.p4;
    const double T2 = ((((N * 0.5) * cp.p2) * t) * dl) * dl;
    const double P6 = ((((t * 58.0) * t - 61.0) - tp.p4) - eta2 * 270.0) + ((t * 330.0) * t) * eta2;
    const double T6 = (P6 * (((N / 720.0) * cp.p6) * t)) * lp.p6;
    const double P8 = (((t * 3111.0) * t - 1385.0) - tp.p4 * 543.0) + tp.p6;
    const double T8 = (P8 * (((N / 40320.0) * cp.p8) * t)) * lp.p8;
    outX = (((T4 + (T2 + (arc - arcOrigin))) - T6) - T8) * m0;

    // Y, eastward
    const double Q3 = (t * t - 1.0) - eta2;
    const double U3 = ((cp.p3 * (N / 6.0)) * Q3) * lp.p3;
    const double Q5 = eta2 * ((t * 58.0) * t) + ((((t * 18.0) * t - 5.0) - tp.p4) - eta2 * 14.0);
    const double U5 = (Q5 * ((N / 120.0) * cp.p5)) * lp.p5;
    const double Q7 = (((t * 479.0) * t - 61.0) - tp.p4 * 179.0) + tp.p6;
    const double U7 = lp.p7 * (Q7 * ((N / 5040.0) * cp.p7));
    outY = (((((cosPhi * N) * dl) - U3) - U5) - U7) * m0;
}

}  // namespace quorlin
