#pragma once
// The projection of the cell centres one row at a time. All cells of a row share their
// latitude, so every term of the Gauss-Krueger series that depends on the latitude alone (the
// ellipsoid terms, the meridian arc, the powers of cos phi and tan phi and the coefficients
// they form) is computed once per row, and the origin's meridian arc once per file; a cell
// then costs only the powers of its longitude difference. Every result equals
// ProjectCellCentre's bit for bit: each coefficient is a bracket that the per-point series
// evaluates before it meets the longitude difference.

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

ZoneTerms PrepareZoneTerms(const ProjectionParams& params);

// The terms of the row whose cell centres lie at latitudeDegrees.
RowTerms PrepareRowTerms(const ZoneTerms& zone, double latitudeDegrees);

// Projects the cell centre at longitudeDegrees on the row; outY eastward, outX northward,
// metres, as ProjectCellCentre gives them.
void ProjectInRow(const ZoneTerms& zone, const RowTerms& row, double longitudeDegrees,
                  double& outY, double& outX);

}  // namespace quorlin
