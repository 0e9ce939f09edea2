/*
 * Checks the conversion of DEM text to CSV in stages: the plan made from the header, the walk over
 * the grid into a string, and whole files on disk. ConvertText joins the first two in memory,
 * handing one input to PlanConversion and then, with the finished plan, to WalkGrid. The file
 * tests call ConvertDemFile in a temporary folder, where they can also see what a refusal leaves
 * behind. Expected CSV text is compared byte for byte, CRLF included; one test works it out cell
 * by cell from the plan instead of listing it.
 */
#include "convert/converter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "convert/projected_output.h"
#include "demxml/line_reader.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/string_sink.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worked_example.h"

namespace quorlin {
namespace {

using testing::ExampleTile;
using testing::GmlTile;
using ::testing::HasSubstr;
using testing::JpsTile;
using testing::kExampleCsv;
using testing::kExampleValues;
using testing::StringSink;
using testing::TileSpec;
using testing::Tuples;

// Outcome of ConvertText: reason stays empty when ok is true, and csv stays empty when planning
// fails.
struct Converted {
    bool ok = false;
    std::string reason;
    std::string csv;
};

// Converts a DEM text held in memory with zone 0.
Converted ConvertText(const std::string& text, std::int32_t skip = 0) {
    DemInputFile input;
    input.OpenText(text);
    ConversionPlan plan;
    Converted out;
    // Planning has to come first, since the walk takes its steps, origins and limits from the
    // plan; a refusal here ends the conversion with ok still false.
    Status planned = PlanConversion(input, "", 0, plan);
    if (!planned.ok()) {
        out.reason = planned.reason();
        return out;
    }
    StringSink sink;
    std::uint64_t cells = 0;
    Status walked = WalkGrid(input, plan, skip, sink, cells);
    out.ok = walked.ok();
    out.reason = walked.ok() ? "" : walked.reason();
    // The sink's text is copied after a failed walk too, so a test must look at ok before it
    // trusts csv.
    out.csv = sink.text;
    return out;
}

// Both encodings are held against the same constant, so they are also shown to agree with each
// other.
TEST(ConvertDemFile, WorkedExampleInBothEncodings) {
    const Converted jps = ConvertText(JpsTile(kExampleValues));
    ASSERT_TRUE(jps.ok) << jps.reason;
    EXPECT_EQ(jps.csv, kExampleCsv);
    const Converted gml = ConvertText(ExampleTile());
    ASSERT_TRUE(gml.ok) << gml.reason;
    EXPECT_EQ(gml.csv, kExampleCsv);
}

// Dropping the CRs changes only the input; the expected CSV still has CRLF, so the output's line
// ends must not follow those of the input.
TEST(ConvertDemFile, LfInputGivesTheSameBytesAsCrLf) {
    std::string text = ExampleTile();
    std::string lf;
    for (char c : text) {
        if (c != '\r') lf.push_back(c);
    }
    EXPECT_EQ(ConvertText(lf).csv, kExampleCsv);
}

// Latitude (first field) of each written line, to check where cells land.
std::vector<std::string> Fields(const std::string& csv, int field) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < csv.size()) {
        // The text must end its lines in CRLF, because end + 2 steps over that pair to reach the
        // next line; an empty csv gives an empty list.
        const std::size_t end = csv.find("\r\n", at);
        std::string line = csv.substr(at, end - at);
        // Cuts one leading field per pass. For "0.5,1.5,2.00" and field 2 the line becomes
        // "1.5,2.00", then "2.00"; with no comma left, the last field is taken whole.
        for (int i = 0; i < field; ++i) line = line.substr(line.find(',') + 1);
        out.push_back(line.substr(0, line.find(',')));
        at = end + 2;
    }
    return out;
}

