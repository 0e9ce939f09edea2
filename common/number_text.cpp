#include "common/number_text.h"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace quorlin {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[i]) != word[i]) return false;
    }
    return true;
}

// from_chars reports a magnitude outside the double range without a value; the C rules give
// an infinity for too large and a zero for too small. The decimal exponent of the leading
// significant digit tells the two apart (>= 308 or <= -324 whenever the range is left).
bool DecimalOverflows(std::string_view digits) {
    std::size_t i = 0;
    std::int64_t intDigits = 0;     // significant digits before the point
    std::int64_t leadingZeros = 0;  // zeros after the point before the first significant digit
    bool seenSignificant = false;
    for (; i < digits.size() && IsDigit(digits[i]); ++i) {
        if (digits[i] != '0' || seenSignificant) {
            seenSignificant = true;
            ++intDigits;
        }
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        for (; i < digits.size() && IsDigit(digits[i]); ++i) {
            if (!seenSignificant) {
                if (digits[i] == '0') {
                    ++leadingZeros;
                } else {
                    seenSignificant = true;
                }
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < digits.size() && (digits[j] == '+' || digits[j] == '-')) {
            negative = digits[j] == '-';
            ++j;
        }
        for (; j < digits.size() && IsDigit(digits[j]); ++j) {
            if (exponent < 1000000000) exponent = exponent * 10 + (digits[j] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const std::int64_t lead = intDigits > 0 ? intDigits - 1 + exponent : exponent - leadingZeros - 1;
    return lead > 0;
}

bool HexOverflows(std::string_view digits) {
    // hexadecimal mantissa digits count four bits each; the binary exponent follows 'p'
    std::size_t i = 0;
    std::int64_t intDigits = 0;
    std::int64_t leadingZeros = 0;
    bool seenSignificant = false;
    for (; i < digits.size() && IsHexDigit(digits[i]); ++i) {
        if (digits[i] != '0' || seenSignificant) {
            seenSignificant = true;
            ++intDigits;
        }
    }
    if (i < digits.size() && digits[i] == '.') {
        ++i;
        for (; i < digits.size() && IsHexDigit(digits[i]); ++i) {
            if (!seenSignificant) {
                if (digits[i] == '0') {
                    ++leadingZeros;
                } else {
                    seenSignificant = true;
                }
            }
        }
    }
    std::int64_t exponent = 0;
    if (i < digits.size() && (digits[i] == 'p' || digits[i] == 'P')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < digits.size() && (digits[j] == '+' || digits[j] == '-')) {
            negative = digits[j] == '-';
            ++j;
        }
        for (; j < digits.size() && IsDigit(digits[j]); ++j) {
            if (exponent < 1000000000) exponent = exponent * 10 + (digits[j] - '0');
        }
        if (negative) exponent = -exponent;
    }
    const std::int64_t lead = intDigits > 0 ? 4 * (intDigits - 1) + exponent : exponent - 4 * (leadingZeros + 1);
    return lead > 0;
}

double FromCharsOrLimit(std::string_view digits, std::chars_format format) {
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
    if (r.ec == std::errc::result_out_of_range) {
        const bool overflow = format == std::chars_format::hex ? HexOverflows(digits) : DecimalOverflows(digits);
        return overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (r.ec != std::errc()) return 0.0;
    return value;
}

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short decimal ("145.30", "35.25", "-9999."): digits, an optional point and more
// digits, with no exponent or hexadecimal prefix after them. When all the digits form an
// integer of at most 2^53 and there are at most 22 decimals, both that integer and the power of
// ten are exact doubles, so their one correctly rounded quotient is the double nearest to the
// text, as the full rules give it. False, with nothing stored, for every other text.
bool ParseShortDecimal(std::string_view rest, double& magnitude) {
#if FLT_EVAL_METHOD != 0
    // a wider intermediate format would round twice
    (void)rest;
    (void)magnitude;
    return false;
#else
    std::uint64_t digits = 0;
    int count = 0;
    int decimals = 0;
    std::size_t i = 0;
    const std::size_t n = rest.size();
    for (; i < n && IsDigit(rest[i]); ++i) {
        if (++count > 19) return false;
        digits = digits * 10 + static_cast<std::uint64_t>(rest[i] - '0');
    }
    if (i < n && rest[i] == '.') {
        for (++i; i < n && IsDigit(rest[i]); ++i) {
            if (++count > 19) return false;
            digits = digits * 10 + static_cast<std::uint64_t>(rest[i] - '0');
            ++decimals;
        }
    }
    if (count == 0) return false;
    if (i < n && (rest[i] == 'e' || rest[i] == 'E' || rest[i] == 'x' || rest[i] == 'X')) return false;
    if (digits > (std::uint64_t{1} << 53) || decimals > 22) return false;
    magnitude = static_cast<double>(digits) / kExactPowersOfTen[decimals];
    return true;
#endif
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPowersOfTen[] = {1ULL,
                                          10ULL,
                                          100ULL,
                                          1000ULL,
                                          10000ULL,
                                          100000ULL,
                                          1000000ULL,
                                          10000000ULL,
                                          100000000ULL,
                                          1000000000ULL,
                                          10000000000ULL,
                                          100000000000ULL,
                                          1000000000000ULL,
                                          10000000000000ULL,
                                          100000000000000ULL,
                                          1000000000000000ULL,
                                          10000000000000000ULL,
                                          100000000000000000ULL,
                                          1000000000000000000ULL,
                                          10000000000000000000ULL};

// The digit writers below run for every number of a CSV; they are small enough to be folded
// into their callers, which the compilers that build this do when asked.
#if defined(__GNUC__)
#define QUORLIN_INLINE [[gnu::always_inline]] inline
#else
#define QUORLIN_INLINE inline
#endif

QUORLIN_INLINE void WritePair(char* out, std::uint32_t value) { std::memcpy(out, kDigitPairs + 2 * value, 2); }

// Four digits of value (below 10^4), leading zeros kept.
QUORLIN_INLINE void WriteFourDigits(char* out, std::uint32_t value) {
    const std::uint32_t high = value / 100;
    WritePair(out, high);
    WritePair(out + 2, value - high * 100);
}

// 1 to 4 digits of value (below 10^4), without leading zeros.
QUORLIN_INLINE char* WriteUpToFourDigits(char* out, std::uint32_t value) {
    if (value < 10) {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100) {
        WritePair(out, value);
        return out + 2;
    }
    const std::uint32_t high = value / 100;
    if (high < 10) {
        *out = static_cast<char>('0' + high);
        WritePair(out + 1, value - high * 100);
        return out + 3;
    }
    WritePair(out, high);
    WritePair(out + 2, value - high * 100);
    return out + 4;
}

// Decimal digits of value without leading zeros ("0" for zero). The integer parts of
// degrees, metres and elevations have at most 8 digits and take the first two branches.
QUORLIN_INLINE char* WriteUnsigned(char* out, std::uint64_t value) {
    if (value < 10000) return WriteUpToFourDigits(out, static_cast<std::uint32_t>(value));
    if (value < 100000000) {
        const auto v = static_cast<std::uint32_t>(value);
        out = WriteUpToFourDigits(out, v / 10000);
        WriteFourDigits(out, v % 10000);
        return out + 4;
    }
    char digits[20];
    char* const end = digits + sizeof digits;
    char* at = end;
    while (value >= 100) {
        at -= 2;
        WritePair(at, static_cast<std::uint32_t>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        at -= 2;
        WritePair(at, static_cast<std::uint32_t>(value));
    } else {
        *--at = static_cast<char>('0' + value);
    }
    const std::size_t length = static_cast<std::size_t>(end - at);
    std::memcpy(out, at, length);
    return out + length;
}

// "000" to "999", each padded to four bytes so that one load and one store move three digits.
struct DigitTriples {
    char text[4000];
};
constexpr DigitTriples MakeDigitTriples() {
    DigitTriples t{};
    for (int i = 0; i < 1000; ++i) {
        t.text[4 * i] = static_cast<char>('0' + i / 100);
        t.text[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
        t.text[4 * i + 2] = static_cast<char>('0' + i % 10);
        t.text[4 * i + 3] = '0';
    }
    return t;
}
constexpr DigitTriples kDigitTriples = MakeDigitTriples();

// Twelve digits of value (below 10^12), leading zeros kept, in four groups of three that do
// not wait for each other. Writes one byte more, which the caller's buffer has room for.
QUORLIN_INLINE void WriteTwelveDigits(char* out, std::uint64_t value) {
    const auto high = static_cast<std::uint32_t>(value / 1000000);
    const auto low = static_cast<std::uint32_t>(value - std::uint64_t{high} * 1000000);
    const std::uint32_t a = high / 1000;
    const std::uint32_t c = low / 1000;
    std::memcpy(out, kDigitTriples.text + 4 * a, 4);
    std::memcpy(out + 3, kDigitTriples.text + 4 * (high - a * 1000), 4);
    std::memcpy(out + 6, kDigitTriples.text + 4 * c, 4);
    std::memcpy(out + 9, kDigitTriples.text + 4 * (low - c * 1000), 4);
}

// Exactly `count` decimal digits of value (below 10^count), leading zeros kept.
QUORLIN_INLINE char* WritePadded(char* out, std::uint64_t value, int count) {
    if (count == 12) {
        WriteTwelveDigits(out, value);
        return out + 12;
    }
    if (count == 2) {
        std::memcpy(out, kDigitPairs + 2 * value, 2);
        return out + 2;
    }
    char* at = out + count;
    for (int left = count; left >= 2; left -= 2) {
        at -= 2;
        std::memcpy(at, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (at != out) *--at = static_cast<char>('0' + value);
    return out + count;
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Unsigned128;

// The exact magnitude of value times scale (below 2^64), rounded to an integer with ties to
// even, as the C library rounds the exact binary value. False for an infinity, a NaN or a
// result beyond 64 bits.
bool ScaledMagnitude(double value, std::uint64_t scale, std::uint64_t& scaled) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
    if (biased == 0x7FF) return false;
    int exponent = -1074;
    if (biased != 0) {
        significand |= std::uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    // value = significand * 2^exponent, significand below 2^53
    if (significand == 0) {
        scaled = 0;
        return true;
    }
    if (exponent >= 0) {
        if (exponent > 10) return false;
        const Unsigned128 product = Unsigned128{significand << exponent} * scale;
        if ((product >> 64) != 0) return false;
        scaled = static_cast<std::uint64_t>(product);
        return true;
    }
    const int shift = -exponent;
    const Unsigned128 product = Unsigned128{significand} * scale;  // below 2^117
    if (shift >= 118) {
        // less than half of one unit of the last decimal
        scaled = 0;
        return true;
    }
    Unsigned128 whole = product >> shift;
    const Unsigned128 rest = product - (whole << shift);
    const Unsigned128 half = Unsigned128{1} << (shift - 1);
    if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
    if ((whole >> 64) != 0) return false;
    scaled = static_cast<std::uint64_t>(whole);
    return true;
}

// Fixed-point text from the exact scaled integer; nullptr when it does not fit 64 bits. The
// decimals are a template argument so that splitting off the integer part costs no division.
template <int Decimals>
QUORLIN_INLINE char* WriteFixedExact(char* out, double value) {
    constexpr std::uint64_t scale = kPowersOfTen[Decimals];
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;  // the decimals as an integer below scale
    // 2^-11 <= |value| < 2^52, where the binary point lies 1 to 63 bits into the significand:
    // the coordinates, metres and elevations of a CSV. The integer part is then the
    // significand's upper bits, and the decimals come from its lower bits alone, so neither
    // waits for a division of the other.
    const unsigned shift = 1075u - static_cast<unsigned>((bits >> 52) & 0x7FF);
    if (shift - 1u < 63u) {
        const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const std::uint64_t mask = (std::uint64_t{1} << shift) - 1;
        whole = significand >> shift;
        const Unsigned128 product = Unsigned128{significand & mask} * scale;  // below scale * 2^shift
        const std::uint64_t low = static_cast<std::uint64_t>(product);
        const std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
        fraction = (high << (64u - shift)) | (low >> shift);
        const std::uint64_t rest = low & mask;
        const std::uint64_t half = std::uint64_t{1} << (shift - 1u);
        // without branches: which way a digit rounds is as good as random. The parity of the
        // decimals is that of the whole scaled value, since scale is even (or 1).
        fraction += static_cast<std::uint64_t>(rest > half) | (static_cast<std::uint64_t>(rest == half) & fraction);
        const std::uint64_t carry = static_cast<std::uint64_t>(fraction == scale);
        whole += carry;
        fraction -= carry * scale;
    } else {
        std::uint64_t scaled = 0;
        if (!ScaledMagnitude(value, scale, scaled)) return nullptr;
        whole = scaled / scale;
        fraction = scaled % scale;
    }
    // the sign shows also on -0.0 and on a negative value that rounds to zero, as with printf
    if (std::signbit(value)) *out++ = '-';
    out = WriteUnsigned(out, whole);
    if constexpr (Decimals > 0) {
        *out++ = '.';
        out = WritePadded(out, fraction, Decimals);
    }
    return out;
}

char* WriteFixedExact(char* out, double value, int decimals) {
    const std::uint64_t scale = kPowersOfTen[decimals];
    std::uint64_t scaled = 0;
    if (!ScaledMagnitude(value, scale, scaled)) return nullptr;
    if (std::signbit(value)) *out++ = '-';
    out = WriteUnsigned(out, scaled / scale);
    if (decimals > 0) {
        *out++ = '.';
        out = WritePadded(out, scaled % scale, decimals);
    }
    return out;
}
#endif

}  // namespace

double ParseLeadingDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    double magnitude = 0.0;
    if (!rest.empty() && (IsDigit(rest[0]) || rest[0] == '.') && ParseShortDecimal(rest, magnitude)) {
        return negative ? -magnitude : magnitude;
    }
    if (StartsWithNoCase(rest, "inf")) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (StartsWithNoCase(rest, "nan")) {
        magnitude = std::numeric_limits<double>::quiet_NaN();
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
               ((rest.size() > 2 && IsHexDigit(rest[2])) ||
                (rest.size() > 3 && rest[2] == '.' && IsHexDigit(rest[3])))) {
        magnitude = FromCharsOrLimit(rest.substr(2), std::chars_format::hex);
    } else if (!rest.empty() && (IsDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && IsDigit(rest[1])))) {
        magnitude = FromCharsOrLimit(rest, std::chars_format::general);
    } else {
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
}

bool ParseTwoDecimalText(std::string_view text, std::int64_t& hundredths) {
    // below 10^13 half a unit in the last place of the double is under 0.001, far from the
    // 0.005 that would carry the printed hundredths away from the text
    const std::size_t n = text.size();
    if (n < 4 || text[n - 3] != '.') return false;
    const char* const p = text.data();
    const std::size_t sign = p[0] == '-' ? 1 : 0;
    const std::size_t length = n - 3 - sign;  // digits before the point
    if (length == 0 || length > 13 || (length > 1 && p[sign] == '0')) return false;
    unsigned bad = 0;
    auto digit = [&bad](char c, unsigned present) {
        const unsigned d = static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
        const unsigned isDigit = static_cast<unsigned>(d <= 9);
        bad |= (isDigit ^ 1u) & present;
        // a non-digit counts as 0, so that the sum of up to 13 digits cannot overflow before
        // `bad` refuses the text
        return d & (0u - (present & isDigit));
    };
    const std::int64_t decimals = digit(p[n - 2], 1) * 10 + digit(p[n - 1], 1);
    std::int64_t value = 0;
    const char* const point = p + n - 3;
    if (length <= 4) {
        // the usual elevation: up to four digits without a loop, whose exit would be
        // mispredicted as the lengths vary; an absent digit reads the first character
        // instead and counts as a leading zero
        const unsigned has2 = length > 1;
        const unsigned has3 = length > 2;
        const unsigned has4 = length > 3;
        value = digit(point[-1], 1) + 10 * digit(*(has2 != 0 ? point - 2 : p), has2) +
                100 * digit(*(has3 != 0 ? point - 3 : p), has3) + 1000 * digit(*(has4 != 0 ? point - 4 : p), has4);
    } else {
        for (const char* at = p + sign; at < point; ++at) value = value * 10 + digit(*at, 1);
    }
    if (bad != 0) return false;
    value = value * 100 + decimals;
    hundredths = sign != 0 ? -value : value;
    return true;
}

bool ParseDecimalText(std::string_view text, double& value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    for (; i < n && IsDigit(text[i]); ++i) ++digits;
    if (i < n && text[i] == '.') {
        for (++i; i < n && IsDigit(text[i]); ++i) ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t exponentStart = i;
        for (; i < n && IsDigit(text[i]); ++i) {
        }
        if (i == exponentStart) return false;
    }
    if (i != n) return false;
    // the whole text is the longest leading number, so the lenient reading takes all of it
    value = ParseLeadingDouble(text);
    return true;
}

std::int32_t ParseLeadingInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

char* WriteFixed(char* out, double value, int decimals) {
    // a negative precision means the default of six, as with printf
    if (decimals < 0) decimals = 6;
#ifdef __SIZEOF_INT128__
    char* end = nullptr;
    if (decimals == 12) {
        end = WriteFixedExact<12>(out, value);
    } else if (decimals == 2) {
        end = WriteFixedExact<2>(out, value);
    } else if (decimals <= 19) {
        end = WriteFixedExact(out, value, decimals);
    }
    if (end != nullptr) return end;
#endif
    // large magnitudes, infinities and NaN
    return std::to_chars(out, out + MaxFixedLength(decimals), value, std::chars_format::fixed, decimals).ptr;
}

void AppendFixed(std::string& out, double value, int decimals) {
    const std::size_t before = out.size();
    out.resize(before + MaxFixedLength(decimals < 0 ? 6 : decimals));
    char* const end = WriteFixed(out.data() + before, value, decimals);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

char* WriteCsvLine(char* out, double first, double second, double elevation) {
    out = WriteFixed(out, first, 12);
    *out++ = ',';
    out = WriteFixed(out, second, 12);
    *out++ = ',';
    out = WriteFixed(out, elevation, 2);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

void AppendCsvLine(std::string& out, double first, double second, double elevation) {
    char line[kMaxCsvLineLength];
    out.append(line, WriteCsvLine(line, first, second, elevation));
}

std::string FormatInt(std::int64_t value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string FormatGroupedCount(std::uint64_t value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view digits(buffer, static_cast<std::size_t>(r.ptr - buffer));
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string FormatShortest(double value) {
    char buffer[32];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

bool ParseElevationText(std::string_view text, double& value) {
    double parsed = 0.0;
    if (!ParseDecimalText(text, parsed) || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace quorlin
