/*
 * Checks that ScanHeader, which collects all header facts in one pass, gives the same result as
 * detection, the single readers and a datum search run one after another. Both routes start from
 * the same sentinel header and read inputs of their own with equal content; ExpectSame then
 * compares every fact and field. The texts are picked by hand, pieced together at random, or large
 * files on disk. Only agreement is tested, so a rule changed alike in both routes would pass here.
 */
#include "demxml/header_scan.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "demxml/line_reader.h"
#include "fuzz/reference_header.h"
#include "tests/support/dem_tiles.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

// Values no reader would take, to show which fields a reader left alone.
GridHeader Sentinels() {
    // The numbers all differ from one another, so a value stored in a neighbouring field shows up
    // as well as one not stored at all.
    GridHeader h;
    h.westBoundLongitude = -1.25;
    h.eastBoundLongitude = -2.25;
    h.southBoundLatitude = -3.25;
    h.northBoundLatitude = -4.25;
    h.lowX = -11;
    h.lowY = -12;
    h.highX = -13;
    h.highY = -14;
    h.startX = -15;
    h.startY = -16;
    h.xOrder = "?x";
    h.yOrder = "?y";
    return h;
}

struct Outcome {
    HeaderFacts facts;
    GridHeader header;
};

// The reference: detection, the four readers and the datum scan, each rescanning the input
// from its first line.
Outcome SeparateScans(DemInputFile& input) {
    Outcome o;
    o.header = Sentinels();
    // Detection has to come first, since each reader below picks its tags by the schema it is
    // given.
    const SchemaVariant schema = DetectSchema(input);
    o.facts.schema = schema;
    o.facts.haveBounds = ReadBounds(input, schema, o.header);
    o.facts.haveLow = ReadGridLimit(input, schema, true, o.header.lowX, o.header.lowY);
    o.facts.haveHigh = ReadGridLimit(input, schema, false, o.header.highX, o.header.highY);
    o.facts.haveOrder = ReadSequenceRule(input, schema, o.header.xOrder, o.header.yOrder);
    o.facts.haveStart = ReadStartPoint(input, schema, o.header.startX, o.header.startY);
    // The last reader leaves the input wherever it stopped. Without going back, a datum above that
    // point would be missed, such as one on the very first line.
    input.Rewind();
    std::string_view line;
    while (input.ReadLine(line)) {
        // The text may stand anywhere in a line and is matched as a prefix: "fguuid:jgd2011"
        // counts, "fguuid:jg" does not. The search covers the whole input whatever the schema, so
        // a datum after the tuple list is found too.
        if (line.find("fguuid:jgd") != std::string_view::npos) {
            o.facts.jgd = true;
            break;
        }
    }
    return o;
}

// No schema is passed in: the pass finds it while reading and returns it with the other facts.
Outcome OnePass(DemInputFile& input) {
    Outcome o;
    o.header = Sentinels();
    o.facts = ScanHeader(input, o.header);
    return o;
}

// Uses EXPECT throughout, so one run reports every field that differs. The one-pass result comes
// first, the reference second.
void ExpectSame(const Outcome& one, const Outcome& ref) {
    EXPECT_EQ(one.facts.schema, ref.facts.schema);
    EXPECT_EQ(one.facts.haveBounds, ref.facts.haveBounds);
    EXPECT_EQ(one.facts.haveLow, ref.facts.haveLow);
    EXPECT_EQ(one.facts.haveHigh, ref.facts.haveHigh);
    EXPECT_EQ(one.facts.haveOrder, ref.facts.haveOrder);
    EXPECT_EQ(one.facts.haveStart, ref.facts.haveStart);
    EXPECT_EQ(one.facts.jgd, ref.facts.jgd);
    // bit for bit, so that a -0.0 or a NaN would count too
    EXPECT_EQ(std::bit_cast<std::uint64_t>(one.header.westBoundLongitude),
              std::bit_cast<std::uint64_t>(ref.header.westBoundLongitude));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(one.header.eastBoundLongitude),
              std::bit_cast<std::uint64_t>(ref.header.eastBoundLongitude));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(one.header.southBoundLatitude),
              std::bit_cast<std::uint64_t>(ref.header.southBoundLatitude));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(one.header.northBoundLatitude),
              std::bit_cast<std::uint64_t>(ref.header.northBoundLatitude));
    EXPECT_EQ(one.header.lowX, ref.header.lowX);
    EXPECT_EQ(one.header.lowY, ref.header.lowY);
    EXPECT_EQ(one.header.highX, ref.header.highX);
    EXPECT_EQ(one.header.highY, ref.header.highY);
    EXPECT_EQ(one.header.startX, ref.header.startX);
    EXPECT_EQ(one.header.startY, ref.header.startY);
    EXPECT_EQ(one.header.xOrder, ref.header.xOrder);
    EXPECT_EQ(one.header.yOrder, ref.header.yOrder);
}