// Runs small grids whose cell centres can be worked out by hand, so a wrong wrap, a skipped
// advance or a swapped axis shows up as a wrong coordinate.
TEST(WalkGrid, AdvanceRuleThinningAndNoData) {
    // 4 x 2 grid over 0..4 degrees of longitude, 0..2 of latitude: steps of exactly 1
    struct Case {
        const char* name;
        TileSpec shape;
        std::vector<std::string> values;
        std::int32_t skip;
        const char* csv;
    };
    TileSpec grid;
    // Bounds are given latitude first, grid limits column first: "2 4" is 2 degrees north and 4
    // east, while "3 1" is column 3 and row 1.
    grid.lower = "0 0";
    grid.upper = "2 4";
    grid.high = "3 1";
    grid.order = "+x+y";
    TileSpec shortFirstRow = grid;
    // Columns 1 to 3 now share the 4 degrees of longitude, hence a cell size of 4/3.
    shortFirstRow.low = "1 0";
    shortFirstRow.start = "0 0";  // below the low column: cell 0 forms a first row of its own
    TileSpec startMidRow = grid;
    // Cells run through columns 2 and 3 of row 0 and then column 0 of row 1, giving longitudes
    // 2.5, 3.5 and 0.5.
    startMidRow.start = "2 0";
    TileSpec fromNorthEast = grid;
    fromNorthEast.order = "-x-y";
    // In the no-data case -999 is dropped and -998.99 kept, which pins the limit between them.
    // "nan" and "inf" write nothing, while "x" reads as 0 and lands at column 3 of row 1, its
    // place as the eighth value. With a skip of 1, six values from column 2 leave only the cell at
    // column 2, row 0.
    const Case cases[] = {
        {"rows beyond the high limit are ignored",
         grid,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         0,
         "0.500000000000,0.500000000000,1.00\r\n0.500000000000,1.500000000000,2.00\r\n"
         "0.500000000000,2.500000000000,3.00\r\n0.500000000000,3.500000000000,4.00\r\n"
         "1.500000000000,0.500000000000,5.00\r\n1.500000000000,1.500000000000,6.00\r\n"
         "1.500000000000,2.500000000000,7.00\r\n1.500000000000,3.500000000000,8.00\r\n"},
        {"a start column below the low limit makes a short first row",
         shortFirstRow,
         {"1", "2", "3", "4"},
         0,
         // cell size 4/3 degrees; column 0 lies one step west of the bounds
         "0.500000000000,0.666666666667,1.00\r\n1.500000000000,2.000000000000,2.00\r\n"
         "1.500000000000,3.333333333333,3.00\r\n1.500000000000,4.666666666667,4.00\r\n"},
        {"a start in mid row wraps to the low column",
         startMidRow,
         {"1", "2", "3"},
         0,
         "0.500000000000,2.500000000000,1.00\r\n0.500000000000,3.500000000000,2.00\r\n"
         "1.500000000000,0.500000000000,3.00\r\n"},
        {"thinning is anchored at index 0",
         startMidRow,
         {"1", "2", "3", "4", "5", "6"},
         1,
         "0.500000000000,2.500000000000,1.00\r\n"},
        {"no-data, -999 and a thinned cell still advance",
         grid,
         {"-9999.00", "-999", "-998.99", "0", "-9999.", "nan", "inf", "x"},
         0,
         "0.500000000000,2.500000000000,-998.99\r\n0.500000000000,3.500000000000,0.00\r\n"
         "1.500000000000,3.500000000000,0.00\r\n"},
        {"-x-y lists from the north-east corner",
         fromNorthEast,
         {"1", "2"},
         0,
         "1.500000000000,3.500000000000,1.00\r\n1.500000000000,2.500000000000,2.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = ConvertText(GmlTile(c.shape, Tuples(c.values)), c.skip);
        // A failed assertion leaves the whole test, so the cases after it do not run; the trace
        // above tells which one stopped it.
        ASSERT_TRUE(out.ok) << out.reason;
        EXPECT_EQ(out.csv, c.csv);
    }
}

TEST(WalkGrid, GmlTupleListBoundaries) {
    TileSpec grid;
    // a value on the closing line is no data line; a tuple without a comma takes its place
    // and writes nothing instead of repeating the previous value
    std::string text = GmlTile(grid, {"a,1", "no comma", "a,3"});
    const std::string close = "</gml:tupleList>";
    // Puts a tuple on the same line as the closing tag; its 99 must not appear among the heights.
    text.replace(text.find(close), close.size(), "a,99" + close);
    const Converted out = ConvertText(text);
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(Fields(out.csv, 2), (std::vector<std::string>{"1.00", "3.00"}));
    // The longitudes are two steps of 0.5 apart: the tuple without a comma used up the cell at
    // 0.75 without writing it.
    EXPECT_EQ(Fields(out.csv, 1), (std::vector<std::string>{"0.250000000000", "1.250000000000"}));
}

// The walk keeps what depends on the row or the column alone (the latitude's and the
// longitude's texts, a zone's row and column terms) and reuses it; whatever the start point,
// the scan order or the size of the numbers, its lines are those printed cell by cell, in the
// walk's order (the advance rule written out here once more): for a zone, those of
// ProjectCellCentre, one point at a time.
TEST(WalkGrid, LinesEqualThoseOfEachCellOnItsOwn) {
    const std::string ini = std::string(QUORLIN_SOURCE_DIR) + "/quorlin.ini";
    testing::TileSpec base;
    base.lower = "35.7 139.7";
    base.upper = "35.75 139.85";
    base.low = "0 0";
    base.high = "5 3";
    testing::TileSpec belowLow = base;
    belowLow.low = "2 0";
    // Columns 0 and 1 form the first row; reaching column 2, the low limit, starts row 1.
    belowLow.start = "0 0";  // a short first row left of the low limit
    testing::TileSpec beyondHigh = base;
    // The step from column 7 gives 8, beyond 5, so the walk wraps to column 0 of row 2 after a
    // single cell.
    beyondHigh.start = "7 1";  // a first cell right of the high limit
    testing::TileSpec fromNorthEast = base;
    fromNorthEast.order = "-x-y";
    testing::TileSpec huge = base;
    huge.upper = "35.75 1e30";  // longitudes whose texts are too long to keep
    for (const std::int32_t zone : {0, 9}) {
        for (const testing::TileSpec& shape : {base, belowLow, beyondHigh, fromNorthEast, huge}) {
            SCOPED_TRACE("zone " + std::to_string(zone) + ": " + shape.low + " / " + shape.start + " / " + shape.order +
                         " / " + shape.upper);
            std::vector<std::string> values;
            // Thirty values overrun the 24 cells of the 6 x 4 base grid, so the end at the high
            // row is tested too. Gaps at 3, 10 and 17 fall in columns 3, 4 and 5 of successive
            // rows there, so reused texts are met after gaps in different places.
            for (int i = 0; i < 30; ++i)
                values.push_back(i % 7 == 3 ? "-9999." : std::to_string(100 + i) + (i % 2 == 0 ? ".5" : ".25"));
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
                // Values left over once the rows run out are ignored, not counted as an error.
                if (row > plan.header.highY) break;
                // The centre lies half a step past the cell's edge. The index is used as it
                // stands, without taking off the low limit.
                const double latitude =
                    static_cast<double>(row) * plan.latitudeStep + plan.latitudeStep * 0.5 + plan.latitudeOrigin;
                const double longitude =
                    static_cast<double>(column) * plan.longitudeStep + plan.longitudeStep * 0.5 + plan.longitudeOrigin;
                if (v != "-9999.") {
                    if (zone == 0) {
                        AppendCsvLine(expected, latitude, longitude, ParseLeadingDouble(v));
                    } else {
                        double y = 0.0;
                        double x = 0.0;
                        ProjectCellCentre(plan.projection, latitude, longitude, y, x);
                        // A point whose projection is not finite gets no line, yet its cell still
                        // counts in the advance below.
                        if (std::isfinite(y) && std::isfinite(x)) AppendCsvLine(expected, y, x, ParseLeadingDouble(v));
                    }
                }
                // The advance stands outside the no-data check, so gaps keep their place. The wrap
                // must come before the comparison with the low column: from column 5 of the base
                // grid, 6 becomes 0, and only then does the row go up.
                ++column;
                if (column > plan.header.highX) column = plan.header.lowX;
                if (column == plan.header.lowX) ++row;
            }
            EXPECT_EQ(sink.text, expected);
        }
    }
}

