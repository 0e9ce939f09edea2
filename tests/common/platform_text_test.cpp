/*
 * Checks the conversions between UTF-8 and UTF-16 and from CP932 to UTF-8, above all what becomes
 * of malformed input. Well-formed text must come back unchanged, while bytes or units that cannot
 * be converted turn into U+FFFD, which keeps the output valid. File names that cannot be converted
 * take another way: HasUnpairedSurrogate detects them, and Utf8ShowingSurrogates spells the lone
 * units out instead of replacing them. Expected values are written out, mostly as escapes, so the
 * conversions are not checked only against each other.
 */
#include "common/platform_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quorlin {
namespace {

// Well-formed text of every length of sequence goes there and back unchanged.
TEST(PlatformText, RoundTripsEveryLengthOfSequence) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // U+FFFF and U+10000 stand on the two sides of a boundary: three bytes and one unit against
    // four bytes and a surrogate pair. The row with a NUL gives its length, since the text must
    // not end there.
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "D:\\dem\\tile.xml", u"D:\\dem\\tile.xml"},
        {"nul inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two bytes", "\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"three bytes", "標高 サンプル.xml", u"標高 サンプル.xml"},
        {"last of the BMP", "\xEF\xBF\xBF", u"\uFFFF"},
        {"first above the BMP", "\xF0\x90\x80\x80", u"\U00010000"},
        {"non-BMP among others", "a\xF0\x9F\x97\xBB\xE5\xB1\xB1", u"a\U0001F5FB\u5C71"},             // 🗻山
        {"CJK extension B", "\xF0\xA0\xAE\xB7\xE9\x87\x8E\xE5\xB1\x8B", u"\U00020BB7\u91CE\u5C4B"},  // 𠮷野屋
        {"last scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsValidUtf8(c.utf8));
        // Each direction is compared with fixed text. A round trip alone would also pass if both
        // directions made matching mistakes.
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
    }
}

TEST(PlatformText, NonBmpCharactersBecomeSurrogatePairs) {
    const std::u16string pair = Utf16FromUtf8("\xF0\x9F\x97\xBB");
    // Stops the test if the size is wrong, since the lines below index both units.
    ASSERT_EQ(pair.size(), 2u);
    // U+1F5FB less 10000 hex is F5FB. Its upper ten bits, 3D, are added to D800 and its lower ten,
    // 1FB, to DC00, which gives D83D DDFB.
    EXPECT_EQ(pair[0], 0xD83D);
    EXPECT_EQ(pair[1], 0xDDFB);
}

