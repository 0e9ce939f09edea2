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
        : p2(x * x), p3(x * p2), p4(p2 * p2), p5(x * p4), p6(p2 * p4), p7((x * p2) * p4), p8(p4 * p4) {}
    double p2, p3, p4, p5, p6, p7, p8;
};

}  // namespace

double OriginAngle(std::int32_t degrees, std::int32_t minutes, double seconds) {
    // 60 * minutes is an integer product; 64 bits so that a saturated minutes field cannot
    // overflow, with the same value as the 32-bit product wherever that one fits
    const double minuteSeconds = static_cast<double>(std::int64_t{60} * minutes);
    return ((((minuteSeconds + seconds) / 3600.0) * kPi) + kPi * static_cast<double>(degrees)) / 180.0;
}

ZoneTerms PrepareZoneTerms(const ProjectionParams& params) {
    ZoneTerms zone;
    zone.semiMajorAxis = params.radius;
    zone.inverseFlattening = params.henpei;
    zone.scaleFactor = params.m0;
    zone.originLongitude = OriginAngle(params.originLonDeg, params.originLonMin, params.originLonSec);
    // the origin's arc and every point's come from the same a and e: the arc reads no other
    // field, and neither depends on the latitude the terms are made for
    EllipsoidTerms terms = InitEllipsoidTerms(params.radius, params.henpei, 0.0);
    terms.latitude = OriginAngle(params.originLatDeg, params.originLatMin, params.originLatSec);
    zone.originArc = MeridianArcLength(terms);
    return zone;
}

RowTerms PrepareRowTerms(const ZoneTerms& zone, double latitude) {
    const EllipsoidTerms terms = InitEllipsoidTerms(zone.semiMajorAxis, zone.inverseFlattening, latitude);
    const double arc = MeridianArcLength(terms);

    const double t = std::tan(latitude);
    const double cosPhi = std::cos(latitude);
    const double p = terms.secondEccentricity * cosPhi;
    const double eta2 = p * p;
    const double N = terms.primeVerticalRadius;
    const Powers tp(t);
    const Powers cp(cosPhi);

    RowTerms row;
    row.arcFromOrigin = arc - zone.originArc;

    // X, northward. The brackets are the evaluation order; t * cos^2 phi stands for
    // sin phi * cos phi in the second-order term. Each coefficient is complete before
    // ProjectCell multiplies it by its power of the longitude difference.
    const double P4 = ((5.0 - t * t) + eta2 * 9.0) + (eta2 * 4.0) * eta2;
    row.x4 = P4 * ((cp.p4 * (N / 24.0)) * t);
    row.x2 = ((N * 0.5) * cp.p2) * t;
    const double P6 = ((((t * 58.0) * t - 61.0) - tp.p4) - eta2 * 270.0) + ((t * 330.0) * t) * eta2;
    row.x6 = P6 * (((N / 720.0) * cp.p6) * t);
    const double P8 = (((t * 3111.0) * t - 1385.0) - tp.p4 * 543.0) + tp.p6;
    row.x8 = P8 * (((N / 40320.0) * cp.p8) * t);

    // Y, eastward
    row.y1 = cosPhi * N;
    const double Q3 = (t * t - 1.0) - eta2;
    row.y3 = (cp.p3 * (N / 6.0)) * Q3;
    const double Q5 = eta2 * ((t * 58.0) * t) + ((((t * 18.0) * t - 5.0) - tp.p4) - eta2 * 14.0);
    row.y5 = Q5 * ((N / 120.0) * cp.p5);
    const double Q7 = (((t * 479.0) * t - 61.0) - tp.p4 * 179.0) + tp.p6;
    row.y7 = Q7 * ((N / 5040.0) * cp.p7);
    return row;
}

ColumnTerms PrepareColumnTerms(const ZoneTerms& zone, double longitude) {
    ColumnTerms column;
    column.dl = longitude - zone.originLongitude;
    const Powers lp(column.dl);
    column.p2 = lp.p2;
    column.p3 = lp.p3;
    column.p4 = lp.p4;
    column.p5 = lp.p5;
    column.p6 = lp.p6;
    column.p7 = lp.p7;
    column.p8 = lp.p8;
    return column;
}

void ProjectToPlane(const ProjectionParams& params, double& outX, double& outY, double latitude, double longitude) {
    const ZoneTerms zone = PrepareZoneTerms(params);
    ProjectCell(zone, PrepareRowTerms(zone, latitude), PrepareColumnTerms(zone, longitude), outX, outY);
}

}  // namespace quorlin