// The refusals are reached through ConvertText with zone 0 and matched on part of the reason, so
// the wording around it may change.
TEST(PlanConversion, RefusesFilesThatCannotBePlaced) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    TileSpec noBounds;
    noBounds.upper = "";
    TileSpec noLow;
    noLow.low = "";
    TileSpec noHigh;
    noHigh.high = "";
    TileSpec noColumns;
    noColumns.high = "-1 1";
    TileSpec tooMany;
    // Both limits fit in 32 bits, but their count does not: 2147483647 + 2147483648 + 1 is
    // 4294967296.
    tooMany.low = "-2147483648 0";
    tooMany.high = "2147483647 1";
    TileSpec infinite;
    infinite.upper = "inf 1";
    TileSpec farOff;  // finite bounds and steps, but cell 2e9 lies at 2e9 * 2e300
    farOff.lower = "-1e300 -1e300";
    farOff.upper = "1e300 1e300";
    // Low and high column are equal, so one column spans the full 2e300, and 2e9 times that is
    // 4e309, above the largest double of about 1.8e308.
    farOff.low = "2000000000 0";
    farOff.high = "2000000000 1";
    // The byte order mark of little-endian UTF-16; the loop then writes a zero byte after each
    // ASCII character.
    std::string utf16 = "\xFF\xFE";
    for (char ch : std::string("<jps:DEM>\n")) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    // Once the loop has run, no LF is left in the text to end a line.
    std::string crOnly = GmlTile(TileSpec{}, {});
    for (char& ch : crOnly) {
        if (ch == '\n') ch = '\r';
    }
    const Case cases[] = {
        {"neither encoding", "<Dataset>\n<alti>1</alti>\n", "not a DEM file"},
        {"missing bound", GmlTile(noBounds, {}), "bounding box"},
        {"missing low limit", GmlTile(noLow, {}), "no low grid limit"},
        {"missing high limit", GmlTile(noHigh, {}), "no high grid limit"},
        {"no columns", GmlTile(noColumns, {}), "no columns"},
        {"count beyond 32 bits", GmlTile(tooMany, {}), "more columns"},
        {"bounds not finite", GmlTile(infinite, {}), "not finite"},
        {"cells beyond the range of doubles", GmlTile(farOff, {}), "beyond the range of numbers"},
        {"an empty file", "", "not a DEM file: the file is empty"},
        {"UTF-16 text", utf16, "not a DEM file: it is UTF-16 text"},
        {"lines ending in a lone CR", crOnly, "lines end in a lone CR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = ConvertText(c.text);
        EXPECT_FALSE(out.ok);
        EXPECT_THAT(out.reason, HasSubstr(c.reason));
    }
}

