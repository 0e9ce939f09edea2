// Compares the projection with PROJ's transverse Mercator ("tmerc", the Poder/Engsager series,
// accurate to far below a millimetre) for every zone of the delivered settings file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "common/text_line_reader.h"
#include "geodesy/projection.h"
#include "geodesy/projection_params.h"
#include "tests/support/cli_run.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

std::string Fixed(double v, int decimals) {
    std::string s;
    AppendFixed(s, v, decimals);
    return s;
}

using testing::Quote;

// Degrees of an origin written as whole degrees, minutes and seconds, computed apart from the
// code under test.
double DecimalDegrees(std::int32_t degrees, std::int32_t minutes, double seconds) {
    // Minutes and seconds are added whatever the sign of the degrees: -5, 30, 0 gives -4.5.
    // Dividing by 60.0 keeps the fraction that integer division would drop, so 139, 50, 0 gives
    // 139.8333.
    return degrees + minutes / 60.0 + seconds / 3600.0;
}

// Latitude comes first here but proj wants longitude first, so RunProj swaps them.
struct Point {
    double latitudeDegrees;
    double longitudeDegrees;
};

// PROJ's easting and northing (metres) for each point, or an empty list when it cannot run.
std::vector<std::pair<double, double>> RunProj(const std::string& program, const std::string& definition,
                                               const std::vector<Point>& points, const testing::TempDir& dir) {
    std::string input;
    for (const Point& pt : points) {
        input += Fixed(pt.longitudeDegrees, 15) + " " + Fixed(pt.latitudeDegrees, 15) + "\n";
    }
    // Every run with the same directory uses these two names, so runs must not overlap.
    const std::string in = dir.File("points.txt");
    const std::string out = dir.File("projected.txt");
    testing::WriteFile(in, input);
    // The program and both paths are quoted for the shell; the definition is not, so that it
    // splits into separate options. Six decimals print micrometres, a thousandth of the tolerance
    // the test allows.
    const std::string command = Quote(program) + " " + definition + " -f %.6f " + Quote(in) + " >" + Quote(out);
    // A nonzero exit status yields an empty list, which the caller recognises by its size.
    if (std::system(command.c_str()) != 0) return {};
    std::vector<std::pair<double, double>> result;
    TextLineReader reader;
    if (!reader.Open(out).ok()) return {};
    std::string line;
    while (reader.ReadString(line)) {
        const std::size_t tab = line.find_first_of("\t ");
        // One line without a separator voids the whole result, since dropping it would shift every
        // later point against its reference.
        if (tab == std::string::npos) return {};
        result.emplace_back(ParseLeadingDouble(line.substr(0, tab)), ParseLeadingDouble(line.substr(tab + 1)));
    }
    return result;
}

TEST(ProjectToPlane, AgreesWithProjWithinOneMillimetreInEveryZone) {
    const std::string program = QUORLIN_PROJ_PROGRAM;
    if (program.empty() || !testing::FileExists(program)) {
        GTEST_SKIP() << "PROJ's \"proj\" program not found (Debian package proj-bin)";
    }
    const std::string settings = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    testing::TempDir dir;
    // Seven offsets each way make a grid of 49 points up to 3 degrees from the origin, with the
    // origin itself and the central meridian among them. With 19 zones and 2 datums that is 1862
    // points in 38 runs of proj.
    const double offsets[] = {-3.0, -1.75, -0.5, 0.0, 0.25, 1.5, 3.0};
    double worst = 0.0;
    for (std::int32_t zone = 1; zone <= 19; ++zone) {
        for (std::int32_t datum : {0, 1}) {
            SCOPED_TRACE("zone " + FormatInt(zone) + ", datum " + FormatInt(datum));
            ProjectionParams p;
            ASSERT_TRUE(LoadProjectionParams(settings, zone, datum, p).ok());
            const double lat0 = DecimalDegrees(p.originLatDeg, p.originLatMin, p.originLatSec);
            const double lon0 = DecimalDegrees(p.originLonDeg, p.originLonMin, p.originLonSec);
            std::vector<Point> points;
            for (double dLat : offsets) {
                for (double dLon : offsets) points.push_back({lat0 + dLat, lon0 + dLon});
            }
            // Zero false easting and northing make proj count from the origin, as ProjectToPlane
            // does. The ellipsoid comes from the same loaded values, so both sides project the
            // same setup.
            const std::string definition = "+proj=tmerc +lat_0=" + Fixed(lat0, 15) + " +lon_0=" + Fixed(lon0, 15) +
                                           " +k=" + Fixed(p.m0, 15) + " +x_0=0 +y_0=0 +a=" + Fixed(p.radius, 6) +
                                           " +rf=" + Fixed(p.henpei, 12) + " +units=m +no_defs";
            const auto reference = RunProj(program, definition, points, dir);
            // Must stop here on a mismatch, because the loop below indexes reference by point.
            ASSERT_EQ(reference.size(), points.size()) << "proj failed: " << definition;
            for (std::size_t i = 0; i < points.size(); ++i) {
                const Point& pt = points[i];
                double x = 0.0;
                double y = 0.0;
                ProjectToPlane(p, x, y, (pt.latitudeDegrees * kPi) / 180.0, (pt.longitudeDegrees * kPi) / 180.0);
                const auto [easting, northing] = reference[i];
                // The axes are crossed: y is the easting and x the northing. The limit is 0.001 m.
                EXPECT_NEAR(y, easting, 0.001)
                    << "at " << Fixed(pt.latitudeDegrees, 6) << " " << Fixed(pt.longitudeDegrees, 6);
                EXPECT_NEAR(x, northing, 0.001)
                    << "at " << Fixed(pt.latitudeDegrees, 6) << " " << Fixed(pt.longitudeDegrees, 6);
                worst = std::max({worst, std::fabs(y - easting), std::fabs(x - northing)});
            }
        }
    }
    // Metres to millimetres; the value goes into the test report and decides nothing.
    RecordProperty("worst_difference_mm", Fixed(worst * 1000.0, 4));
}

}  // namespace
}  // namespace quorlin
