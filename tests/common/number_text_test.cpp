/*
 * Checks the reading and writing of numbers as text, mostly by doing the same work with strtod or
 * snprintf and comparing the two results. The lenient readers take a number from the front of a
 * text, while ParseDecimalText takes a text only when the whole of it is a decimal number. Fixed
 * and Printf wrap the two ways of writing, so that one line can compare them. The references
 * follow the process's C locale, so the test that changes it has to put "C" back before it ends.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/support/hex_text.h"

namespace quorlin {
namespace {

using testing::Hex;

// strtod in the "C" locale is the reference for the lenient reading rules
TEST(ParseLeadingDouble, AgreesWithTheCRulesOnATableOfTexts) {
    // Several rows sit on an edge of double. "2.4703282292062327e-324" is just under half the
    // smallest subnormal and rounds to 0, and "1.7976931348623159e308" lies past the point where
    // rounding still gives the largest finite value, so it becomes infinity. "1e", "1e+" and "0x"
    // have an unfinished tail: the reader must fall back to the 1 or the 0 before it.
    const char* texts[] = {
        "12.5abc",
        "abc",
        "",
        "  -3.25",
        "+7",
        "1e3x",
        "1e",
        "1e+",
        ".5",
        "5.",
        "-",
        "+",
        ".",
        "-.5e-2",
        "\t\n\v\f\r 4",
        "145.30",
        "-9999.",
        "0x1.8p1",
        "0X10",
        "0x",
        "0x.8",
        "0xg",
        "inf",
        "-Infinity",
        "INFxyz",
        "1e400",
        "-1e400",
        "1e-400",
        "-1e-400",
        "4.9e-324",
        "2.4703282292062327e-324",
        "1.7976931348623157e308",
        "1.7976931348623159e308",
        "0.000000000000000000000000000001e-300",
        "123456789012345678901234567890",
        "00012",
        "1,5",
        "1 5",
        "−1",
        "12.5\r",
        "1e99999999999999999999",
        "1e-99999999999999999999",
        "0e99999",
        "0x1p99999",
        "0x1p-99999",
        "-0",
        "-0.0e5",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("text '") + text + "'");
        const double expected = std::strtod(text, nullptr);
        const double got = ParseLeadingDouble(text);
        // Both sides go through Hex because == on doubles calls -0.0 and 0.0 equal, which would
        // leave the sign of "-0" and "-1e-400" unchecked.
        EXPECT_EQ(Hex(got), Hex(expected));
    }
}

TEST(ParseLeadingDouble, NanTextsGiveNan) {
    // NaN is unequal to itself, so these texts need isnan instead of a row in the table above.
    EXPECT_TRUE(std::isnan(ParseLeadingDouble("nan")));
    EXPECT_TRUE(std::isnan(ParseLeadingDouble(" -NaN(123)")));
}

TEST(ParseLeadingDouble, StopsAtTheEndOfTheView) {
    // the view is not NUL-terminated: digits beyond it must not be read
    const std::string text = "12.5678";
    // The view is "12.5" and the next byte in memory is '6'; a reader that ran on would return
    // 12.5678.
    EXPECT_EQ(ParseLeadingDouble(std::string_view(text).substr(0, 4)), 12.5);
}

TEST(ParseLeadingDouble, RandomDecimalTextsRoundLikeStrtod) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937_64 random(12345);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 20000; ++i) {
        std::string text = (i % 3 == 0) ? "-" : "";
        // One to six integer digits and 0 to 19 fraction digits give up to 25 digits. That is more
        // than a double can tell apart, so the rounding of the last bit is what is tested. With no
        // fraction digits the text ends in its point, as in "123.".
        const int intDigits = 1 + static_cast<int>(random() % 6);
        for (int d = 0; d < intDigits; ++d) text.push_back(static_cast<char>('0' + digit(random)));
        text.push_back('.');
        const int fracDigits = static_cast<int>(random() % 20);
        for (int d = 0; d < fracDigits; ++d) text.push_back(static_cast<char>('0' + digit(random)));
        ASSERT_EQ(Hex(ParseLeadingDouble(text)), Hex(std::strtod(text.c_str(), nullptr))) << text;
    }
}

TEST(ParseLeadingInt, FollowsTheLenientRulesAndSaturates) {
    struct Case {
        const char* name;
        const char* text;
        std::int32_t expected;
    };
    // The limits come in pairs: 2147483647 fits and 2147483648 must stay at 2147483647 instead of
    // wrapping to a negative number. The negative side does the same one step beyond -2147483648.
    const Case cases[] = {
        {"pair part", "224", 224},
        {"leading blanks", "  \t7", 7},
        {"trailing text ignored", "-5x", -5},
        {"plus sign", "+12", 12},
        {"fraction cut", "30.5", 30},
        {"no number gives zero", "abc", 0},
        {"empty gives zero", "", 0},
        {"largest 32-bit value", "2147483647", 2147483647},
        {"beyond the range saturates", "2147483648", 2147483647},
        {"far beyond saturates", "99999999999999999999999", 2147483647},
        {"smallest 32-bit value", "-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"below the range saturates", "-2147483649", std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseLeadingInt(c.text), c.expected);
    }
}

TEST(ParseDecimalText, TakesOnlyAWholeDecimalNumber) {
    struct Case {
        const char* text;
        bool taken;
        double expected;
    };
    // Unlike the lenient readers, this one refuses blanks on either side, trailing text, an
    // unfinished exponent, hexadecimal, "inf" and "nan". A sign, a missing digit group on one side
    // of the point and an exponent of either case are still taken.
    const Case cases[] = {
        {"0", true, 0.0},      {"-9999", true, -9999.0}, {"+12.5", true, 12.5},  {"-.5", true, -0.5},
        {"7.", true, 7.0},     {"1e3", true, 1000.0},    {"2.5E-1", true, 0.25}, {"", false, 0.0},
        {"-", false, 0.0},     {".", false, 0.0},        {" 1", false, 0.0},     {"1 ", false, 0.0},
        {"12abc", false, 0.0}, {"1,5", false, 0.0},  // a decimal comma is no point
        {"1e", false, 0.0},    {"1e+", false, 0.0},      {"0x10", false, 0.0},   {"inf", false, 0.0},
        {"nan", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 42, so finding it afterwards shows that a refused text did not touch the
        // output.
        double value = 42.0;
        ASSERT_EQ(ParseDecimalText(c.text, value), c.taken);
        if (c.taken) {
            EXPECT_EQ(Hex(value), Hex(std::strtod(c.text, nullptr)));
            EXPECT_EQ(value, c.expected);
        } else {
            EXPECT_EQ(value, 42.0) << "a refused text stores nothing";
        }
    }
    // Overflow is not a refusal: the text is a well-formed number, so the call succeeds and stores
    // infinity.
    double huge = 0.0;
    ASSERT_TRUE(ParseDecimalText("1e999", huge));
    EXPECT_TRUE(std::isinf(huge));
}

std::string Fixed(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

std::string Printf(double value, int decimals) {
    // The longest text in these tests is the largest double with 12 decimals: 309 integer digits,
    // the point and 12 more make 322 characters, well within the buffer.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The fill value kept in a user's settings is read back as the same double.
TEST(FormatShortest, ReadsBackAsTheSameValue) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0"}, {-9999.0, "-9999"}, {0.1, "0.1"}, {-0.25, "-0.25"}, {1e300, "1e+300"}, {123456.75, "123456.75"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatShortest(c.value), c.text);
        // Starts at a value that no row holds, so a parse that stored nothing would show up, even
        // for the row of 0.
        double back = 1.0;
        ASSERT_TRUE(ParseDecimalText(FormatShortest(c.value), back)) << c.text;
        EXPECT_EQ(Hex(back), Hex(c.value)) << c.text;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Shifting by 11 leaves 53 random bits, which a double holds exactly, and ldexp scales
        // them by a power of two from -60 to 19 without rounding. The values therefore use the
        // full precision, where a text with too few digits would read back as a neighbour.
        const double value = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 80) - 60);
        double back = 0.0;
        ASSERT_TRUE(ParseDecimalText(FormatShortest(value), back)) << FormatShortest(value);
        ASSERT_EQ(Hex(back), Hex(value)) << FormatShortest(value);
    }
}

TEST(AppendFixed, MatchesPrintfOnTiesSignsAndMagnitudes) {
    // 0.125 and 0.375 are exact in binary and so are true ties at two decimals, while 2.675 and
    // 1.005 are stored slightly below their text and must round down, to 2.67 and 1.00. -0.001 has
    // to keep its sign as "-0.00".
    const double values[] = {0.0,
                             -0.0,
                             0.125,
                             0.375,
                             2.675,
                             1.005,
                             -0.001,
                             0.005,
                             0.015,
                             145.3,
                             -9999.0,
                             1e20,
                             -1e22,
                             1.7976931348623157e308,
                             5e-324,
                             35.258305555223,
                             138.500027777778,
                             0.5,
                             1.5,
                             2.5,
                             -2.5};
    for (const double v : values) {
        for (const int decimals : {2, 12}) {
            SCOPED_TRACE(Hex(v));
            EXPECT_EQ(Fixed(v, decimals), Printf(v, decimals));
        }
    }
}

TEST(AppendFixed, RandomValuesMatchPrintf) {
    std::mt19937_64 random(777);
    // Metres reach six integer digits, so with 12 decimals they need 18 digits, more than the 17
    // that identify a double. The writer must therefore produce digits of the exact binary value,
    // not pad a shorter text with zeros.
    std::uniform_real_distribution<double> coordinate(-200.0, 200.0);
    std::uniform_real_distribution<double> metres(-300000.0, 300000.0);
    for (int i = 0; i < 50000; ++i) {
        const double a = coordinate(random);
        const double b = metres(random);
        ASSERT_EQ(Fixed(a, 12), Printf(a, 12)) << Hex(a);
        ASSERT_EQ(Fixed(b, 12), Printf(b, 12)) << Hex(b);
        ASSERT_EQ(Fixed(b, 2), Printf(b, 2)) << Hex(b);
    }
}

TEST(AppendCsvLine, WritesThreeFieldsAndCrLf) {
    std::string out;
    // The first two fields get 12 decimals and the third gets two, so 12.3 is padded to "12.30".
    AppendCsvLine(out, 0.75, -0.25, 12.3);
    EXPECT_EQ(out, "0.750000000000,-0.250000000000,12.30\r\n");
}

// A program with a decimal-comma locale must read and write the same bytes.
TEST(NumberText, IndependentOfTheUserLocale) {
    // The same locale goes by different names on different systems; setlocale returns null for an
    // unknown one and leaves the current locale as it is.
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"};
    const char* set = nullptr;
    for (const char* name : names) {
        if ((set = std::setlocale(LC_ALL, name)) != nullptr) break;
    }
    if (set == nullptr) GTEST_SKIP() << "no decimal-comma locale is installed";
    // In such a locale strtod would stop at the point and read 12, and printf would write a comma,
    // which would also split a CSV field.
    const std::string read = Fixed(ParseLeadingDouble("12.5"), 2);
    std::string line;
    AppendCsvLine(line, 35.25, 138.5, 145.3);
    // The locale belongs to the whole process, and strtod and snprintf in the other tests rely on
    // the point. Restoring it before the checks keeps it to the calls under test.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(read, "12.50");
    EXPECT_EQ(line, "35.250000000000,138.500000000000,145.30\r\n");
}

}  // namespace
}  // namespace quorlin
