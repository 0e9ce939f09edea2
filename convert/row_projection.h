#pragma once
// The projection of the cell centres row by row. All cells of a row share their latitude, so
// every term of the Gauss-Krueger series that depends on the latitude alone (the ellipsoid
// terms, the meridian arc, the powers of cos phi and tan phi and the coefficients they form)
// is computed once per row, and the origin's meridian arc once per file; likewise all cells
// of a column share their longitude difference and its powers. A cell then costs the few
// products that join the two. Every result equals ProjectCellCentre's bit for bit: each
// coefficient is a bracket that the per-point series evaluates before it meets the longitude
// difference, and each power is formed as it forms it.

#include "geodesy/projection_params.h"

namespace quorlin {

// What a zone's projection keeps for a whole file.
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

ZoneTerms PrepareZoneTerms(const ProjectionParams& params);

// The terms of the row whose cell centres lie at latitudeDegrees.
RowTerms PrepareRowTerms(const ZoneTerms& zone, double latitudeDegrees);

// The terms of the column whose cell centres lie at longitudeDegrees.
ColumnTerms PrepareColumnTerms(const ZoneTerms& zone, double longitudeDegrees);

// Projects the cell centre where the row and the column meet; outY eastward, outX northward,
// metres, as ProjectCellCentre gives them. Inline: it runs for every cell.
inline void ProjectCell(const ZoneTerms& zone, const RowTerms& row, const ColumnTerms& column,
                        double& outY, double& outX) {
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

// ProjectCell with the column's terms formed on the spot.
void ProjectInRow(const ZoneTerms& zone, const RowTerms& row, double longitudeDegrees,
                  double& outY, double& outX);

}  // namespace quorlin
