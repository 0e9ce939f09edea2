#include "convert/row_projection.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "convert/converter.h"
#include "convert/string_sink.h"
#include "convert/projected_output.h"
#include "demxml/line_reader.h"
#include "tests/convert/dem_fixtures.h"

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

// The walk keeps what depends on the row or the column alone (the latitude's and the
// longitude's texts, a zone's row and column terms) and reuses it; whatever the start point,
// the scan order or the size of the numbers, its lines are those printed cell by cell, in the
// walk's order (the advance rule written out here once more).
TEST(WalkGrid, LinesEqualThoseOfEachCellOnItsOwn) {
    const std::string ini = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    testing::TileSpec base;
    base.lower = "35.7 139.7";
    base.upper = "35.75 139.85";
    base.low = "0 0";
    base.high = "5 3";
    testing::TileSpec belowLow = base;
    belowLow.low = "2 0";
    belowLow.start = "0 0";  // a short first row left of the low limit
    testing::TileSpec beyondHigh = base;
    beyondHigh.start = "7 1";  // a first cell right of the high limit
    testing::TileSpec fromNorthEast = base;
    fromNorthEast.order = "-x-y";
    testing::TileSpec huge = base;
    huge.upper = "35.75 1e30";  // longitudes whose texts are too long to keep
    for (const std::int32_t zone : {0, 9}) {
        for (const testing::TileSpec& shape : {base, belowLow, beyondHigh, fromNorthEast, huge}) {
            SCOPED_TRACE("zone " + std::to_string(zone) + ": " + shape.low + " / " + shape.start + " / " + shape.order + " / " + shape.upper);
            std::vector<std::string> values;
            for (int i = 0; i < 30; ++i) values.push_back(i % 7 == 3 ? "-9999." : std::to_string(100 + i) + (i % 2 == 0 ? ".5" : ".25"));
            DemInputFile input;
            input.OpenText(testing::GmlTile(shape, testing::Tuples(values)));
            ConversionPlan plan;
            ASSERT_TRUE(PlanConversion(input, ini, zone, plan).ok());
            StringSink sink;
            std::uint64_t cells = 0;
            ASSERT_TRUE(WalkGrid(input, plan, 0, sink, cells).ok());

            std::string expected;
            std::int64_t column = plan.header.startX;
            std::int64_t row = plan.header.startY;
            for (const std::string& v : values) {
                if (row > plan.header.highY) break;
                const double latitude = static_cast<double>(row) * plan.latitudeStep + plan.latitudeStep * 0.5 + plan.latitudeOrigin;
                const double longitude = static_cast<double>(column) * plan.longitudeStep + plan.longitudeStep * 0.5 + plan.longitudeOrigin;
                if (v != "-9999.") {
                    if (zone == 0) {
                        AppendCsvLine(expected, latitude, longitude, ParseLeadingDouble(v));
                    } else {
                        double y = 0.0;
                        double x = 0.0;
                        ProjectCellCentre(plan.projection, latitude, longitude, y, x);
                        if (std::isfinite(y) && std::isfinite(x)) AppendCsvLine(expected, y, x, ParseLeadingDouble(v));
                    }
                }
                ++column;
                if (column > plan.header.highX) column = plan.header.lowX;
                if (column == plan.header.lowX) ++row;
            }
            EXPECT_EQ(sink.text, expected);
        }
    }
}

}  // namespace
}  // namespace quorlin
