/*
 * Holds the settings reader to its rules for lines, encodings and refusals. The tests write small
 * texts into a temporary folder and read them back two ways: by path, where the file is opened by
 * the call itself, or through a snapshot taken first and then queried. Lookups report through a
 * returned state plus output arguments that the caller fills beforehand, so the tests plant
 * recognisable values in them and check what was overwritten. A snapshot must be checked with ok()
 * before its value is used; a refused one carries only a reason, which SettingsFileProblem is
 * expected to give in the same words.
 */
#include "settings/settings_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace quorlin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Expects text with bare LF ends: a CR is put before every LF without looking at what precedes it,
// so "a\r\n" would become "a\r\r\n". A last line without an end stays without one.
std::string WithCrLf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n')
            out += "\r\n";
        else
            out.push_back(c);
    }
    return out;
}

// Planted in the result before a lookup, to tell "nothing written" from "an empty value written".
// Field 2 of "a,b" must replace it with "", while a key that is not found must leave it standing.
constexpr const char* kUntouched = "(caller's text)";

// One file text with one lookup in it and the outcome. The table below fills the members by
// position, so reordering them here means reordering every row.
struct LookupCase {
    const char* name;
    const char* file;
    // Given with its brackets, and compared with the whole header line: other letter case or a
    // trailing blank makes it a different header.
    const char* section;
    // Compared whole with the text before the first "=", blanks included, so "radius =1" has the
    // key "radius " and does not answer to "radius".
    const char* key;
    // -1 asks for the whole value, 0 and up for one piece between commas. Empty pieces are not
    // counted: "a,,b" has a as field 0 and b as field 1. An index past the last piece gives an
    // empty result and still counts as a match.
    int fieldIndex;
    // 0 when the section's header was not met, 1 when the file ran out with the section still open
    // and no match, 3 when a match was found or another "[" line ended the section.
    int state;
    // Needed beside the state, because 3 alone does not say whether the key was found: a section
    // closed by the next header without a match is 3 as well.
    bool matched;
    const char* result;  // kUntouched when result must keep the caller's text
};

