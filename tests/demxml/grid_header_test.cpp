/*
 * Runs the readers that take bounds, grid limits, scan order and start point out of a DEM header,
 * in its gml and its jps form. Apart from two short tests of the bounds, each test walks a table:
 * a case gives a schema, a header text and the values expected, and a new Input and preset outputs
 * keep one case from affecting the next. The texts hold only the lines a rule needs, so a case
 * shows one rule about repeated, broken or misplaced tags.
 */
#include "fuzz/reference_header.h"

#include <gtest/gtest.h>

#include <string>

#include "demxml/line_reader.h"

namespace quorlin {
namespace {

// An input with its encoding set, as the converter leaves it before the readers run.
struct Input {
    // The schema is handed in, not detected from the text, so a case can pair gml lines with
    // SchemaUnknown and check that nothing is taken.
    Input(SchemaVariant variant, const std::string& text) : schema(variant) { file.OpenText(text); }
    SchemaVariant schema;
    DemInputFile file;
};

// Sentinels show whether a reader touched a field.
constexpr std::int32_t kUntouched = -77;

// The lower corner "35.25 138.5" must give south 35.25 and west 138.5; swapped, the numbers would
// still parse. The tabs and the CR LF endings check that indentation and line ends do not disturb
// the values, which are compared exactly.
TEST(ReadBounds, GmlCornersComeLatitudeFirst) {
    Input in(SchemaGml,
             "\t<gml:lowerCorner>35.25 138.5</gml:lowerCorner>\r\n"
             "\t<gml:upperCorner>35.258333333 138.5125</gml:upperCorner>\r\n");
    GridHeader h;
    EXPECT_TRUE(ReadBounds(in.file, in.schema, h));
    EXPECT_EQ(h.southBoundLatitude, 35.25);
    EXPECT_EQ(h.westBoundLongitude, 138.5);
    EXPECT_EQ(h.northBoundLatitude, 35.258333333);
    EXPECT_EQ(h.eastBoundLongitude, 138.5125);
}

TEST(ReadBounds, FlagsOverwritesAndTheStopRule) {
    struct Case {
        const char* name;
        SchemaVariant schema;
        const char* text;
        bool complete;
        double west, east, south, north;
    };
    const double u = -1.0;  // the starting value of every bound below
    // A bound counts as found once its tag is met, and a later one overwrites it until all four
    // are there. In the case with three west bounds, 1 is replaced by 2, the north bound completes
    // the set, and the 9 after it is not read. The jps bound whose end tag is on the next line
    // yields 0, not 139, and the result is still complete. In contrast, a gml corner with one
    // number leaves both of its bounds at -1.
    const Case cases[] = {
        {"a single-number lower corner sets nothing", SchemaGml,
         "<gml:lowerCorner>35.25</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n", false, u, 140, u, 36},
        {"a later lower corner completes the set", SchemaGml,
         "<gml:lowerCorner>35.25</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n"
         "<gml:lowerCorner>35 139</gml:lowerCorner>\n",
         true, 139, 140, 35, 36},
        {"jps bound with its end tag on the next line is 0 and counts", SchemaJps,
         "<jps:westBoundLongitude>139\n</jps:westBoundLongitude>\n<jps:eastBoundLongitude>140</"
         "jps:eastBoundLongitude>\n"
         "<jps:southBoundLatitude>35</jps:southBoundLatitude>\n<jps:northBoundLatitude>36</jps:northBoundLatitude>\n",
         true, 0, 140, 35, 36},
        {"the second west bound wins before all four are found", SchemaJps,
         "<jps:westBoundLongitude>1</jps:westBoundLongitude>\n<jps:westBoundLongitude>2</jps:westBoundLongitude>\n"
         "<jps:eastBoundLongitude>3</jps:eastBoundLongitude>\n<jps:southBoundLatitude>4</jps:southBoundLatitude>\n"
         "<jps:northBoundLatitude>5</jps:northBoundLatitude>\n<jps:westBoundLongitude>9</jps:westBoundLongitude>\n",
         true, 2, 3, 4, 5},
        {"a jps line with two bounds gives only the one tested first (west before east)", SchemaJps,
         "<jps:eastBoundLongitude>3</jps:eastBoundLongitude><jps:westBoundLongitude>1</jps:westBoundLongitude>\n",
         false, 1, u, u, u},
        {"unknown encoding takes nothing", SchemaUnknown,
         "<gml:lowerCorner>35 139</gml:lowerCorner>\n<gml:upperCorner>36 140</gml:upperCorner>\n", false, u, u, u, u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in(c.schema, c.text);
        GridHeader h;
        h.westBoundLongitude = h.eastBoundLongitude = h.southBoundLatitude = h.northBoundLatitude = u;
        // The bounds are compared even where the result is false, because what was found stays in
        // the header: the first case returns false with east 140 and north 36 set.
        EXPECT_EQ(ReadBounds(in.file, in.schema, h), c.complete);
        EXPECT_EQ(h.westBoundLongitude, c.west);
        EXPECT_EQ(h.eastBoundLongitude, c.east);
        EXPECT_EQ(h.southBoundLatitude, c.south);
        EXPECT_EQ(h.northBoundLatitude, c.north);
    }
}

// The read position must be left just behind the line that completed the set. A reader that looked
// one line further would have used up "next", and the ReadString below would fail.
TEST(ReadBounds, StopsOnceAllFourAreFound) {
    Input in(SchemaGml, "<gml:lowerCorner>1 2</gml:lowerCorner>\n<gml:upperCorner>3 4</gml:upperCorner>\nnext\n");
    GridHeader h;
    ASSERT_TRUE(ReadBounds(in.file, in.schema, h));
    std::string line;
    ASSERT_TRUE(in.file.ReadString(line));
    EXPECT_EQ(line, "next");
}

TEST(ReadGridLimit, ArmingAndStopRules) {
    struct Case {
        const char* name;
        SchemaVariant schema;
        bool selectLow;
        const char* text;
        bool found;
        std::int32_t x, y;
    };
    // In gml the two numbers must stand on the marker's own line, x before y, so "224 149" gives x
    // 224 and y 149. In jps the marker only arms the reader, and a later coordValues line supplies
    // the pair. Once armed it stays so until a pair splits: after a low marker whose own line is
    // not used, the 7 8 under the high marker is taken as the low limit.
    const Case cases[] = {
        {"gml low", SchemaGml, true, "\t<gml:low>0 0</gml:low>\n\t<gml:high>224 149</gml:high>\n", true, 0, 0},
        {"gml high", SchemaGml, false, "\t<gml:low>0 0</gml:low>\n\t<gml:high>224 149</gml:high>\n", true, 224, 149},
        {"gml numbers on the next line are not found", SchemaGml, true, "<gml:low>\n0 0</gml:low>\n", false, kUntouched,
         kUntouched},
        {"a lower corner is never the low limit", SchemaGml, true, "<gml:lowerCorner>1 2</gml:lowerCorner>\n", false,
         kUntouched, kUntouched},
        {"a gml low that does not split is passed over", SchemaGml, true,
         "<gml:low>5</gml:low>\n<gml:low>1 2</gml:low>\n", true, 1, 2},
        {"jps values come from a later coordValues line", SchemaJps, true,
         "<jps:low>\n<jps:coordValues>3 4</jps:coordValues>\n</jps:low>\n", true, 3, 4},
        {"jps coordValues on the marker line is not used", SchemaJps, true,
         "<jps:low><jps:coordValues>1 1</jps:coordValues></jps:low>\n<jps:high>\n<jps:coordValues>7 "
         "8</jps:coordValues>\n",
         true, 7, 8},
        {"jps coordValues before the marker is ignored", SchemaJps, false,
         "<jps:coordValues>1 1</jps:coordValues>\n<jps:high>\n<jps:coordValues>5 6</jps:coordValues>\n", true, 5, 6},
        {"jps armed reader skips a coordValues that does not split", SchemaJps, true,
         "<jps:low>\n<jps:coordValues>9</jps:coordValues>\n<jps:coordValues>2 3</jps:coordValues>\n", true, 2, 3},
        {"unknown encoding finds nothing", SchemaUnknown, true, "<gml:low>1 2</gml:low>\n", false, kUntouched,
         kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in(c.schema, c.text);
        // No case text contains -77, so where nothing is found both outputs must still hold it,
        // which also rules out a half-stored pair.
        std::int32_t x = kUntouched;
        std::int32_t y = kUntouched;
        EXPECT_EQ(ReadGridLimit(in.file, in.schema, c.selectLow, x, y), c.found);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(ReadSequenceRule, TakesFourCharactersOrTheFirstScanDirection) {
    struct Case {
        const char* name;
        SchemaVariant schema;
        const char* text;
        const char* x;
        const char* y;
    };
    // In gml up to four characters after the opening quote are used, the first two for x and the
    // last two for y: "+x-y" gives "+x" and "-y", "abc" gives "ab" and "bc". In jps the text is
    // split at its blank. The two also differ in when they give up: a gml line without the
    // attribute is passed over, while the first jps scanDirection without a blank ends the search,
    // so the good one after it is not used.
    const Case cases[] = {
        {"gml order", SchemaGml, "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>\n", "+x", "-y"},
        {"gml line without the attribute is passed over", SchemaGml,
         "<gml:sequenceRule>Linear</gml:sequenceRule>\n<gml:sequenceRule kind=\"a\">\n<gml:sequenceRule "
         "order=\"-x+y\">\n",
         "-x", "+y"},
        {"gml start tag without a blank is not recognised", SchemaGml, "<gml:sequenceRule>order=\"-x-y\"\n", "", ""},
        {"three characters share the middle one", SchemaGml, "<gml:sequenceRule order=\"abc", "ab", "bc"},
        {"two characters go to both", SchemaGml, "<gml:sequenceRule order=\"ab", "ab", "ab"},
        {"jps scan direction", SchemaJps, "<jps:scanDirection>+x -y</jps:scanDirection>\n", "+x", "-y"},
        {"jps text without a blank ends the scan empty", SchemaJps,
         "<jps:scanDirection>+x-y</jps:scanDirection>\n<jps:scanDirection>-x -y</jps:scanDirection>\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in(c.schema, c.text);
        std::string x;
        std::string y;
        ReadSequenceRule(in.file, in.schema, x, y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(ReadStartPoint, WholeLineMarkerForJps) {
    struct Case {
        const char* name;
        SchemaVariant schema;
        const char* text;
        bool found;
        std::int32_t x, y;
    };
    // The jps marker arms only when it is the entire line without its terminator: CR LF is
    // accepted, but a blank before or after the tag is not. The gml tag is found within its line,
    // so its two leading tabs do no harm.
    const Case cases[] = {
        {"gml start point", SchemaGml, "\t\t<gml:startPoint>3 4</gml:startPoint>\r\n", true, 3, 4},
        {"jps start sequence", SchemaJps, "<jps:startSequence>\r\n<jps:coordValues>5 6</jps:coordValues>\r\n", true, 5,
         6},
        {"indented jps marker does not arm", SchemaJps,
         "  <jps:startSequence>\n<jps:coordValues>5 6</jps:coordValues>\n", false, kUntouched, kUntouched},
        {"trailing blank does not arm", SchemaJps, "<jps:startSequence> \n<jps:coordValues>5 6</jps:coordValues>\n",
         false, kUntouched, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in(c.schema, c.text);
        std::int32_t x = kUntouched;
        std::int32_t y = kUntouched;
        EXPECT_EQ(ReadStartPoint(in.file, in.schema, x, y), c.found);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

}  // namespace
}  // namespace quorlin
