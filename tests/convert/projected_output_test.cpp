/*
 * Checks the conversion of tiles to plane coordinates, from settings file to CSV. Most tests write
 * a tile and a settings file into a temporary folder, convert the tile and read the CSV back as
 * numbers. Positions are held against figures from PROJ, the ellipsoid against the datum of the
 * tile, and unusable settings against the reason they must give. One test calls the projection
 * directly, and the last one converts a real tile when it is there.
 */
#include "convert/projected_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_text.h"
#include "convert/converter.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace quorlin {
namespace {

using testing::ExampleTile;
using testing::GmlTile;
using ::testing::HasSubstr;
using testing::kExampleValues;
using testing::TileSpec;
using testing::Tuples;

// Zone 3's origin is the first written cell centre of the default tile (latitude 0.75,
// longitude 0.25), so that line must read 0 and 0.
std::string Settings(const std::string& constants) {
    // An origin is longitude and then latitude, each as degrees, minutes and seconds. For zone 3
    // that is 0 + 15/60 = 0.25 east and 0 + 45/60 = 0.75 north. The constants come last, so text
    // added after them can open a further section.
    return "[coordinate]\n3=0,15,0, 0,45,0\n9=139,50,0, 36,0,0\n[constant]\n" + constants;
}
// In radius and henpei, field 0 serves the JGD tiles and field 1 the others. m0 has a single field
// for both.
const std::string kConstants = "radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\nm0=0.9999\n";

// The three lists run in parallel: index i in each belongs to line i of the CSV.
struct CsvField {
    std::vector<double> y, x, elevation;
};

CsvField ReadCsv(const std::string& csv) {
    CsvField f;
    std::size_t at = 0;
    while (at < csv.size()) {
        std::size_t end = csv.find("\r\n", at);
        if (end == std::string::npos) end = csv.size();
        const std::string_view line(csv.data() + at, end - at);
        const std::size_t c1 = line.find(',');
        const std::size_t c2 = line.find(',', c1 + 1);
        f.y.push_back(ParseLeadingDouble(line.substr(0, c1)));
        f.x.push_back(ParseLeadingDouble(line.substr(c1 + 1, c2 - c1 - 1)));
        f.elevation.push_back(ParseLeadingDouble(line.substr(c2 + 1)));
        at = end + 2;
    }
    return f;
}

TEST(ProjectedOutput, OriginCellIsZeroAndLinesStartWithTheEastwardCoordinate) {
    testing::TempDir dir;
    const std::string ini = dir.File("quorlin.ini");
    testing::WriteFile(ini, Settings(kConstants));
    testing::WriteFile(dir.File("tile.xml"), ExampleTile());
    const ConversionResult r = ConvertDemFile(dir.File("tile.xml"), dir.File("tile.csv"), ini, 3, 0);
    ASSERT_TRUE(r.ok()) << r.reason();
    const std::string csv = testing::ReadFile(dir.File("tile.csv"));
    // Compared as text to pin the format as well: twelve decimals for the coordinates, two for the
    // elevation, and no minus sign, which a negative zero would print.
    EXPECT_TRUE(csv.starts_with("0.000000000000,0.000000000000,12.30\r\n")) << csv;
    // the second cell lies 1 degree east of the origin on its parallel: about 111 km east and,
    // from the curvature of the parallel, some metres north (PROJ tmerc: 111304.5738 m east,
    // 12.7151 m north)
    const CsvField f = ReadCsv(csv);
    // Must stop the test on a mismatch, since the lines below index the second entry.
    ASSERT_EQ(f.y.size(), 4u);
    EXPECT_NEAR(f.y[1], 111304.5738, 0.001);
    EXPECT_NEAR(f.x[1], 12.7151, 0.001);
    EXPECT_EQ(f.elevation[1], 15.0);
}

TEST(ProjectedOutput, CellCentreInDegrees) {
    ProjectionParams p;
    // The minutes and seconds not set here must default to 0, or the origin would not be 36 N, 138
    // + 30/60 = 138.5 E and the first check below would fail.
    p.originLonDeg = 138;
    p.originLonMin = 30;
    p.originLatDeg = 36;
    p.m0 = 0.9999;
    p.radius = 6378137.0;
    p.henpei = 298.257222101;
    // Start away from 0, so that the zeros expected below prove the call wrote both results.
    double y = 1.0;
    double x = 1.0;
    ProjectCellCentre(p, 36.0, 138.5, y, x);
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(x, 0.0);
    // the tile corner 35.25 N 138.5125 E, PROJ tmerc on GRS80: 1137.5069 m east, -83205.6592 m north
    ProjectCellCentre(p, 35.25, 138.5125, y, x);
    EXPECT_NEAR(y, 1137.5069, 0.001);
    EXPECT_NEAR(x, -83205.6592, 0.001);
}

TEST(ProjectedOutput, EachFileUsesTheEllipsoidOfItsDatum) {
    testing::TempDir dir;
    // a tile just north of zone 9's origin
    TileSpec jgdSpec;
    jgdSpec.lower = "36 139.8";
    jgdSpec.upper = "36.01 139.9";
    TileSpec tokyo = jgdSpec;
    // Corners and values stay equal, so any difference between the two outputs comes from the
    // datum alone.
    tokyo.jgd = false;
    testing::WriteFile(dir.File("jgd.xml"), GmlTile(jgdSpec, Tuples(kExampleValues)));
    testing::WriteFile(dir.File("tokyo.xml"), GmlTile(tokyo, Tuples(kExampleValues)));
    // one datum's field unusable at a time shows which field each file reads
    struct Case {
        const char* name;
        std::string constants;
        bool jgdOk;
        bool tokyoOk;
        std::string reason;
    };
    // A radius with one field leaves field 0 for the JGD tile, which converts, while the other
    // tile asks for field 1 and is refused. A henpei of 0.5 in field 0 turns that round.
    const Case cases[] = {
        {"both usable", kConstants, true, true, ""},
        {"only field 0 of radius", "radius=6378137\nhenpei=298.257222101,299.152813\nm0=0.9999\n", true, false,
         "\"radius\" in [constant] of the settings file " + dir.File("quorlin.ini") + " has no field 1"},
        {"field 0 of henpei unusable", "radius=6378137,6377397.155\nhenpei=0.5,299.152813\nm0=0.9999\n", false, true,
         "\"henpei\" in [constant] of the settings file " + dir.File("quorlin.ini") +
             " is \"0.5\", not a number above 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(dir.File("quorlin.ini"), Settings(c.constants));
        const ConversionResult jgd =
            ConvertDemFile(dir.File("jgd.xml"), dir.File("jgd.csv"), dir.File("quorlin.ini"), 9, 0);
        const ConversionResult old =
            ConvertDemFile(dir.File("tokyo.xml"), dir.File("tokyo.csv"), dir.File("quorlin.ini"), 9, 0);
        EXPECT_EQ(jgd.ok(), c.jgdOk) << jgd.reason();
        EXPECT_EQ(old.ok(), c.tokyoOk) << old.reason();
        // The two reasons are joined so that the row need not say which file failed. The empty
        // reason of the first row matches any text.
        EXPECT_THAT(jgd.reason() + old.reason(), HasSubstr(c.reason));
        if (c.jgdOk && c.tokyoOk) {
            // the same point on the two ellipsoids: apart, but by metres, not kilometres
            const CsvField a = ReadCsv(testing::ReadFile(dir.File("jgd.csv")));
            const CsvField b = ReadCsv(testing::ReadFile(dir.File("tokyo.csv")));
            ASSERT_EQ(a.y.size(), b.y.size());
            for (std::size_t i = 0; i < a.y.size(); ++i) {
                // Only the eastward values must differ. A cell centre on the zone's central
                // meridian, 139 + 50/60 = 139.8333 E, would give 0 on both ellipsoids, so the tile
                // must keep its centres off that line.
                EXPECT_NE(a.y[i], b.y[i]);
                EXPECT_NEAR(a.y[i], b.y[i], 1000.0);
                EXPECT_NEAR(a.x[i], b.x[i], 1000.0);
            }
        }
        // Keeps the next case from reading a CSV that this one wrote.
        std::remove(dir.File("jgd.csv").c_str());
        std::remove(dir.File("tokyo.csv").c_str());
    }
}

TEST(ProjectedOutput, RefusesAZoneItCannotPlace) {
    testing::TempDir dir;
    const std::string ini = dir.File("quorlin.ini");
    const std::string in = " of the settings file " + ini;
    struct Case {
        const char* name;
        // Empty means that no settings file is written at all.
        std::string settings;
        std::int32_t zone;
        // Every part must occur in the reason, in any order.
        std::vector<std::string> reason;
    };
    // Zone keys match as whole text, so 09 does not serve zone 9. The row for zone 5 adds a second
    // [coordinate] section after [constant], and its message shows that entries there are found
    // too. A key keeps the blank before its equals sign and is then not m0. An entry that is
    // present but empty gets another message than a missing one. 1e999 overflows a double and is
    // refused like any other infinite value.
    const Case cases[] = {
        {"settings file missing",
         "",
         9,
         {"settings file " + ini + ": cannot open for reading: No such file or directory"}},
        {"zone key written with a leading zero",
         "[coordinate]\n09=139,50,0, 36,0,0\n[constant]\n" + kConstants,
         9,
         {"zone 9 is not in the settings file " + ini + ": no entry \"9\" in [coordinate]"}},
        {"zone 12 is not the key 1 or 120",
         "[coordinate]\n1=129,30,0, 33,0,0\n120=1,0,0, 1,0,0\n[constant]\n" + kConstants,
         12,
         {"zone 12 is not in the settings file", "no entry \"12\""}},
        {"origin without its latitude",
         Settings(kConstants) + "[coordinate]\n5=135,30,15.5\n",
         5,
         {"zone 5: entry \"5\" in [coordinate]" + in + " has 3 fields, too few"}},
        {"origin seconds not finite",
         "[coordinate]\n5=135,30,inf, 34,45,30\n[constant]\n" + kConstants,
         5,
         {"zone 5: entry \"5\" in [coordinate]", "not a finite number"}},
        {"radius missing",
         Settings("henpei=298.257222101,299.152813\nm0=0.9999\n"),
         9,
         {"zone 9: no \"radius\" entry in [constant]" + in}},
        {"henpei missing",
         Settings("radius=6378137,6377397.155\nm0=0.9999\n"),
         9,
         {"zone 9: no \"henpei\" entry in [constant]" + in}},
        {"m0 missing",
         Settings("radius=6378137,6377397.155\nhenpei=298.257222101,299.152813\n"),
         9,
         {"zone 9: no \"m0\" entry in [constant]" + in}},
        {"m0 key with a blank before =",
         Settings("radius=6378137\nhenpei=298.257222101\nm0 =0.9999\n"),
         9,
         {"no \"m0\" entry"}},
        {"radius 0",
         Settings("radius=0,0\nhenpei=298.257222101,299.152813\nm0=0.9999\n"),
         9,
         {"zone 9: \"radius\" in [constant]" + in + " is \"0\", not a number above 0"}},
        {"radius not a number",
         Settings("radius=abc\nhenpei=298.257222101,299.152813\nm0=0.9999\n"),
         9,
         {"\"radius\"", "is \"abc\", not a number above 0"}},
        {"radius infinite",
         Settings("radius=1e999\nhenpei=298.257222101,299.152813\nm0=0.9999\n"),
         9,
         {"\"radius\"", "is \"1e999\""}},
        {"henpei 1 divides by zero",
         Settings("radius=6378137\nhenpei=1\nm0=0.9999\n"),
         9,
         {"\"henpei\"", "not a number above 1"}},
        {"henpei nan", Settings("radius=6378137\nhenpei=nan\nm0=0.9999\n"), 9, {"\"henpei\"", "is \"nan\""}},
        {"m0 negative",
         Settings("radius=6378137\nhenpei=298.257222101\nm0=-0.9999\n"),
         9,
         {"zone 9: \"m0\"", "is \"-0.9999\", not a number above 0"}},
        {"m0 empty",
         Settings("radius=6378137\nhenpei=298.257222101\nm0=\n"),
         9,
         {"zone 9: \"m0\"", "has no field 0 (the scale factor)"}},
    };
    testing::WriteFile(dir.File("tile.xml"), ExampleTile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, because the row without settings would otherwise find the file of the row
        // before it. In the first round there is nothing to remove, and the result is ignored.
        std::remove(ini.c_str());
        if (!c.settings.empty()) testing::WriteFile(ini, c.settings);
        const ConversionResult r = ConvertDemFile(dir.File("tile.xml"), dir.File("tile.csv"), ini, c.zone, 0);
        EXPECT_FALSE(r.ok());
        for (const std::string& part : c.reason) EXPECT_THAT(r.reason(), HasSubstr(part));
        // A refused conversion must leave no output behind. All rows share this path, so a
        // leftover would also fail the rows after it.
        EXPECT_FALSE(testing::FileExists(dir.File("tile.csv")));
    }
    // BL never reads the settings file
    std::remove(ini.c_str());
    const ConversionResult bl = ConvertDemFile(dir.File("tile.xml"), dir.File("tile.csv"), ini, 0, 0);
    EXPECT_TRUE(bl.ok()) << bl.reason();
}

// The tile spans 35.25..35.258333333 N, 138.5..138.5125 E; in zone 8 (origin 36 N, 138 30' E)
// its corners lie at Y 0..1137.51 m and X -83205.73..-82281.21 m (PROJ tmerc on GRS80), so every
// cell centre must fall inside that box.
TEST(ProjectedOutput, RealFiveMetreTileInZoneEight) {
    const std::string tile = QUORLIN_SAMPLE_TILE;
    // The sample is optional, so its absence skips the test and does not fail it.
    if (!testing::FileExists(tile)) GTEST_SKIP() << "sample tile not found: " << tile;
    testing::TempDir dir;
    const std::string ini = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    const ConversionResult r = ConvertDemFile(tile, dir.File("zone8.csv"), ini, 8, 0);
    ASSERT_TRUE(r.ok()) << r.reason();
    // Zone 0 walks the same cells without projecting them. Its line i is therefore the same cell
    // as line i of the zone 8 file, and serves as the reference for count and elevation.
    const ConversionResult bl = ConvertDemFile(tile, dir.File("bl.csv"), ini, 0, 0);
    ASSERT_TRUE(bl.ok()) << bl.reason();
    EXPECT_EQ(r->cellsWritten, bl->cellsWritten);

    const CsvField zone = ReadCsv(testing::ReadFile(dir.File("zone8.csv")));
    const CsvField geo = ReadCsv(testing::ReadFile(dir.File("bl.csv")));
    ASSERT_EQ(zone.y.size(), geo.y.size());
    int outside = 0;
    for (std::size_t i = 0; i < zone.y.size(); ++i) {
        // Written as a negated whole, so that NaN counts as outside: each comparison with NaN is
        // false. The limits are strict because a cell centre lies half a cell inside the tile's
        // edge, even at the western edge, where Y is 0.
        if (!(zone.y[i] > 0.0 && zone.y[i] < 1137.51 && zone.x[i] > -83205.73 && zone.x[i] < -82281.21)) {
            // Reports only the first five cells, so that a wrong projection does not flood the
            // log. All of them are counted for the check after the loop.
            if (++outside <= 5) ADD_FAILURE() << "cell " << i << " at Y " << zone.y[i] << ", X " << zone.x[i];
        }
        EXPECT_EQ(zone.elevation[i], geo.elevation[i]);
    }
    EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace quorlin
