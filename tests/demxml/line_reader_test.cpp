/*
 * Checks how DemInputFile cuts text or a file into lines and how DetectSchema picks a schema from
 * them. Short inputs go through OpenText; the rewind, long-line and failure tests open real paths
 * in a temporary directory. Reading moves the input forward, so AllLines drains only what is left
 * and a second pass needs Rewind.
 */
#include "demxml/line_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demxml/schema.h"
#include "fuzz/reference_header.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::vector<std::string> AllLines(DemInputFile& input) {
    std::vector<std::string> lines;
    std::string line;
    while (input.ReadString(line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> LinesOf(const std::string& text) {
    DemInputFile input;
    input.OpenText(text);
    return AllLines(input);
}

TEST(DemInputFile, CrLfLfAndAMissingLastTerminatorReadAlike) {
    const auto expected = ElementsAre("a", "", "b c", "d");
    EXPECT_THAT(LinesOf("a\r\n\r\nb c\r\nd\r\n"), expected);
    EXPECT_THAT(LinesOf("a\n\nb c\nd\n"), expected);
    EXPECT_THAT(LinesOf("a\n\nb c\nd"), expected);
    EXPECT_THAT(LinesOf(""), ElementsAre());
}

TEST(DemInputFile, OnlyACarriageReturnBeforeALineFeedIsRemoved) {
    // The first line ends at the only line feed: of the two carriage returns before it, one goes
    // and one stays. The final c keeps its own because no line feed follows.
    EXPECT_THAT(LinesOf("a\rb\r\r\nc\r"), ElementsAre("a\rb\r", "c\r"));
}

TEST(DemInputFile, RewindStartsAgainFromTheFirstLine) {
    testing::TempDir dir;
    // larger than the read buffer, so the rewind really seeks
    std::string text;
    // Comes to 1,188,890 bytes, and the number in each line shows which part of the file was read.
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i) + "\r\n";
    testing::WriteFile(dir.File("big.xml"), text);
    DemInputFile input;
    ASSERT_TRUE(input.Open(dir.File("big.xml")).ok());
    EXPECT_EQ(AllLines(input).size(), 100000u);
    input.Rewind();
    std::string first;
    ASSERT_TRUE(input.ReadString(first));
    EXPECT_EQ(first, "line 0");
    // One line is already consumed, so this call returns the other 99,999.
    EXPECT_EQ(AllLines(input).back(), "line 99999");
}

TEST(DemInputFile, LinesLongerThanTheBufferAreReadWhole) {
    testing::TempDir dir;
    const std::string longLine(1'000'003, 'x');
    testing::WriteFile(dir.File("long.xml"), "a\r\n" + longLine + "\r\nb" + std::string(300000, 'y'));
    DemInputFile input;
    ASSERT_TRUE(input.Open(dir.File("long.xml")).ok());
    const std::vector<std::string> lines = AllLines(input);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], longLine);
    EXPECT_EQ(lines[2].size(), 300001u);
}

TEST(DemInputFile, OpenFailuresSayWhy) {
    testing::TempDir dir;
    DemInputFile input;
    const Status missing = input.Open(dir.File("missing.xml"));
    ASSERT_FALSE(missing.ok());
    EXPECT_THAT(missing.reason(), HasSubstr("No such file"));
    // The same object is used again after the failed open. On Linux a directory opens for reading
    // and only the read fails, so Open must find this out itself.
    const Status folder = input.Open(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_THAT(folder.reason(), HasSubstr("cannot"));
}

TEST(DetectSchema, TheFirstPrefixedLineDecides) {
    struct Case {
        const char* name;
        const char* text;
        SchemaVariant expected;
    };
    // Lines are taken in order, and the first with a lower-case prefix settles the result. Within
    // one line gml wins wherever it stands, even behind jps.
    const Case cases[] = {
        {"empty file", "", SchemaUnknown},
        {"no prefix", "<Dataset>\n<DEM>\n", SchemaUnknown},
        {"gml", "<?xml?>\n<gml:name>x</gml:name>\n<jps:x>\n", SchemaGml},
        {"jps", "<?xml?>\n<jps:DEM>\n<gml:x>\n", SchemaJps},
        {"both on one line gives gml", "<jps:a><gml:b>\n", SchemaGml},
        {"upper case is not a prefix", "<GML:a>\n<JPS:b>\n", SchemaUnknown},
        {"a prefix inside a comment counts", "<!-- <jps: -->\n<gml:a>\n", SchemaJps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DemInputFile input;
        input.OpenText(c.text);
        EXPECT_EQ(DetectSchema(input), c.expected);
    }
}

}  // namespace
}  // namespace quorlin
