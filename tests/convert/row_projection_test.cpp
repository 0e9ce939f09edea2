#include "convert/row_projection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "convert/projected_output.h"

namespace quorlin {
namespace {

std::string Hex(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", v);
    return buffer;
}

ProjectionParams Params(std::int32_t lonDeg, std::int32_t lonMin, double lonSec, std::int32_t latDeg,
                        std::int32_t latMin, double latSec, double m0, double radius, double henpei) {
    ProjectionParams p;
    p.originLonDeg = lonDeg;
    p.originLonMin = lonMin;
    p.originLonSec = lonSec;
    p.originLatDeg = latDeg;
    p.originLatMin = latMin;
    p.originLatSec = latSec;
    p.m0 = m0;
    p.radius = radius;
    p.henpei = henpei;
    return p;
}

// Row by row against the per-point projection, bit for bit, over every zone of the shipped
// settings with both datums, odd origins, and latitudes and longitudes far beyond Japan.
TEST(ProjectInRow, EqualsThePerPointProjectionBitForBit) {
    std::vector<ProjectionParams> params = {
        Params(139, 50, 0.0, 36, 0, 0.0, 0.9999, 6378137.0, 298.257222101),
        Params(129, 30, 0.0, 33, 0, 0.0, 0.9999, 6377397.155, 299.152813),
        Params(-5, 30, 12.5, -20, 15, 30.25, 1.0, 6378137.0, 298.257222101),
        Params(0, 0, 0.0, 0, 0, 0.0, 0.9996, 6378388.0, 297.0),
    };
    const std::string ini = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    for (std::int32_t zone = 1; zone <= 19; ++zone) {
        for (std::int32_t datum = 0; datum <= 1; ++datum) {
            ProjectionParams p;
            ASSERT_TRUE(PrepareZoneProjection(ini, zone, datum, p).ok()) << zone;
            params.push_back(p);
        }
    }
    std::mt19937_64 random(1914);
    std::uniform_real_distribution<double> japanLongitude(122.0, 154.0);
    std::uniform_real_distribution<double> anyLatitude(-89.0, 89.0);
    std::uniform_real_distribution<double> anyLongitude(-400.0, 400.0);
    std::uniform_int_distribution<int> steps(0, 4000);
    for (const ProjectionParams& p : params) {
        const ZoneTerms zone = PrepareZoneTerms(p);
        for (int rowIndex = 0; rowIndex < 300; ++rowIndex) {
            const bool near = rowIndex % 3 != 0;
            // rows on a grid of cell centres, as the walk forms them, and arbitrary ones
            const double latitude = near ? 35.75 - (steps(random) + 0.5) * (1.0 / 9000.0) : anyLatitude(random);
            const RowTerms row = PrepareRowTerms(zone, latitude);
            for (int cell = 0; cell < 60; ++cell) {
                const double longitude = near ? (cell % 2 == 0 ? japanLongitude(random) : 139.625 + (steps(random) + 0.5) * (1.0 / 9000.0))
                                              : anyLongitude(random);
                double y = 0.0;
                double x = 0.0;
                ProjectInRow(zone, row, longitude, y, x);
                double refY = 0.0;
                double refX = 0.0;
                ProjectCellCentre(p, latitude, longitude, refY, refX);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(y), std::bit_cast<std::uint64_t>(refY))
                    << "Y at " << Hex(latitude) << " " << Hex(longitude) << ": " << Hex(y) << " vs " << Hex(refY);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(refX))
                    << "X at " << Hex(latitude) << " " << Hex(longitude) << ": " << Hex(x) << " vs " << Hex(refX);
            }
        }
    }
}

}  // namespace
}  // namespace quorlin
