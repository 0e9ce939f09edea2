// What the product's header scan (ScanHeader) fills a GridHeader with, against values worked
// out by hand from the small headers below: a whole tile of each encoding, then each reader's
// rules (which line counts, which repeat wins, when it stops) in a table of its own.
// header_scan_test.cpp checks the same pass against the readers taken one by one.
#include "demxml/header_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "demxml/grid_header.h"
#include "demxml/line_reader.h"

namespace quorlin {
namespace {

// Values no reader would take, to show which fields the scan left alone.
constexpr double kNoBound = -1.0;
// Negative because the grid numbers in this file's texts are all 0 or more. The limits of a real
// tile start at 0, so a sentinel of 0 could not tell a field that was read from one that was left
// alone.
constexpr std::int32_t kUntouched = -77;
// The two order sentinels differ from each other, so a scan that mixed up x and y would show even
// where nothing was found. No order text in the cases below holds a question mark.
constexpr const char* kNoXOrder = "?x";
constexpr const char* kNoYOrder = "?y";

// Sets the same twelve fields that ExpectHeader compares. A field added to GridHeader has to be
// added in both places, or a scan that fails to fill it goes unnoticed.
GridHeader Sentinels() {
    GridHeader h;
    h.westBoundLongitude = h.eastBoundLongitude = h.southBoundLatitude = h.northBoundLatitude = kNoBound;
    h.lowX = h.lowY = h.highX = h.highY = h.startX = h.startY = kUntouched;
    h.xOrder = kNoXOrder;
    h.yOrder = kNoYOrder;
    return h;
}

// Keeps both results of one scan together, because neither is enough alone: the facts say whether
// a group was found, while the header can already hold part of a group whose flag is still false.
struct Scanned {
    HeaderFacts facts;
    GridHeader header;
};

// Runs one scan over text in memory, with a new DemInputFile each time, so no case sees what an
// earlier one left behind. The input ends with this call while the tests read the result
// afterwards, so nothing in the returned facts may point into it.
Scanned Scan(const std::string& text) {
    DemInputFile input;
    input.OpenText(text);
    Scanned s;
    // Must come before ScanHeader, which writes its finds into this header in place. What still
    // holds a sentinel afterwards was not written by the scan.
    s.header = Sentinels();
    s.facts = ScanHeader(input, s.header);
    return s;
}

// Compares with EXPECT rather than ASSERT, so one run lists each field that differs. The doubles
// are compared exactly: a bound such as 34.508333333 must be parsed to the same double as the
// literal in the test, without a tolerance.
void ExpectHeader(const GridHeader& h, const GridHeader& expected) {
    EXPECT_EQ(h.westBoundLongitude, expected.westBoundLongitude);
    EXPECT_EQ(h.eastBoundLongitude, expected.eastBoundLongitude);
    EXPECT_EQ(h.southBoundLatitude, expected.southBoundLatitude);
    EXPECT_EQ(h.northBoundLatitude, expected.northBoundLatitude);
    EXPECT_EQ(h.lowX, expected.lowX);
    EXPECT_EQ(h.lowY, expected.lowY);
    EXPECT_EQ(h.highX, expected.highX);
    EXPECT_EQ(h.highY, expected.highY);
    EXPECT_EQ(h.startX, expected.startX);
    EXPECT_EQ(h.startY, expected.startY);
    EXPECT_EQ(h.xOrder, expected.xOrder);
    EXPECT_EQ(h.yOrder, expected.yOrder);
}

// The shape of a 5 m tile of the Fundamental Geospatial Data, its tuple list cut to two values.
constexpr const char* kGmlTile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
    "<DEM>\n"
    "<mesh>523874</mesh>\n"
    "<type>5mメッシュ（標高）</type>\n"
    "<coverage gml:id=\"DEM001\">\n"
    "<gml:boundedBy>\n"
    "<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n"
    "<gml:lowerCorner>34.5 138.75</gml:lowerCorner>\n"
    "<gml:upperCorner>34.508333333 138.7625</gml:upperCorner>\n"
    "</gml:Envelope>\n"
    "</gml:boundedBy>\n"
    "<gml:gridDomain>\n"
    "<gml:Grid gml:id=\"DEM001-2\" dimension=\"2\">\n"
    "<gml:limits>\n"
    "<gml:GridEnvelope>\n"
    "<gml:low>0 0</gml:low>\n"
    "<gml:high>224 149</gml:high>\n"
    "</gml:GridEnvelope>\n"
    "</gml:limits>\n"
    "</gml:Grid>\n"
    "</gml:gridDomain>\n"
    "<gml:rangeSet>\n"
    "<gml:DataBlock>\n"
    "<gml:tupleList>\n"
    "地表面,145.30\n"
    "地表面,146.10\n"
    "</gml:tupleList>\n"
    "</gml:DataBlock>\n"
    "</gml:rangeSet>\n"
    "<gml:coverageFunction>\n"
    "<gml:GridFunction>\n"
    "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n"
    "<gml:startPoint>5 2</gml:startPoint>\n"
    "</gml:GridFunction>\n"
    "</gml:coverageFunction>\n"
    "</coverage>\n"
    "</DEM>\n"
    "</Dataset>\n";

// In this text the sequence rule and the start point stand behind the tuple list, so haveOrder and
// haveStart can only be true if the scan finds its way past the data lines and goes on reading
// after the closing marker.
TEST(GridHeader, AGmlTileFillsEveryField) {
    const Scanned s = Scan(kGmlTile);
    EXPECT_EQ(s.facts.schema, SchemaGml);
    // One check covers five flags, so its failure does not say which group is missing.
    // ExpectHeader at the end does, as the fields of that group still show their sentinels.
    EXPECT_TRUE(s.facts.haveBounds && s.facts.haveLow && s.facts.haveHigh && s.facts.haveOrder && s.facts.haveStart);
    EXPECT_TRUE(s.facts.jgd);
    // The name is the full value of the envelope's srsName attribute, prefix included, and not
    // only the part that names the datum.
    EXPECT_EQ(s.facts.datumName, "fguuid:jgd2011.bl");
    EXPECT_EQ(s.facts.tileType, "5mメッシュ（標高）");
    EXPECT_TRUE(s.facts.haveList);
    EXPECT_FALSE(s.facts.endsInsideList);
    EXPECT_TRUE(s.facts.tailComplete);
    // corners are latitude first
    GridHeader expected;
    // The lower corner "34.5 138.75" gives south and then west, the upper corner north and then
    // east. Reading them the other way round would put 138.75 into the southern latitude.
    expected.southBoundLatitude = 34.5;
    expected.westBoundLongitude = 138.75;
    expected.northBoundLatitude = 34.508333333;
    expected.eastBoundLongitude = 138.7625;
    expected.lowX = 0;
    expected.lowY = 0;
    // The limits give x first, unlike the corners: "224 149" is highX 224 and highY 149. Both ends
    // count as cells, so from 0 this is a grid of 225 by 150.
    expected.highX = 224;
    expected.highY = 149;
    // The attribute "+x-y" has no blank to split at: its first two characters become the x order
    // and the next two the y order.
    expected.xOrder = "+x";
    expected.yOrder = "-y";
    expected.startX = 5;
    expected.startY = 2;
    ExpectHeader(s.header, expected);
}

// Here each bound has a tag of its own, and the limits and the start stand on a coordValues line
// below their marker. The startSequence line is the one marker without indentation, because the
// reader of the start takes it only as a whole line; the indented low and high markers are
// accepted.
TEST(GridHeader, AJpsTileFillsEveryField) {
    const Scanned s = Scan(
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
        "<jps:DEM>\n"
        " <jps:westBoundLongitude>139.5</jps:westBoundLongitude>\n"
        " <jps:eastBoundLongitude>139.5125</jps:eastBoundLongitude>\n"
        " <jps:southBoundLatitude>35.25</jps:southBoundLatitude>\n"
        " <jps:northBoundLatitude>35.258333333</jps:northBoundLatitude>\n"
        " <jps:low>\n  <jps:coordValues>0 0</jps:coordValues>\n </jps:low>\n"
        " <jps:high>\n  <jps:coordValues>224 149</jps:coordValues>\n </jps:high>\n"
        " <jps:scanDirection>+x -y</jps:scanDirection>\n"
        "<jps:startSequence>\n  <jps:coordValues>3 1</jps:coordValues>\n"
        "  <alti>12.5</alti>\n"
        "</jps:DEM>\n");
    EXPECT_EQ(s.facts.schema, SchemaJps);
    EXPECT_TRUE(s.facts.haveBounds && s.facts.haveLow && s.facts.haveHigh && s.facts.haveOrder && s.facts.haveStart);
    // The text names no reference system, so the flag stays false and the name empty.
    EXPECT_FALSE(s.facts.jgd);
    EXPECT_EQ(s.facts.datumName, "");
    GridHeader expected;
    expected.westBoundLongitude = 139.5;
    expected.eastBoundLongitude = 139.5125;
    expected.southBoundLatitude = 35.25;
    expected.northBoundLatitude = 35.258333333;
    expected.lowX = 0;
    expected.lowY = 0;
    expected.highX = 224;
    expected.highY = 149;
    // The scan direction "+x -y" is split at its blank, not by counting characters as in the gml
    // attribute, and gives the same two orders.
    expected.xOrder = "+x";
    expected.yOrder = "-y";
    expected.startX = 3;
    expected.startY = 1;
    ExpectHeader(s.header, expected);
}

// The bounds are gathered one by one over several lines. Until all four are found a repeat
// overwrites the earlier value; after that nothing is taken. West bounds of 1, then 2, then 9
// behind the other three therefore leave 2.
TEST(GridHeader, BoundsFlagsOverwritesAndTheStopRule) {
    struct Case {
        const char* name;
        const char* text;
        bool complete;
        // In the order of the header's fields, not of the corner texts: an upper corner "36 140"
        // is expected as east 140 and north 36.
        double west, east, south, north;
    };
    // Stands for a bound that was never written. It cannot be 0, since the jps bound with its end
    // tag on the next line is expected as a real 0.
    const double u = kNoBound;
    const Case cases[] = {
        {"a single-number lower corner sets nothing",
         "<gml:lowerCorner>35.25</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n", false, u, 140, u, 36},
        {"a later lower corner completes the set",
         "<gml:lowerCorner>35.25</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n"
         "<gml:lowerCorner>35 139</gml:lowerCorner>\n",
         true, 139, 140, 35, 36},
        {"a corner after all four are found is not taken",
         "<gml:lowerCorner>35 139</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n"
         "<gml:lowerCorner>1 2</gml:lowerCorner>\n",
         true, 139, 140, 35, 36},
        {"jps bound with its end tag on the next line is 0 and counts",
         "<jps:westBoundLongitude>139\n</jps:westBoundLongitude>\n<jps:eastBoundLongitude>140</"
         "jps:eastBoundLongitude>\n"
         "<jps:southBoundLatitude>35</jps:southBoundLatitude>\n<jps:northBoundLatitude>36</jps:northBoundLatitude>\n",
         true, 0, 140, 35, 36},
        {"the second west bound wins before all four are found, a later one does not",
         "<jps:westBoundLongitude>1</jps:westBoundLongitude>\n<jps:westBoundLongitude>2</jps:westBoundLongitude>\n"
         "<jps:eastBoundLongitude>3</jps:eastBoundLongitude>\n<jps:southBoundLatitude>4</jps:southBoundLatitude>\n"
         "<jps:northBoundLatitude>5</jps:northBoundLatitude>\n<jps:westBoundLongitude>9</jps:westBoundLongitude>\n",
         true, 2, 3, 4, 5},
        {"a jps line with two bounds gives only the one tested first (west before east)",
         "<jps:eastBoundLongitude>3</jps:eastBoundLongitude><jps:westBoundLongitude>1</jps:westBoundLongitude>\n",
         false, 1, u, u, u},
        {"the first prefixed line decides the encoding: gml corners in a jps file are not read",
         "<jps:DEM>\n<gml:lowerCorner>35 139</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n", false, u,
         u, u, u},
        {"neither encoding takes nothing",
         "<lowerCorner>35 139</lowerCorner>\n<westBoundLongitude>139</westBoundLongitude>\n", false, u, u, u, u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = Scan(c.text);
        // Checked apart from the values, because an incomplete set still leaves what it found in
        // the header: the first case ends with east 140 and north 36 but haveBounds false. Code
        // that uses the bounds has to look at the flag first.
        EXPECT_EQ(s.facts.haveBounds, c.complete);
        EXPECT_EQ(s.header.westBoundLongitude, c.west);
        EXPECT_EQ(s.header.eastBoundLongitude, c.east);
        EXPECT_EQ(s.header.southBoundLatitude, c.south);
        EXPECT_EQ(s.header.northBoundLatitude, c.north);
    }
}

// In jps files low, high and start share the coordValues tag, so a marker line arms its reader and
// a later line delivers the numbers. The readers are armed independently: if low is still waiting
// when high is armed, one line "7 8" fills both. Unlike the bounds, a limit is settled by the
// first pair that splits, and later ones are ignored.
TEST(GridHeader, GridLimitArmingAndStopRules) {
    struct Limit {
        bool found;
        std::int32_t x, y;
    };
    struct Case {
        const char* name;
        const char* text;
        Limit low, high;
    };
    // Asks for a false flag and for both numbers untouched, so half a pair written to the header
    // fails too. As the high limit of a case with only a low line, it also shows that low does not
    // spill over into high.
    const Limit none = {false, kUntouched, kUntouched};
    const Case cases[] = {
        {"gml limits", "\t<gml:low>0 0</gml:low>\n\t<gml:high>224 149</gml:high>\n", {true, 0, 0}, {true, 224, 149}},
        {"gml numbers on the next line are not found", "<gml:low>\n0 0</gml:low>\n", none, none},
        {"a lower corner is never the low limit", "<gml:lowerCorner>1 2</gml:lowerCorner>\n", none, none},
        {"a gml low that does not split is passed over",
         "<gml:low>5</gml:low>\n<gml:low>1 2</gml:low>\n",
         {true, 1, 2},
         none},
        {"the first gml low that splits wins", "<gml:low>1 2</gml:low>\n<gml:low>3 4</gml:low>\n", {true, 1, 2}, none},
        {"jps values come from a later coordValues line",
         "<jps:low>\n<jps:coordValues>3 4</jps:coordValues>\n</jps:low>\n",
         {true, 3, 4},
         none},
        {"jps coordValues on the marker line is not used",
         "<jps:low><jps:coordValues>1 1</jps:coordValues></jps:low>\n<jps:high>\n<jps:coordValues>7 "
         "8</jps:coordValues>\n",
         {true, 7, 8},
         {true, 7, 8}},
        {"jps coordValues before the marker is ignored",
         "<jps:coordValues>1 1</jps:coordValues>\n<jps:high>\n<jps:coordValues>5 6</jps:coordValues>\n",
         none,
         {true, 5, 6}},
        {"jps armed reader skips a coordValues that does not split",
         "<jps:low>\n<jps:coordValues>9</jps:coordValues>\n<jps:coordValues>2 3</jps:coordValues>\n",
         {true, 2, 3},
         none},
        {"a gml low in a jps file is not read", "<jps:DEM>\n<gml:low>1 2</gml:low>\n", none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = Scan(c.text);
        EXPECT_EQ(s.facts.haveLow, c.low.found);
        EXPECT_EQ(s.header.lowX, c.low.x);
        EXPECT_EQ(s.header.lowY, c.low.y);
        EXPECT_EQ(s.facts.haveHigh, c.high.found);
        EXPECT_EQ(s.header.highX, c.high.x);
        EXPECT_EQ(s.header.highY, c.high.y);
    }
}

// The x order is the first two of up to four characters and the y order the last two, so "abc"
// gives "ab" and "bc". The short texts stop right after their letters, so that fewer than four
// characters are there to take. The encodings differ on a bad line: gml passes over it and tries
// the next, while the first jps scan direction ends the search even if it gives nothing.
TEST(GridHeader, SequenceRuleTakesFourCharactersOrTheFirstScanDirection) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {"gml order", "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n", true, "+x", "-y"},
        {"gml line without the attribute is passed over",
         "<gml:sequenceRule>Linear</gml:sequenceRule>\n<gml:sequenceRule kind=\"a\">\n<gml:sequenceRule "
         "order=\"-x+y\">\n",
         true, "-x", "+y"},
        {"gml start tag without a blank is not recognised", "<gml:sequenceRule>order=\"-x-y\"\n", false, kNoXOrder,
         kNoYOrder},
        {"three characters share the middle one", "<gml:sequenceRule order=\"abc", true, "ab", "bc"},
        {"two characters go to both", "<gml:sequenceRule order=\"ab", true, "ab", "ab"},
        {"jps scan direction", "<jps:scanDirection>+x -y</jps:scanDirection>\n", true, "+x", "-y"},
        {"jps text without a blank ends the scan with nothing taken",
         "<jps:scanDirection>+x-y</jps:scanDirection>\n<jps:scanDirection>-x -y</jps:scanDirection>\n", false,
         kNoXOrder, kNoYOrder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Scanned s = Scan(c.text);
        EXPECT_EQ(s.facts.haveOrder, c.found);
        // Where no order is expected, these compare with the sentinels, so a rejected line must
        // not leave one of the two orders behind.
        EXPECT_EQ(s.header.xOrder, c.x);
        EXPECT_EQ(s.header.yOrder, c.y);
    }
}

// The gml start point may be indented, but the jps marker must fill its line: one blank before or
// after it keeps the reader unarmed, and the coordValues line below is then ignored. A carriage
// return at the line's end does no harm.
TEST(GridHeader, StartPointNeedsAWholeLineMarkerInJps) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
        std::int32_t x, y;
    };
    const Case cases[] = {
        {"gml start point", "\t\t<gml:startPoint>3 4</gml:startPoint>\r\n", true, 3, 4},
        {"gml start point that does not split is passed over",
         "<gml:startPoint>7</gml:startPoint>\n<gml:startPoint>1 2</gml:startPoint>\n", true, 1, 2},
        {"jps start sequence", "<jps:startSequence>\r\n<jps:coordValues>5 6</jps:coordValues>\r\n", true, 5, 6},
        {"indented jps marker does not arm", "  <jps:startSequence>\n<jps:coordValues>5 6</jps:coordValues>\n", false,
         kUntouched, kUntouched},
        {"trailing blank does not arm", "<jps:startSequence> \n<jps:coordValues>5 6</jps:coordValues>\n", false,
         kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        // Adds the case's name to each failure in this round of the loop; the line number alone is
        // the same for the whole table.
        SCOPED_TRACE(c.name);
        const Scanned s = Scan(c.text);
        EXPECT_EQ(s.facts.haveStart, c.found);
        EXPECT_EQ(s.header.startX, c.x);
        EXPECT_EQ(s.header.startY, c.y);
    }
}

}  // namespace
}  // namespace quorlin
