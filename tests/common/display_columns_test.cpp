#include "common/display_columns.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

// Expected widths from Unicode's EastAsianWidth.txt (W and F take two columns) and from what
// a terminal draws for a combining mark (nothing of its own).
TEST(DisplayColumns, WideCharactersTakeTwoColumnsAndMarksNone) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t columns;
    };
    const Case cases[] = {
        {"ASCII", "12 files", 8},
        {"hiragana and kanji", "ファイル変換", 12},
        {"full-width digits and the ideographic space", "１２\u3000", 6},
        {"half-width katakana is narrow", "\uFF8C\uFF67\uFF72\uFF99", 4},
        {"Latin with a combining accent", "e\u0301", 1},
        {"kana with a combining voiced mark", "\u30AB\u3099", 2},
        {"hangul syllables", "\uD55C\uAE00", 4},
        {"a kanji beyond the basic plane", "\U00020B9F", 2},
        {"a byte that is no UTF-8 stands for one",
         "a\xFF"
         "b",
         3},
        {"a cut sequence counts byte by byte", "\xE3\x83", 2},
        {"an overlong form is no character", "\xC0\xAF", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayColumns(c.text), c.columns);
    }
}

}  // namespace
}  // namespace quorlin
