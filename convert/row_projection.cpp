/*
 * Evaluates the projection series in stages, so that a cell only joins numbers already worked out.
 * PrepareZoneTerms comes first; the row and column terms both need its result but not each other,
 * and ProjectCell multiplies them together. Both must come from the same ZoneTerms, since each
 * already has that zone's origin subtracted.
 */
#include "convert/row_projection.h"

#include <cmath>

#include "geodesy/ellipsoid_terms.h"
#include "geodesy/meridian_arc.h"
#include "geodesy/projection.h"

namespace quorlin {
namespace {

// Integer powers 2..8 by square-and-multiply from the lowest bit, as the per-point series
// forms them: x4 is (x2 * x2) and x7 is (x * x2) * x4.
struct Powers {
    // Each initialiser reads members set before it, so the declaration order below must stay as it
    // is.
    explicit Powers(double x)
        : p2(x * x), p3(x * p2), p4(p2 * p2), p5(x * p4), p6(p2 * p4), p7((x * p2) * p4), p8(p4 * p4) {}
    double p2, p3, p4, p5, p6, p7, p8;
};

// degrees to radians, the product first, as ProjectCellCentre converts them
double Radians(double degrees) { return (degrees * kPi) / 180.0; }

}  // namespace

ZoneTerms PrepareZoneTerms(const ProjectionParams& params) {
    ZoneTerms zone;
    zone.semiMajorAxis = params.radius;
    zone.inverseFlattening = params.henpei;
    zone.scaleFactor = params.m0;
    zone.originLongitude = OriginAngle(params.originLonDeg, params.originLonMin, params.originLonSec);
    // the arc reads only a and e, which do not depend on the latitude the terms are made for
    EllipsoidTerms terms = InitEllipsoidTerms(params.radius, params.henpei, 0.0);
    // Only the angle is replaced; anything else derived from latitude 0.0 stays, so these terms
    // serve the arc alone.
    terms.latitude = OriginAngle(params.originLatDeg, params.originLatMin, params.originLatSec);
    zone.originArc = MeridianArcLength(terms);
    return zone;
}

RowTerms PrepareRowTerms(const ZoneTerms& zone, double latitudeDegrees) {
    const double latitude = Radians(latitudeDegrees);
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
    // The brackets fix the order of rounding: regrouping a sum can change its last bits and break
    // the match with ProjectCellCentre.
    const double P4 = ((5.0 - t * t) + eta2 * 9.0) + (eta2 * 4.0) * eta2;
    row.x4 = P4 * ((cp.p4 * (N / 24.0)) * t);
    row.x2 = ((N * 0.5) * cp.p2) * t;
    const double P6 = ((((t * 58.0) * t - 61.0) - tp.p4) - eta2 * 270.0) + ((t * 330.0) * t) * eta2;
    row.x6 = P6 * (((N / 720.0) * cp.p6) * t);
    const double P8 = (((t * 3111.0) * t - 1385.0) - tp.p4 * 543.0) + tp.p6;
    row.x8 = P8 * (((N / 40320.0) * cp.p8) * t);

    row.y1 = cosPhi * N;
    // The sign suits the subtraction in ProjectCell: on the equator t is 0, Q3 is -1 - eta2 and y3
    // is negative, so subtracting its term increases outY east of the origin.
    const double Q3 = (t * t - 1.0) - eta2;
    row.y3 = (cp.p3 * (N / 6.0)) * Q3;
    const double Q5 = eta2 * ((t * 58.0) * t) + ((((t * 18.0) * t - 5.0) - tp.p4) - eta2 * 14.0);
    row.y5 = Q5 * ((N / 120.0) * cp.p5);
    const double Q7 = (((t * 479.0) * t - 61.0) - tp.p4 * 179.0) + tp.p6;
    row.y7 = Q7 * ((N / 5040.0) * cp.p7);
    return row;
}

ColumnTerms PrepareColumnTerms(const ZoneTerms& zone, double longitudeDegrees) {
    ColumnTerms column;
    // Negative west of the origin: 1 degree west gives dl about -0.01745, p2 about 0.000305 and p3
    // about -0.0000053.
    column.dl = Radians(longitudeDegrees) - zone.originLongitude;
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

void ProjectInRow(const ZoneTerms& zone, const RowTerms& row, double longitudeDegrees,
                  double& outY, double& outX) {
    ProjectCell(zone, row, PrepareColumnTerms(zone, longitudeDegrees), outY, outX);
}

}  // namespace quorlin