// A list shorter than its grid converts when it is closed, as the walk cases above show; it is the
// missing closing tag that is refused here.
TEST(WalkGrid, RefusesAGmlFileCutOffInsideTheTupleList) {
    std::string text = ExampleTile();
    text.resize(text.find("</gml:tupleList>"));
    const Converted out = ConvertText(text);
    EXPECT_FALSE(out.ok);
    EXPECT_THAT(out.reason, HasSubstr("ends inside the tuple list"));
}

TEST(PlanConversion, MissingStartPointStartsAtTheLowLimitAndDatumFollowsTheMarker) {
    TileSpec shape;
    shape.start = "";
    // A low column other than 0 tells a start taken from the low limit apart from a start at zero.
    shape.low = "1 0";
    shape.jgd = false;
    DemInputFile input;
    input.OpenText(GmlTile(shape, {}));
    ConversionPlan plan;
    ASSERT_TRUE(PlanConversion(input, "", 0, plan).ok());
    EXPECT_EQ(plan.header.startX, 1);
    EXPECT_EQ(plan.header.startY, 0);
    EXPECT_EQ(plan.datumIndex, 1);
    DemInputFile jgd;
    jgd.OpenText(GmlTile(TileSpec{}, {}));
    // The plan is used again on purpose to hold the index 1 from before, so planning must set it
    // anew to give 0.
    ASSERT_TRUE(PlanConversion(jgd, "", 0, plan).ok());
    EXPECT_EQ(plan.datumIndex, 0);
}