// Each route gets an input of its own because reading moves the position, and the order in which
// the two arguments of ExpectSame are evaluated is not fixed.
void ExpectSameOnText(const std::string& text) {
    DemInputFile a;
    a.OpenText(text);
    DemInputFile b;
    b.OpenText(text);
    ExpectSame(OnePass(a), SeparateScans(b));
}

TEST(ScanHeader, MatchesTheSeparateReadersOnOddHeaders) {
    testing::TileSpec noStart;
    noStart.start = "";
    testing::TileSpec noDatum;
    noDatum.jgd = false;
    // A single number stands where corner, low limit and start point need two, so none of these
    // pairs can be split.
    testing::TileSpec badPairs;
    badPairs.lower = "35.1";
    badPairs.low = "0";
    badPairs.start = "7";
    badPairs.order = "+";
    const std::string gml = testing::GmlTile(testing::TileSpec{}, testing::Tuples({"1", "2", "3"}));
    struct Case {
        const char* name;
        std::string text;
    };
    // Many cases make facts interact, which separate scans cannot confuse but one pass could. With
    // the repeated corners, 3 4 replaces 1 2, then 5 6 completes the set and 7 8 comes too late.
    // One line holds both a start point and a high limit, and both must be taken. In the jps
    // coordValues case the 2 2 serves low and high alike, as low is still armed when high is met;
    // the 3 does not split, so the start point is 4 4.
    const Case cases[] = {
        {"gml tile", gml},
        {"jps tile", testing::JpsTile({"1", "2"})},
        {"gml without start point", testing::GmlTile(noStart, {})},
        {"gml without datum", testing::GmlTile(noDatum, testing::Tuples({"1"}))},
        {"gml pairs that do not split", testing::GmlTile(badPairs, {})},
        {"repeated corners: the later wins until all four are found",
         "<gml:lowerCorner>1 2</gml:lowerCorner>\n<gml:lowerCorner>3 4</gml:lowerCorner>\n"
         "<gml:upperCorner>5 6</gml:upperCorner>\n<gml:lowerCorner>7 8</gml:lowerCorner>\n"},
        {"repeated limits and start points: the first that splits wins",
         "<gml:low>1</gml:low>\n<gml:low>2 3</gml:low>\n<gml:low>4 5</gml:low>\n"
         "<gml:startPoint>6 7</gml:startPoint><gml:high>8 9</gml:high>\n<gml:startPoint>1 1</gml:startPoint>\n"},
        {"sequence rule without the attribute, then one with three characters",
         "<gml:x>\n<gml:sequenceRule >Linear</gml:sequenceRule>\n<gml:sequenceRule order=\"+x-\n"},
        {"gml low on one line and its numbers on the next", "<gml:low>\n0 0</gml:low>\n"},
        {"jps coordValues on the marker's line and before it",
         "<jps:coordValues>9 9</jps:coordValues>\n<jps:low><jps:coordValues>1 1</jps:coordValues>\n"
         "<jps:high>\n<jps:coordValues>2 2</jps:coordValues>\n<jps:startSequence>\n"
         "<jps:coordValues>3</jps:coordValues>\n<jps:coordValues>4 4</jps:coordValues>\n"},
        {"jps indented start sequence and scan direction without a blank",
         "<jps:DEM>\n <jps:startSequence>\n<jps:coordValues>1 2</jps:coordValues>\n"
         "<jps:scanDirection>+x</jps:scanDirection>\n<jps:scanDirection>+x -y</jps:scanDirection>\n"},
        {"jps bounds: a second west, an end tag on the next line, a fifth bound",
         "<jps:westBoundLongitude>1</jps:westBoundLongitude>\n<jps:westBoundLongitude>2</jps:westBoundLongitude>\n"
         "<jps:eastBoundLongitude>3\n</jps:eastBoundLongitude>\n<jps:southBoundLatitude>4</jps:southBoundLatitude>"
         "<jps:northBoundLatitude>9</jps:northBoundLatitude>\n<jps:northBoundLatitude>5</jps:northBoundLatitude>\n"
         "<jps:westBoundLongitude>6</jps:westBoundLongitude>\n"},
        {"datum before the first prefixed line", "fguuid:jgd\n<Dataset>\n<gml:low>1 2</gml:low>\n"},
        {"datum after the tuple list", "<gml:x>\n<gml:tupleList>\na,1\n</gml:tupleList>\nsrs=fguuid:jgd2011\n"},
        {"neither encoding", "<Dataset>\n<alti>1</alti>\nfguuid:jgd\n"},
        {"empty", ""},
        {"no terminator on the last line",
         "<gml:lowerCorner>1 2</gml:lowerCorner>\r\n<gml:startPoint>3 4</gml:startPoint>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectSameOnText(c.text);
    }
}

// Lines pieced together from markers, broken tags, values and noise: whatever the mixture,
// the one pass agrees with the separate readers.
TEST(ScanHeader, MatchesTheSeparateReadersOnRandomMixtures) {
    // Pieces of both encodings are mixed, and some make sense only together: "<gml:low>" followed
    // by "3 4</gml:low>" is a whole limit on one line, but a broken one if a line break falls
    // between them.
    const char* pieces[] = {"<gml:lowerCorner>35.1 139.2</gml:lowerCorner>",
                            "<gml:lowerCorner>35.1</gml:lowerCorner>",
                            "<gml:upperCorner>36 140.5</gml:upperCorner>",
                            "<gml:upperCorner>",
                            "</gml:upperCorner>",
                            "<gml:low>0 0</gml:low>",
                            "<gml:low>",
                            "3 4</gml:low>",
                            "<gml:high>224 149</gml:high>",
                            "<gml:high>3x</gml:high>",
                            "<gml:sequenceRule order=\"+x-y\">Linear</gml:sequenceRule>",
                            "<gml:sequenceRule >",
                            "<gml:sequenceRule order=\"-x",
                            "<gml:startPoint>1 2</gml:startPoint>",
                            "<gml:startPoint>5</gml:startPoint>",
                            "<gml:tupleList>",
                            "</gml:tupleList>",
                            "地表面,145.30",
                            "<jps:westBoundLongitude>139.5</jps:westBoundLongitude>",
                            "<jps:eastBoundLongitude>140</jps:eastBoundLongitude>",
                            "<jps:southBoundLatitude>35</jps:southBoundLatitude>",
                            "<jps:northBoundLatitude>36.5</jps:northBoundLatitude>",
                            "<jps:westBoundLongitude>",
                            "<jps:low>",
                            "<jps:high>",
                            "<jps:coordValues>3 4</jps:coordValues>",
                            "<jps:coordValues>7</jps:coordValues>",
                            "<jps:scanDirection>+x -y</jps:scanDirection>",
                            "<jps:scanDirection>+x</jps:scanDirection>",
                            "fguuid:jgd2011",
                            "fguuid:jg",
                            "<alti>12.5</alti>",
                            "<",
                            "<gml:",
                            "<jps:",
                            "",
                            "\t",
                            " ",
                            "noise f g",
                            "</gml:low><gml:low>1 1"};
    // The fixed seed and plain remainders give the same documents on every platform; the standard
    // distributions may differ between libraries.
    std::mt19937_64 random(8128);
    for (int doc = 0; doc < 3000; ++doc) {
        std::string text;
        const int lines = static_cast<int>(random() % 40);
        for (int l = 0; l < lines; ++l) {
            // This marker arms only when alone on its line, so it gets whole lines instead of a
            // place among the pieces, where neighbours would mostly spoil it.
            if (random() % 9 == 0) {
                text += "<jps:startSequence>";
            } else {
                const int count = 1 + static_cast<int>(random() % 3);
                for (int p = 0; p < count; ++p) text += pieces[random() % std::size(pieces)];
            }
            // Line ends are mixed within a document, and about half of the documents end without a
            // terminator.
            if (l + 1 < lines || random() % 2 == 0) text += random() % 2 == 0 ? "\r\n" : "\n";
        }
        SCOPED_TRACE(text);
        ExpectSameOnText(text);
        // A failed EXPECT does not stop the loop, so it is left here after the first bad document,
        // whose full text the trace prints.
        if (::testing::Test::HasFailure()) return;
    }
}

// Through a file larger than the read buffer, where the pass skips in bulk across refills.
TEST(ScanHeader, MatchesTheSeparateReadersOnLargeFiles) {
    testing::TempDir dir;
    std::vector<std::string> values(120000, "地表面,145.30");
    testing::TileSpec noDatum;
    noDatum.jgd = false;
    std::string longLine = testing::GmlTile(testing::TileSpec{}, {});
    // Swaps the four tabs before the start point for 400000 blanks, so that the tag sits at the
    // end of one very long line. This relies on the fixture's indentation: if the search text were
    // not found, replace would throw.
    longLine.replace(longLine.find("\t\t\t\t<gml:startPoint>"), 4, std::string(400000, ' '));
    const std::string cases[] = {
        testing::GmlTile(testing::TileSpec{}, testing::Tuples(std::vector<std::string>(120000, "145.30"))),
        testing::GmlTile(noDatum, testing::Tuples(std::vector<std::string>(120000, "-9999."))),
        longLine,
    };
    for (const std::string& text : cases) {
        // The same file name is used for each case; both inputs go out of scope before the next
        // text is written.
        testing::WriteFile(dir.File("big.xml"), text);
        DemInputFile a;
        ASSERT_TRUE(a.Open(dir.File("big.xml")).ok());
        DemInputFile b;
        ASSERT_TRUE(b.Open(dir.File("big.xml")).ok());
        ExpectSame(OnePass(a), SeparateScans(b));
        // A read error could end the pass early and look like the end of the file, so its absence
        // is checked as well.
        EXPECT_TRUE(a.ReadError().empty());
    }
}

}  // namespace
}  // namespace quorlin
