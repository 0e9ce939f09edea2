#include "common/message_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/mo_catalogue.h"
#include "tests/support/files.h"

namespace quorlin {
namespace {

TEST(Format, PlaceholdersTakeTheirArgumentsInAnyOrder) {
    struct Case {
        const char* name;
        const char* pattern;
        std::vector<std::string> args;
        const char* expected;
    };
    const Case cases[] = {
        {"in order", "cannot open {0}: {1}", {"a.xml", "gone"}, "cannot open a.xml: gone"},
        {"a translation may reorder",
         "{1} のため {0} を開けません",
         {"a.xml", "gone"},
         "gone のため a.xml を開けません"},
        {"used twice", "{0}/{0}", {"x"}, "x/x"},
        {"ten and more arguments", "{10}{1}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten1"},
        {"doubled braces stand for one", "{{0}} is {0}", {"x"}, "{0} is x"},
        {"a placeholder without an argument stays", "{0} {1}", {"x"}, "x {1}"},
        {"not a placeholder stays", "{a} {} {0", {"x"}, "{a} {} {0"},
        // an argument is never read as a pattern: a path may hold braces
        {"braces in an argument stay", "{0}: {1}", {"{1}", "why"}, "{1}: why"},
        {"a brace at the end", "x {", {}, "x {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatArgs(c.pattern, c.args), c.expected);
    }
}

// the catalogue the Windows programs carry, read here from the one msgfmt built from po/ja.po
TEST(FindTranslation, ReadsTheBuiltJapaneseCatalogue) {
    const std::string catalogue = testing::ReadFile(QUORLIN_JA_CATALOGUE);
    ASSERT_FALSE(catalogue.empty()) << QUORLIN_JA_CATALOGUE;
    EXPECT_EQ(FindTranslation(catalogue, "no input files given").value_or("(none)"),
              "入力ファイルが指定されていません");
    EXPECT_EQ(FindTranslation(catalogue, "header has no low grid limit").value_or("(none)"),
              "ヘッダーにグリッドの下限がありません");
    // a prefix of an entry, or an entry with more after it, is no entry
    EXPECT_FALSE(FindTranslation(catalogue, "no input files").has_value());
    EXPECT_FALSE(FindTranslation(catalogue, "no input files given!").has_value());
    EXPECT_FALSE(FindTranslation(catalogue, "a text nobody marked").has_value());
}

TEST(FindTranslation, RefusesWhatIsNoCatalogue) {
    const std::string catalogue = testing::ReadFile(QUORLIN_JA_CATALOGUE);
    struct Case {
        const char* name;
        std::string image;
    };
    const Case cases[] = {
        {"empty", ""},
        {"shorter than the magic number", "\xde\x12"},
        {"another file", "<?xml version=\"1.0\"?>\n<Dataset>\n"},
        // the tables point past the end: a cut download must not be read beyond its bytes
        {"cut short after the header", catalogue.substr(0, 28)},
        {"cut short in the strings", catalogue.substr(0, catalogue.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(FindTranslation(c.image, "no input files given").has_value());
    }
}

}  // namespace
}  // namespace quorlin
