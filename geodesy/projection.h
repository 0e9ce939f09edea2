#pragma once
// Gauss-Krueger (transverse Mercator) forward projection onto a plane-rectangular zone.
//
// The series is written once, factored by what each term depends on: what depends on the zone
// alone (the origin's longitude and meridian arc) is its ZoneTerms, what depends on the
// latitude alone (the ellipsoid terms, the meridian arc, the powers of cos phi and tan phi and
// the coefficients they form) is a RowTerms, and what depends on the longitude alone (the
// longitude difference and its powers) is a ColumnTerms. ProjectCell joins a row and a column.
// A walk over a grid forms the zone's terms once per file, a row's once per row and a column's
// once per column, and a cell then costs the few products of ProjectCell; ProjectToPlane forms
// all three for its one point and joins them with the same ProjectCell, so the two give the
// same doubles by construction. Each coefficient is a bracket of the series that is evaluated
// before it meets the longitude difference, so the factoring changes no rounding.

#include <cstdint>

#include "geodesy/projection_params.h"

namespace quorlin {

// 3.141592653589793, the double nearest to pi.
inline constexpr double kPi = 3.141592653589793;

// The angle in radians of whole degrees, minutes and seconds:
// ((((60 * minutes + seconds) / 3600) * pi) + pi * degrees) / 180. The minutes and seconds are
// added whatever the sign of the degrees, so -5 degrees 30 minutes is -4.5 degrees.
double OriginAngle(std::int32_t degrees, std::int32_t minutes, double seconds);

// (degrees * pi) / 180: the product first, then the division, as OriginAngle forms an angle of
// whole degrees, so a point on a whole-degree origin meets it bit for bit and projects to
// exactly 0, 0.
inline double DegreesToRadians(double degrees) { return (degrees * kPi) / 180.0; }

// What a zone's projection keeps for every point.
struct ZoneTerms {
    double semiMajorAxis = 0.0;      // a, metres (params.radius)
    double inverseFlattening = 0.0;  // F (params.henpei)
    double scaleFactor = 0.0;        // m0
    double originLongitude = 0.0;    // lambda0, radians
    double originArc = 0.0;          // S0, metres along the meridian to the origin's latitude
};

// The coefficients of the powers of the longitude difference at one latitude.
struct RowTerms {
    double arcFromOrigin = 0.0;  // S - S0, metres
    double x2 = 0.0;             // ((N / 2) cos^2 phi) t, metres
    double x4 = 0.0;             // P4 ((cos^4 phi N / 24) t), metres
    double x6 = 0.0;             // P6 ((N / 720) cos^6 phi t), metres
    double x8 = 0.0;             // P8 ((N / 40320) cos^8 phi t), metres
    double y1 = 0.0;             // cos phi N, metres
    double y3 = 0.0;             // (cos^3 phi N / 6) Q3, metres
    double y5 = 0.0;             // Q5 ((N / 120) cos^5 phi), metres
    double y7 = 0.0;             // Q7 ((N / 5040) cos^7 phi), metres
};

// The longitude difference of one column and its powers.
struct ColumnTerms {
    double dl = 0.0;  // lambda - lambda0, radians
    double p2 = 0.0, p3 = 0.0, p4 = 0.0, p5 = 0.0, p6 = 0.0, p7 = 0.0, p8 = 0.0;
};

// The terms of the zone of params (its origin, m0 and ellipsoid).
ZoneTerms PrepareZoneTerms(const ProjectionParams& params);

// The terms of the row at latitude (radians) on the zone's ellipsoid.
RowTerms PrepareRowTerms(const ZoneTerms& zone, double latitude);

// The terms of the column at longitude (radians): its difference from the zone's central
// meridian, not wrapped into +-pi, and the powers of that difference.
ColumnTerms PrepareColumnTerms(const ZoneTerms& zone, double longitude);

// Projects the point where the row and the column meet: outX northward from the origin's
// parallel, outY eastward from the central meridian, metres, both multiplied by m0. The sums
// run as written: X adds T2 to S - S0, then T4, then takes away T6 and T8; Y takes U3, U5 and
// U7 from the first-order term in turn. T2 is (x2 dl) dl, the longitude difference multiplied
// in twice as the series is written, never x2 dl^2, which rounds differently. Inline: it runs
// for every cell of a walk.
inline void ProjectCell(const ZoneTerms& zone, const RowTerms& row, const ColumnTerms& column, double& outX,
                        double& outY) {
    const double dl = column.dl;
    const double T4 = row.x4 * column.p4;
    const double T2 = (row.x2 * dl) * dl;
    const double T6 = row.x6 * column.p6;
    const double T8 = row.x8 * column.p8;
    outX = (((T4 + (T2 + row.arcFromOrigin)) - T6) - T8) * zone.scaleFactor;
    const double U3 = row.y3 * column.p3;
    const double U5 = row.y5 * column.p5;
    const double U7 = column.p7 * row.y7;
    outY = ((((row.y1 * dl) - U3) - U5) - U7) * zone.scaleFactor;
}

// Projects the point at latitude and longitude (radians, on the ellipsoid of params) to the
// zone of params: outX northward from the origin's parallel, outY eastward from the central
// meridian, metres, both already multiplied by the scale factor m0. Both outputs are written
// on every call; nothing guards the latitude range or the longitude difference, which is not
// wrapped into +-pi. The zone's, the row's and the column's terms of the one point, joined by
// ProjectCell.
void ProjectToPlane(const ProjectionParams& params, double& outX, double& outY, double latitude, double longitude);

}  // namespace quorlin