TEST(ConvertDemFile, WritesWholeFilesOrNothing) {
    testing::TempDir dir;
    const std::string input = dir.File("tile.xml");
    const std::string output = dir.File("tile.csv");
    testing::WriteFile(input, ExampleTile());

    ConversionResult ok = ConvertDemFile(input, output, "", 0, 0);
    ASSERT_TRUE(ok.ok()) << ok.reason();
    EXPECT_EQ(ok->cellsWritten, 4u);
    EXPECT_EQ(testing::ReadFile(output), kExampleCsv);

    // a failing conversion leaves the earlier CSV intact and nothing else behind
    testing::WriteFile(dir.File("bad.xml"), "<gml:x>\n");
    ConversionResult bad = ConvertDemFile(dir.File("bad.xml"), output, "", 0, 0);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(testing::ReadFile(output), kExampleCsv);
    // The full listing would show a leftover partial or temporary file as an extra name.
    EXPECT_EQ(testing::ListFolder(dir.path()), "bad.xml tile.csv tile.xml");

    // a conversion that writes no cell leaves an empty CSV
    testing::WriteFile(dir.File("empty.xml"), GmlTile(TileSpec{}, Tuples({"-9999."})));
    ConversionResult empty = ConvertDemFile(dir.File("empty.xml"), dir.File("empty.csv"), "", 0, 0);
    ASSERT_TRUE(empty.ok()) << empty.reason();
    EXPECT_TRUE(testing::FileExists(dir.File("empty.csv")));
    EXPECT_EQ(testing::ReadFile(dir.File("empty.csv")), "");
}

TEST(ConvertDemFile, RefusesToOverwriteItsInputAndReportsMissingFiles) {
    testing::TempDir dir;
    const std::string input = dir.File("tile");
    const std::string text = ExampleTile();
    testing::WriteFile(input, text);
    ConversionResult same = ConvertDemFile(input, input, "", 0, 0);
    EXPECT_FALSE(same.ok());
    EXPECT_THAT(same.reason(), HasSubstr("input file itself"));
    // Comparing the content shows that the refusal comes before the input is opened for writing or
    // emptied.
    EXPECT_EQ(testing::ReadFile(input), text);

    ConversionResult missing = ConvertDemFile(dir.File("none.xml"), dir.File("none.csv"), "", 0, 0);
    EXPECT_FALSE(missing.ok());
    EXPECT_THAT(missing.reason(), HasSubstr("No such file"));
    EXPECT_FALSE(testing::FileExists(dir.File("none.csv")));
}

// What the dialog hands over is converted as given: a folder is refused with its reason and
// leaves no CSV (a FIFO likewise: converter_posix_test.cpp).
TEST(ConvertDemFile, RefusesFolders) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.File("folder.xml"));
    ConversionResult folder = ConvertDemFile(dir.File("folder.xml"), dir.File("folder.csv"), "", 0, 0);
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(folder.reason(), "cannot open for reading: it is a folder");
    EXPECT_FALSE(testing::FileExists(dir.File("folder.csv")));
}

// Expected lines computed independently from the tile's header with the cell-centre formula
// (row 0 at the north edge, "+x-y"); 302 of the 33750 cells are "-9999." water cells.
TEST(ConvertDemFile, RealFiveMetreTile) {
    const std::string tile = QUORLIN_SAMPLE_TILE;
    // Without the sample the test counts as skipped, not failed, so a run without it checks
    // nothing here.
    if (!testing::FileExists(tile)) GTEST_SKIP() << "sample tile not found: " << tile;
    testing::TempDir dir;
    ConversionResult r = ConvertDemFile(tile, dir.File("tile.csv"), "", 0, 0);
    ASSERT_TRUE(r.ok()) << r.reason();
    // 33750 cells less the 302 of water.
    EXPECT_EQ(r->cellsWritten, 33448u);
    const std::string csv = testing::ReadFile(dir.File("tile.csv"));
    // The step is 1/18000 degree: the first centre lies half a step east of 138.5, the second a
    // full step further.
    EXPECT_TRUE(
        csv.starts_with("35.258305555223,138.500027777778,145.30\r\n35.258305555223,138.500083333333,145.10\r\n"))
        << csv.substr(0, 100);
    // Row 75, column 14: 14.5 steps east of 138.5 and 75 steps south of the first row. The leading
    // CRLF makes the match start at a line's beginning.
    EXPECT_THAT(csv, HasSubstr("\r\n35.254138888723,138.500805555556,217.37\r\n"));
    // Row 149, column 224, the last of 225 x 150 cells: 224.5 steps east of 138.5, so the count
    // did not drift over the water cells.
    EXPECT_TRUE(csv.ends_with("\r\n35.250027777777,138.512472222222,261.59\r\n"));
}

}  // namespace
}  // namespace quorlin