// Expected states and results worked out by hand from the line rules: a header opens, a line
// starting with "[" ends, ";" in the first column is a comment, everything else is an entry.
const LookupCase kLookups[] = {
    {"whole value", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", -1, 3, true,
     "6378137,6377397.155"},
    {"field 0", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", 0, 3, true, "6378137"},
    {"field 1", "[constant]\nradius=6378137,6377397.155\n", "[constant]", "radius", 1, 3, true, "6377397.155"},
    {"a blank before = belongs to the key", "[constant]\nradius =1\n", "[constant]", "radius", -1, 1, false,
     kUntouched},
    {"key 1 does not match the key 10", "[coordinate]\n10=a\n", "[coordinate]", "1", -1, 1, false, kUntouched},
    {"key m0 does not match the key m01", "[constant]\nm01=2\n", "[constant]", "m0", 0, 1, false, kUntouched},
    {"a header after a blank opens nothing", " [constant]\nradius=1\n", "[constant]", "radius", -1, 0, false,
     kUntouched},
    {"a header after a blank inside a section is an entry and ends nothing", "[constant]\n [other]\nradius=1\n",
     "[constant]", "radius", -1, 3, true, "1"},
    {"a header in other letter case opens nothing", "[Constant]\nradius=1\n", "[constant]", "radius", -1, 0, false,
     kUntouched},
    {"a header with a trailing blank opens nothing", "[constant] \nradius=1\n", "[constant]", "radius", -1, 0, false,
     kUntouched},
    {"[ alone ends the section", "[constant]\n[\nradius=1\n", "[constant]", "radius", -1, 3, false, kUntouched},
    {"[ with any text ends the section", "[constant]\n[constant \nradius=1\n", "[constant]", "radius", -1, 3, false,
     kUntouched},
    {"entries above the first header are not read", "radius=1\n[constant]\nm0=1\n", "[constant]", "radius", -1, 1,
     false, kUntouched},
    {"entries of another section are not read", "[coordinate]\nradius=1\n[constant]\nm0=1\n", "[constant]", "radius",
     -1, 1, false, kUntouched},
    {"a section ended without a match is state 3 but not matched", "[constant]\nm0=1\n[coordinate]\nradius=1\n",
     "[constant]", "radius", -1, 3, false, kUntouched},
    {"a comment is not an entry", "[constant]\n;radius=1\nradius=2\n", "[constant]", "radius", -1, 3, true, "2"},
    {"empty lines are passed over", "[constant]\n\n\nradius=1\n", "[constant]", "radius", -1, 3, true, "1"},
    {"a,,b gives b as field 1", "[constant]\nradius=a,,b\n", "[constant]", "radius", 1, 3, true, "b"},
    {"a,b gives an empty field 2 and still matches", "[constant]\nradius=a,b\n", "[constant]", "radius", 2, 3, true,
     ""},
    {",a gives a as field 0", "[constant]\nradius=,a\n", "[constant]", "radius", 0, 3, true, "a"},
    {"key=a=b gives the value a", "[constant]\nkey=a=b\n", "[constant]", "key", -1, 3, true, "a"},
    {"key==a gives the value a", "[constant]\nkey==a\n", "[constant]", "key", -1, 3, true, "a"},
    {"a line without = is a key with an empty value", "[constant]\nradius\n", "[constant]", "radius", -1, 3, true, ""},
    {"blanks in the value are kept", "[constant]\nradius= 1 \n", "[constant]", "radius", -1, 3, true, " 1 "},
    {"the first match of an occurrence wins", "[constant]\nradius=1\nradius=2\n", "[constant]", "radius", -1, 3, true,
     "1"},
    {"a later occurrence of the section overwrites", "[constant]\nradius=1\n[constant]\nradius=2\n", "[constant]",
     "radius", -1, 3, true, "2"},
    {"a repeated header reopens the section it ends", "[constant]\nm0=1\n[constant]\nradius=2\n", "[constant]",
     "radius", -1, 3, true, "2"},
    {"the last line needs no terminator", "[constant]\nradius=7", "[constant]", "radius", -1, 3, true, "7"},
    {"an empty file", "", "[constant]", "radius", -1, 0, false, kUntouched},
    {"a byte-order mark before the first header is passed over", "\xEF\xBB\xBF[coordinate]\n9=1\n", "[coordinate]", "9",
     -1, 3, true, "1"},
    {"a byte-order mark further on belongs to its line", "[constant]\n\xEF\xBB\xBFradius=1\n", "[constant]", "radius",
     -1, 1, false, kUntouched},
};

// Runs each row with both line ends against the same expectations. If the CR were left on the
// line, "radius=1" would give "1\r" and a header would no longer equal its name.
TEST(ReadSettingValue, LineRulesAndPieces) {
    testing::TempDir dir;
    for (const LookupCase& c : kLookups) {
        for (bool crlf : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (crlf ? " (CR LF)" : " (LF)"));
            // The same path is rewritten for every run, so a lookup by path has to read the file
            // afresh; an answer remembered by path would fail from the second row on.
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

// An absent file gives the same state 0 as a file that lacks the section, so a caller who needs
// the difference has to ask SettingsFileProblem.
TEST(ReadSettingValue, MissingFileOrFolderIsStateZeroAndLeavesTheResult) {
    testing::TempDir dir;
    for (const std::string& path : {dir.File("none.ini"), dir.path()}) {
        SCOPED_TRACE(path);
        std::string result = kUntouched;
        // Starts as true so that the check below proves the call itself cleared it.
        bool matched = true;
        EXPECT_EQ(ReadSettingValue(path, "[constant]", "radius", -1, result, matched), 0);
        EXPECT_FALSE(matched);
        EXPECT_EQ(result, kUntouched);
        std::vector<std::string> lines = {"kept"};
        EXPECT_EQ(ListSectionEntries(path, lines), 0);
        EXPECT_THAT(lines, ElementsAre("kept"));
    }
}

// The listing takes no section name: it collects the entries of "[coordinate]", and the radius
// under "[constant]" must not appear.
TEST(ListSectionEntries, EveryEntryOfEveryOccurrenceInFileOrder) {
    testing::TempDir dir;
    // The section opens twice and is ended once by "[constant]" and once by "[x", which is no
    // complete header but starts with "[". That last ending is why the state is 3 and the final
    // line is dropped. The blank before the second ";" makes that line an entry.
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
        // Entries are appended after what the caller already has, as whole lines not split at "=",
        // so "kept" must stay first.
        std::vector<std::string> lines = {"kept"};
        EXPECT_EQ(ListSectionEntries(path, lines), 3);
        EXPECT_THAT(lines, ElementsAre("kept", "1=129,30,0, 33,0,0", " ; not a comment", "09=139,50,0, 36,0,0",
                                       "12=142,15,0, 44,0,0", "no equals sign"));
    }
}

// An empty string means the file can be read. For the folder and the empty path only the presence
// of a reason is checked here; the snapshot test at the end fixes their wording.
TEST(SettingsFileProblem, SaysWhyTheFileCannotBeRead) {
    testing::TempDir dir;
    testing::WriteFile(dir.File("quorlin.ini"), "[constant]\n");
    EXPECT_EQ(SettingsFileProblem(dir.File("quorlin.ini")), "");
    EXPECT_THAT(SettingsFileProblem(dir.File("none.ini")), HasSubstr("No such file or directory"));
    EXPECT_NE(SettingsFileProblem(dir.path()), "");  // a folder, not a file
    EXPECT_NE(SettingsFileProblem(""), "");
}

TEST(ReadSettingsSnapshot, RefusesALineLongerThanTheLimitAndNamesIt) {
    // The expected reasons spell this limit out as 1048576, so a change of the constant has to be
    // carried into them.
    const std::string atLimit(kMaxSettingsLineLength, 'x');
    struct Case {
        const char* name;
        std::string text;
        const char* reason;  // empty: read
    };
    // The limit covers a line's bytes without its LF or CR LF, and comments count like entries.
    // For the block cases: 1 + 65533 + 1 = 65535 bytes come first, then 1048576, which is 16
    // blocks, so the CR is byte 1114112 = 17 * 65536, the last of its block. The case one byte
    // over has one "y" fewer in front and one more behind, which puts its CR at the same place.
    const Case cases[] = {
        {"a line of the limit", "[constant]\n;" + atLimit.substr(1) + "\nm0=1\n", ""},
        {"a line of the limit before CR LF", "[constant]\n" + atLimit + "\r\nm0=1\n", ""},
        {"a last line of the limit without a line end", "[constant]\n" + atLimit, ""},
        {"a byte-order mark does not count", "\xEF\xBB\xBF" + atLimit + "\n", ""},
        // the file is read in blocks of 64 KiB: the CR ends one, its LF starts the next
        {"a line of the limit whose CR ends a block", ";" + std::string(65533, 'y') + "\n" + atLimit + "\r\nm0=1\n",
         ""},
        {"one byte over, its CR ending a block", ";" + std::string(65532, 'y') + "\n" + atLimit + "y\r\n",
         "line 2 is longer than 1048576 bytes"},
        {"one byte over", "[constant]\nm0=1\n;" + atLimit + "\n", "line 3 is longer than 1048576 bytes"},
        // a CR without the LF after it is part of the last line
        {"a last line with a lone CR", "[constant]\n" + atLimit + "\r", "line 2 is longer than 1048576 bytes"},
        {"far beyond the limit", ";" + std::string(8 * kMaxSettingsLineLength, 'x') + "\n",
         "line 1 is longer than 1048576 bytes"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(dir.File("quorlin.ini"), c.text);
        const auto settings = ReadSettingsSnapshot(dir.File("quorlin.ini"));
        if (*c.reason == '\0') {
            ASSERT_TRUE(settings.ok()) << settings.reason();
            // The snapshot keeps every byte, CRs included, except the three of a leading
            // byte-order mark.
            EXPECT_EQ(settings.value()->text.size(), c.text.size() - (c.text[0] == '\xEF' ? 3 : 0));
        } else {
            ASSERT_FALSE(settings.ok());
            EXPECT_EQ(settings.reason(), c.reason);
            EXPECT_EQ(SettingsFileProblem(dir.File("quorlin.ini")), c.reason);
        }
    }
}

// UTF-16 with its byte-order mark: what Notepad saves as "Unicode". Each encoding gives the
// snapshot of the same text in UTF-8, so the zones are found; a file that breaks off inside
// a character is refused with a reason that names the encoding.
TEST(ReadSettingsSnapshot, ReadsUtf16WithAByteOrderMark) {
    // The character 𠮷 lies beyond U+FFFF, so it is a surrogate pair here and four bytes in UTF-8:
    // units converted one by one would not give the expected text.
    const std::u16string text =
        u"; 平面直角座標系 𠮷\r\n[coordinate]\r\n9=36,139.833333333333\r\n[constant]\r\nm0=0.9999";
    // Must stay the same text as the one above, CRs included, since the snapshot is compared with
    // it byte for byte.
    const std::string utf8 = "; 平面直角座標系 𠮷\r\n[coordinate]\r\n9=36,139.833333333333\r\n[constant]\r\nm0=0.9999";
    // Splits each unit by shifting, so the bytes do not depend on the machine's own order: U+FEFF
    // becomes FE FF when big, FF FE when little.
    const auto encode = [&](bool big, std::u16string units) {
        std::string bytes;
        for (const char16_t unit : units) {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            // The braces build a string of exactly these two chars, zero bytes included; ASCII
            // text has a zero in every unit. Parentheses would mean a count and a fill character.
            bytes += big ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;  // empty: read as `utf8`
    };
    // 70000 semicolons are 140000 bytes in UTF-16, more than two 64 KiB blocks. The added "x"
    // leaves an odd byte at the end, and D800 is followed by a line end instead of the second half
    // of a pair.
    const Case cases[] = {
        {"UTF-16 LE", encode(false, u"\uFEFF" + text), ""},
        {"UTF-16 BE", encode(true, u"\uFEFF" + text), ""},
        {"UTF-16 LE over many blocks", encode(false, u"\uFEFF" + std::u16string(70000, u';') + u"\n" + text), ""},
        {"UTF-16 LE cut inside a unit", encode(false, u"\uFEFF" + text) + "x",
         "the file is not whole UTF-16 text, as its byte-order mark says it is"},
        {"UTF-16 BE with a lone surrogate", encode(true, u"\uFEFF[coordinate]\n9=1\xD800\n"),
         "the file is not whole UTF-16 text, as its byte-order mark says it is"},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(dir.File("quorlin.ini"), c.bytes);
        const auto settings = ReadSettingsSnapshot(dir.File("quorlin.ini"));
        if (*c.reason != '\0') {
            EXPECT_EQ(settings.reason(), c.reason);
            continue;
        }
        ASSERT_TRUE(settings.ok()) << settings.reason();
        const std::string& read = settings.value()->text;
        // Only the tail is compared, because the case of many blocks has a long comment line in
        // front of the common text.
        EXPECT_EQ(read.substr(read.size() - utf8.size()), utf8);
        std::string result;
        bool matched = false;
        EXPECT_EQ(ReadSettingValue(*settings.value(), "[coordinate]", "9", 1, result, matched), 3);
        EXPECT_EQ(result, "139.833333333333");
    }
}

// A snapshot owns the text it read: lookups in it still give 1 after the file says 2, and go on
// working once the file is deleted.
TEST(ReadSettingsSnapshot, AFileChangedAfterReadingIsNotSeen) {
    testing::TempDir dir;
    const std::string path = dir.File("quorlin.ini");
    testing::WriteFile(path, "[constant]\nradius=1\n");
    const auto settings = ReadSettingsSnapshot(path);
    ASSERT_TRUE(settings.ok()) << settings.reason();
    testing::WriteFile(path, "[constant]\nradius=2\n");
    std::string result;
    bool matched = false;
    EXPECT_EQ(ReadSettingValue(*settings.value(), "[constant]", "radius", -1, result, matched), 3);
    EXPECT_TRUE(matched);
    EXPECT_EQ(result, "1");
    std::remove(path.c_str());
    std::vector<std::string> lines;
    // 0 because the text has no "[coordinate]" section, not because the file is gone.
    EXPECT_EQ(ListSectionEntries(*settings.value(), lines), 0);
    EXPECT_EQ(settings.value()->path, path);
}

// The folder and the empty path have reasons of their own, compared in full, so rewording either
// means changing it here too.
TEST(ReadSettingsSnapshot, SaysWhyTheFileCannotBeRead) {
    testing::TempDir dir;
    EXPECT_THAT(ReadSettingsSnapshot(dir.File("none.ini")).reason(), HasSubstr("No such file or directory"));
    EXPECT_EQ(ReadSettingsSnapshot(dir.path()).reason(), "cannot open for reading: it is a folder");
    EXPECT_EQ(ReadSettingsSnapshot("").reason(), "the settings file's location is unknown");
}

}  // namespace
}  // namespace quorlin
