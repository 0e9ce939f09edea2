#include "settings/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string WithCrLf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

constexpr const char* kUntouched = "(caller's text)";

struct LookupCase {
    const char* name;
    const char* file;
    const char* section;
    const char* key;
    int fieldIndex;
    int state;
    bool matched;
    const char* result;  // kUntouched when result must keep the caller's text
};

// Expected states and results worked out by hand from the line rules: a header opens, a line
// starting with "[" ends, ";" in the first column is a comment, everything else is an entry.
const LookupCase kLookups[] = {
    {"whole value", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", -1, 3, true, "6378137,6377397.155"},
    {"field 0", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", 0, 3, true, "6378137"},
    {"field 1", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", 1, 3, true, "6377397.155"},
    {"a blank before = belongs to the key", "[constant]\nradius =1\n", "[constant]", "radius", -1, 1, false, kUntouched},
    {"key 1 does not match the key 10", "[coordinate]\n10=a\n", "[coordinate]", "1", -1, 1, false, kUntouched},
    {"key m0 does not match the key m01", "[constant]\nm01=2\n", "[constant]", "m0", 0, 1, false, kUntouched},
    {"a header after a blank opens nothing", " [constant]\nradius=1\n", "[constant]", "radius", -1, 0, false, kUntouched},
    {"a header after a blank inside a section is an entry and ends nothing",
     "[constant]\n [other]\nradius=1\n", "[constant]", "radius", -1, 3, true, "1"},
    {"a header in other letter case opens nothing", "[Constant]\nradius=1\n", "[constant]", "radius", -1, 0, false, kUntouched},
    {"a header with a trailing blank opens nothing", "[constant] \nradius=1\n", "[constant]", "radius", -1, 0, false, kUntouched},
    {"[ alone ends the section", "[constant]\n[\nradius=1\n", "[constant]", "radius", -1, 3, false, kUntouched},
    {"[ with any text ends the section", "[constant]\n[constant \nradius=1\n", "[constant]", "radius", -1, 3, false, kUntouched},
    {"entries above the first header are not read", "radius=1\n[constant]\nm0=1\n", "[constant]", "radius", -1, 1, false, kUntouched},
    {"entries of another section are not read", "[coordinate]\nradius=1\n[constant]\nm0=1\n", "[constant]", "radius", -1, 1, false, kUntouched},
    {"a section ended without a match is state 3 but not matched", "[constant]\nm0=1\n[coordinate]\nradius=1\n", "[constant]", "radius", -1, 3, false, kUntouched},
    {"a comment is not an entry", "[constant]\n;radius=1\nradius=2\n", "[constant]", "radius", -1, 3, true, "2"},
    {"empty lines are passed over", "[constant]\n\n\nradius=1\n", "[constant]", "radius", -1, 3, true, "1"},
    {"a,,b gives b as field 1", "[constant]\nradius=a,,b\n", "[constant]", "radius", 1, 3, true, "b"},
    {"a,b gives an empty field 2 and still matches", "[constant]\nradius=a,b\n", "[constant]", "radius", 2, 3, true, ""},
    {",a gives a as field 0", "[constant]\nradius=,a\n", "[constant]", "radius", 0, 3, true, "a"},
    {"key=a=b gives the value a", "[constant]\nkey=a=b\n", "[constant]", "key", -1, 3, true, "a"},
    {"key==a gives the value a", "[constant]\nkey==a\n", "[constant]", "key", -1, 3, true, "a"},
    {"a line without = is a key with an empty value", "[constant]\nradius\n", "[constant]", "radius", -1, 3, true, ""},
    {"blanks in the value are kept", "[constant]\nradius= 1 \n", "[constant]", "radius", -1, 3, true, " 1 "},
    {"the first match of an occurrence wins", "[constant]\nradius=1\nradius=2\n", "[constant]", "radius", -1, 3, true, "1"},
    {"a later occurrence of the section overwrites",
     "[constant]\nradius=1\n[constant]\nradius=2\n", "[constant]", "radius", -1, 3, true, "2"},
    {"a repeated header reopens the section it ends", "[constant]\nm0=1\n[constant]\nradius=2\n", "[constant]", "radius", -1, 3, true, "2"},
    {"the last line needs no terminator", "[constant]\nradius=7", "[constant]", "radius", -1, 3, true, "7"},
    {"an empty file", "", "[constant]", "radius", -1, 0, false, kUntouched},
};

TEST(ReadSettingValue, LineRulesAndPieces) {
    testing::TempDir dir;
    for (const LookupCase& c : kLookups) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
            const std::string path = dir.File("quorlin.ini");
            testing::WriteFile(path, crlf ? WithCrLf(c.file) : std::string(c.file));
            std::string result = kUntouched;
            bool matched = !c.matched;  // the call must set it either way
            const int state = ReadSettingValue(path, c.section, c.key, c.fieldIndex, result, matched);
            EXPECT_EQ(state, c.state);
            EXPECT_EQ(matched, c.matched);
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST(ReadSettingValue, MissingFileOrFolderIsStateZeroAndLeavesTheResult) {
    testing::TempDir dir;
    for (const std::string& path : {dir.File("none.ini"), dir.path()}) {
        SCOPED_TRACE(path);
        std::string result = kUntouched;
        bool matched = true;
        EXPECT_EQ(ReadSettingValue(path, "[constant]", "radius", -1, result, matched), 0);
        EXPECT_FALSE(matched);
        EXPECT_EQ(result, kUntouched);
        std::vector<std::string> lines = {"kept"};
        EXPECT_EQ(ListSectionEntries(path, lines), 0);
        EXPECT_THAT(lines, ElementsAre("kept"));
    }
}

TEST(ListSectionEntries, EveryEntryOfEveryOccurrenceInFileOrder) {
    testing::TempDir dir;
    const std::string file =
        "1=above the header\n"
        "[coordinate]\n"
        "1=129,30,0, 33,0,0\n"
        "; a comment\n"
        " ; not a comment\n"
        "\n"
        "09=139,50,0, 36,0,0\n"
        "[constant]\n"
        "radius=6378137\n"
        "[coordinate]\n"
        "12=142,15,0, 44,0,0\n"
        "no equals sign\n"
        "[x\n"
        "2=after the end\n";
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const std::string path = dir.File("quorlin.ini");
        testing::WriteFile(path, crlf ? WithCrLf(file) : file);
        std::vector<std::string> lines = {"kept"};
        EXPECT_EQ(ListSectionEntries(path, lines), 3);
        EXPECT_THAT(lines, ElementsAre("kept", "1=129,30,0, 33,0,0", " ; not a comment",
                                       "09=139,50,0, 36,0,0", "12=142,15,0, 44,0,0",
                                       "no equals sign"));
    }
}

TEST(SettingsFileProblem, SaysWhyTheFileCannotBeRead) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("quorlin.ini"), "[constant]\n");
    EXPECT_EQ(SettingsFileProblem(dir.File("quorlin.ini")), "");
    EXPECT_THAT(SettingsFileProblem(dir.File("none.ini")), HasSubstr("No such file or directory"));
    EXPECT_NE(SettingsFileProblem(dir.path()), "");  // a folder, not a file
    EXPECT_NE(SettingsFileProblem(""), "");
}

}  // namespace
}  // namespace quorlin
