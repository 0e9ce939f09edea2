// Differential tests of the number texts against the C library (in the "C" locale): every
// double prints as snprintf("%.*f") prints it and every text reads as strtod reads it, on
// millions of values from fixed seeds, with the ties, signs and magnitudes where a fast path
// could go wrong.

#include "common/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/hex_text.h"

namespace quorlin {
namespace {

using testing::Hex;

std::string Printf(double value, int decimals) {
    std::vector<char> buffer(400 + static_cast<std::size_t>(decimals));
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

std::string Fixed(double value, int decimals) {
    std::string out;
    AppendFixed(out, value, decimals);
    return out;
}

// Stops at the first difference so that a fault shows one clear line instead of thousands.
#define EXPECT_PRINTS_LIKE_PRINTF(value, decimals)                                                              \
    do {                                                                                                        \
        const double v_ = (value);                                                                              \
        ASSERT_EQ(Fixed(v_, decimals), Printf(v_, decimals)) << Hex(v_) << " with " << decimals << " decimals"; \
    } while (0)

TEST(WriteFixed, AnyBitPatternPrintsLikePrintf) {
    // every exponent and sign, subnormals included: huge values take the general path
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 50000; ++i) {
        const double v = std::bit_cast<double>(random());
        if (std::isnan(v)) continue;
        EXPECT_PRINTS_LIKE_PRINTF(v, 12);
        EXPECT_PRINTS_LIKE_PRINTF(v, 2);
    }
}

TEST(WriteFixed, EveryBinaryExponentAroundTheExactPathPrintsLikePrintf) {
    // random significands times 2^-80 .. 2^70: from values that round to zero, over the
    // cut-off of 64-bit scaled integers, into the general path
    std::mt19937_64 random(5);
    for (int i = 0; i < 500000; ++i) {
        const double significand = 1.0 + static_cast<double>(random() >> 12) * 0x1p-52;
        const int exponent = -80 + static_cast<int>(random() % 151);
        const double v = std::ldexp((i & 1) != 0 ? -significand : significand, exponent);
        EXPECT_PRINTS_LIKE_PRINTF(v, 12);
        EXPECT_PRINTS_LIKE_PRINTF(v, 2);
    }
}

TEST(WriteFixed, CoordinatesMetresAndElevationsPrintLikePrintf) {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> latitude(20.0, 46.0);
    std::uniform_real_distribution<double> longitude(-180.0, 180.0);
    std::uniform_real_distribution<double> metres(-2.0e6, 2.0e6);
    std::uniform_int_distribution<std::int64_t> centimetres(-99999, 999999);
    for (int i = 0; i < 250000; ++i) {
        EXPECT_PRINTS_LIKE_PRINTF(latitude(random), 12);
        EXPECT_PRINTS_LIKE_PRINTF(longitude(random), 12);
        const double m = metres(random);
        EXPECT_PRINTS_LIKE_PRINTF(m, 12);
        EXPECT_PRINTS_LIKE_PRINTF(m, 2);
        EXPECT_PRINTS_LIKE_PRINTF(static_cast<double>(centimetres(random)) / 100.0, 2);
    }
}

TEST(WriteFixed, TiesRoundToEvenAndNearTiesRoundToNearest) {
    // n / 2^(d+1) with n odd ends in a 5 exactly one place after the last printed decimal:
    // a true tie, which printf rounds to even; its neighbours one ulp away are no ties
    std::mt19937_64 random(7);
    for (const int decimals : {0, 1, 2, 3, 6, 12, 15}) {
        const int places = decimals + 1;
        for (int i = 0; i < 60000; ++i) {
            const int bits = 1 + static_cast<int>(random() % 52);
            const std::uint64_t n = ((random() >> (64 - bits)) | 1);
            const double tie = std::ldexp(static_cast<double>(n), -places);
            const double sign = (i & 1) != 0 ? -1.0 : 1.0;
            EXPECT_PRINTS_LIKE_PRINTF(sign * tie, decimals);
            EXPECT_PRINTS_LIKE_PRINTF(sign * std::nextafter(tie, 0.0), decimals);
            EXPECT_PRINTS_LIKE_PRINTF(sign * std::nextafter(tie, 1e300), decimals);
        }
    }
}

TEST(WriteFixed, SignsTinyHugeAndLimitValuesPrintLikePrintf) {
    const double max = std::numeric_limits<double>::max();
    const double values[] = {0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 1e-300, -1e-13, 4.9999999999999e-13,
                             5e-13, 5.0000000000001e-13, 0.0000000000005, -0.0000000000005, 0.005, -0.005, 0.015, 0.995,
                             9.995, 0.9999999999995, 0.99999999999949996, 1.0, -1.0, 1e6, 123456789.123456789,
                             // the 64-bit limit of the exact path for 12 and 2 decimals, and just around it
                             18446744.073709551615, 18446744.07370955, 18446744.0737096, 184467440737095516.15,
                             1.8446744073709552e17, 9.2233720368547758e16, 4503599627370496.0, 4503599627370497.0,
                             9007199254740992.0, 9007199254740993.0, 1e19, 1.8446744073709552e19, 1e20, 1e22, 1e300,
                             -1e300, max, -max, std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double v : values) {
        for (const int decimals : {0, 1, 2, 6, 12, 17, 19, 20, 40}) EXPECT_PRINTS_LIKE_PRINTF(v, decimals);
    }
    // the integers of every magnitude around powers of two and of ten
    for (int p = 0; p < 80; ++p) {
        const double two = std::ldexp(1.0, p);
        for (const double v : {two, std::nextafter(two, 0.0), std::nextafter(two, 1e300)}) {
            EXPECT_PRINTS_LIKE_PRINTF(v, 12);
            EXPECT_PRINTS_LIKE_PRINTF(-v, 2);
        }
    }
}

TEST(WriteCsvLine, IsTheThreeFieldsAndCrLf) {
    std::mt19937_64 random(99);
    std::uniform_real_distribution<double> any(-400000.0, 400000.0);
    for (int i = 0; i < 20000; ++i) {
        const double a = any(random);
        const double b = any(random);
        const double c = any(random);
        char line[kMaxCsvLineLength];
        const std::string got(line, WriteCsvLine(line, a, b, c));
        ASSERT_EQ(got, Printf(a, 12) + "," + Printf(b, 12) + "," + Printf(c, 2) + "\r\n");
    }
    char line[kMaxCsvLineLength];
    const double max = std::numeric_limits<double>::max();
    // the longest line fits the buffer the constant promises
    EXPECT_EQ(static_cast<std::size_t>(WriteCsvLine(line, -max, -max, -max) - line), kMaxCsvLineLength);
}

void ExpectReadsLikeStrtod(const std::string& text) {
    const double expected = std::strtod(text.c_str(), nullptr);
    const double got = ParseLeadingDouble(text);
    if (std::isnan(expected)) {
        ASSERT_TRUE(std::isnan(got)) << "'" << text << "'";
        return;
    }
    ASSERT_EQ(Hex(got), Hex(expected)) << "'" << text << "'";
}

std::string RandomDigits(std::mt19937_64& random, int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits.push_back(static_cast<char>('0' + random() % 10));
    return digits;
}

TEST(ParseLeadingDouble, ShortAndLongDecimalTextsReadLikeStrtod) {
    // up to 24 digits around the 19-digit and 2^53 limits of the exact path, with signs,
    // blanks, leading zeros and what may follow a number
    std::mt19937_64 random(31337);
    const char* prefixes[] = {"", "", "", "-", "+", " ", "\t-", "0", "-00"};
    const char* suffixes[] = {"", "", "", "\r", " ", ",", "abc", "e", "e5", "E-3", "e+", "x", ".", ".5", "d0"};
    for (int i = 0; i < 700000; ++i) {
        std::string text = prefixes[random() % std::size(prefixes)];
        const int whole = static_cast<int>(random() % 13);
        const int fraction = static_cast<int>(random() % 13);
        text += RandomDigits(random, whole);
        if (fraction > 0 || random() % 4 == 0) text += "." + RandomDigits(random, fraction);
        text += suffixes[random() % std::size(suffixes)];
        ExpectReadsLikeStrtod(text);
    }
}

TEST(ParseLeadingDouble, PrintedDoublesReadBackLikeStrtod) {
    std::mt19937_64 random(2718);
    char buffer[512];
    for (int i = 0; i < 200000; ++i) {
        const double v = std::bit_cast<double>(random());
        if (std::isnan(v) || std::isinf(v)) continue;
        std::snprintf(buffer, sizeof buffer, "%.17g", v);
        ExpectReadsLikeStrtod(buffer);
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(random() % 25),
                      std::ldexp(v, -std::ilogb(v) + static_cast<int>(random() % 60)));
        ExpectReadsLikeStrtod(buffer);
    }
}

TEST(ParseLeadingDouble, LimitsOfTheExactPathReadLikeStrtod) {
    const char* texts[] = {"9007199254740992",
                           "9007199254740993",
                           "9007199254740994",
                           "9007199254740995",
                           "900719925474099.3",
                           "90071992547409.925",
                           "0.9007199254740993",
                           "1234567890123456789",
                           "12345678901234567890",
                           "9999999999999999999",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "1.0000000000000000000000",
                           "-0",
                           "-0.",
                           "-.0",
                           "0.",
                           ".0",
                           "00000000000000000000.5",
                           "-9999.",
                           "-9999.00",
                           "145.30",
                           "-999",
                           "-998.99",
                           "0x1p3",
                           "0x",
                           "0X.8",
                           "1e",
                           "1e-",
                           "1E+2",
                           "5.e3",
                           ".e3",
                           "."};
    for (const char* text : texts) ExpectReadsLikeStrtod(text);
}

// The walk copies such texts instead of converting them; both promises are checked against
// the C library's reading and printing.
TEST(ParseTwoDecimalText, PlainTextsPrintAsThemselvesAndCompareAsTheirHundredths) {
    std::mt19937_64 random(1234);
    for (int i = 0; i < 600000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 13);
        std::string text = (random() % 3 == 0) ? "-" : "";
        std::string whole = RandomDigits(random, digits);
        if (whole.size() > 1 && whole[0] == '0') whole[0] = static_cast<char>('1' + random() % 9);
        // elevations of a few hundred metres, and values around the -999 threshold
        if (i % 4 == 0) whole = std::to_string(995 + random() % 9);
        text += whole + "." + RandomDigits(random, 2);
        std::int64_t hundredths = 0;
        ASSERT_TRUE(ParseTwoDecimalText(text, hundredths)) << text;
        const double value = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(Printf(value, 2), text);
        ASSERT_EQ(hundredths > -99900, value > -999.0) << text;
        ASSERT_EQ(hundredths, std::stoll(text.substr(0, text.size() - 3) + text.substr(text.size() - 2))) << text;
    }
    std::int64_t h = 0;
    for (const char* text : {"9999999999999.99", "-9999999999999.99", "0.00", "-0.00", "-999.00", "-998.99"}) {
        ASSERT_TRUE(ParseTwoDecimalText(text, h)) << text;
        EXPECT_EQ(Printf(std::strtod(text, nullptr), 2), text);
    }
    for (const char* text : {"", "-", ".25", "5.", "5.2", "5.250", "05.25", "-05.25", "00.25", "+5.25", " 5.25",
                             "5.25 ", "5,25", "10000000000000.00", "-9999.", "1e2.00", "5.2x", "1-2.50", "--1.25",
                             "1 2.25", "12a4.25", "a.25", "-.25", "1.2a", "123456789012x.25",
                             // a byte below '0' early in thirteen digits must not overflow the sum
                             "1 34567890123.25", "-,234567890123.25"}) {
        EXPECT_FALSE(ParseTwoDecimalText(text, h)) << "'" << text << "'";
    }
}

}  // namespace
}  // namespace quorlin