// Each maximal ill-formed part of the UTF-8 becomes one U+FFFD; what follows it is read anew.
TEST(PlatformText, InvalidUtf8BecomesOneReplacementPerMaximalPart) {
    struct Case {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // A part is as long as the bytes could still begin a valid sequence. E6 A8 before "x" is one
    // such part and gives one U+FFFD. In E0 80 AF the 80 may not follow E0, so the three bytes
    // fail one by one and give three. Some literals are split before a "b" because a hex escape
    // would take that letter as another digit.
    const Case cases[] = {
        {"stray continuation",
         "a\x80"
         "b",
         u"a\uFFFDb"},
        {"two stray continuations", "\x80\xBF", u"\uFFFD\uFFFD"},
        {"lead never used", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong two-byte slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"overlong four-byte", "\xF0\x80\x80\xAF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut short at the end", "ab\xE6\xA8", u"ab\uFFFD"},
        {"cut short four-byte at the end", "\xF0\x9F\x97", u"\uFFFD"},
        {"cut short before ascii",
         "\xE6\xA8"
         "x",
         u"\uFFFDx"},
        {"cut short before a lead", "\xE6\xA8\xE6\xA8\x99", u"\uFFFD\u6A19"},
        {"Shift_JIS bytes", "\x95\x57\x8D\x82", u"\uFFFDW\uFFFD\uFFFD"},
        {"Latin-1 e acute", "caf\xE9", u"caf\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(IsValidUtf8(c.utf8));
        EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16);
    }
}

// A lone surrogate becomes U+FFFD (EF BF BD); the units around it are kept.
TEST(PlatformText, LoneSurrogatesBecomeReplacementCharacters) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"high alone", std::u16string{u'a', char16_t(0xD83D), u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"high at the end", std::u16string{u'a', char16_t(0xD83D)}, "a\xEF\xBF\xBD"},
        {"low alone", std::u16string{char16_t(0xDDFB), u'b'},
         "\xEF\xBF\xBD"
         "b"},
        {"low before high", std::u16string{char16_t(0xDDFB), char16_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs then a low", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDDFB)},
         "\xEF\xBF\xBD\xF0\x9F\x97\xBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
        // A surrogate encoded directly as three bytes would not be valid UTF-8, so this also
        // catches one that slipped through unreplaced.
        EXPECT_TRUE(IsValidUtf8(Utf8FromUtf16(c.utf16)));
    }
}

// A name that cannot be converted is shown with its lone units, so the user can find the file.
TEST(PlatformText, LoneSurrogatesAreShownByTheirNumber) {
    struct Case {
        const char* name;
        std::u16string utf16;
        bool unpaired;
        std::string shown;
    };
    // In D83D D83D DDFB DDFB the middle two units form a pair and become a character; the outer
    // two are lone and appear as a backslash, u and four upper-case hex digits.
    const Case cases[] = {
        {"high alone", std::u16string{u'a', char16_t(0xD800), u'.', u'x'}, true, "a\\uD800.x"},
        {"low alone at the end", std::u16string{u'a', char16_t(0xDFFF)}, true, "a\\uDFFF"},
        {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xDBFF)}, true, "\\uDC00\\uDBFF"},
        {"pair kept between lone units",
         std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDDFB), char16_t(0xDDFB)}, true,
         "\\uD83D\xF0\x9F\x97\xBB\\uDDFB"},
        {"a pair alone is text", std::u16string{u'\u6A19', char16_t(0xD83D), char16_t(0xDDFB)}, false,
         "\xE6\xA8\x99\xF0\x9F\x97\xBB"},
        {"empty", std::u16string(), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasUnpairedSurrogate(c.utf16), c.unpaired);
        EXPECT_EQ(Utf8ShowingSurrogates(c.utf16), c.shown);
        // Without lone units there is nothing to spell out, so both conversions must agree.
        if (!c.unpaired) {
            EXPECT_EQ(Utf8ShowingSurrogates(c.utf16), Utf8FromUtf16(c.utf16));
        }
    }
}

// Whatever the bytes, the result is well-formed and stable: converting it again changes nothing.
TEST(PlatformText, ReplacedTextIsWellFormedAndStable) {
    std::string all;
    // Puts all 256 byte values next to their complements, so many sequences break off: C3 is
    // followed by 3C, a lead byte cut short by ASCII.
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        all += static_cast<char>(255 - b);
    }
    const std::string once = Utf8FromUtf16(Utf16FromUtf8(all));
    EXPECT_TRUE(IsValidUtf8(once));
    // The comparison is with the first result, not with the input, because replacement loses the
    // original bytes.
    EXPECT_EQ(Utf8FromUtf16(Utf16FromUtf8(once)), once);
}

// CP932 (Microsoft's Shift_JIS) to UTF-8; expected text from Python's cp932 codec.
TEST(PlatformText, Cp932BecomesUtf8AndWhatIsNotCp932BecomesReplacements) {
    struct Case {
        const char* name;
        std::string cp932;
        std::string utf8;
    };
    // In 95 5C the second byte has the code of a backslash but belongs to the character 表, so the
    // text must be read in pairs. In 95 20 the 20 cannot be a second byte; only the 95 is
    // replaced, and the space is kept.
    const Case cases[] = {
        {"ascii stays", "D:\\dem\\tile.xml", "D:\\dem\\tile.xml"},
        {"kanji and katakana", "\x95\x57\x8D\x82\x83\x5E\x83\x43\x83\x8B.xml", "標高タイル.xml"},
        {"trail byte that is a backslash", "\x95\x5C.xml", "表.xml"},
        {"half-width katakana", "\xB6\xC5", "ｶﾅ"},
        {"wave dash is Microsoft's full-width tilde", "\x81\x60", "\xEF\xBD\x9E"},
        {"NEC circled digit", "\x87\x40", "①"},
        {"IBM extension kanji", "\xEE\xE0", "髙"},
        {"lead byte at the end", "a\x95", "a\uFFFD"},
        {"lead byte before ascii that is no trail",
         "\x95\x20"
         "b",
         "\uFFFD b"},
        {"single bytes outside the table", "\x80\xA0\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string utf8 = Utf8FromCp932(c.cp932);
        EXPECT_EQ(utf8, c.utf8);
        EXPECT_TRUE(IsValidUtf8(utf8));
    }
}

}  // namespace
}  // namespace quorlin
