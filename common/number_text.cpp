#include "common/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorlin {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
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
    std::int64_t intDigits = 0;      // significant digits before the point
    std::int64_t leadingZeros = 0;   // zeros after the point before the first significant digit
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
    const std::int64_t lead = intDigits > 0 ? 4 * (intDigits - 1) + exponent
                                            : exponent - 4 * (leadingZeros + 1);
    return lead > 0;
}

double FromCharsOrLimit(std::string_view digits, std::chars_format format) {
    double value = 0.0;
    const std::from_chars_result r =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, format);
    if (r.ec == std::errc::result_out_of_range) {
        const bool overflow =
            format == std::chars_format::hex ? HexOverflows(digits) : DecimalOverflows(digits);
        return overflow ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (r.ec != std::errc()) return 0.0;
    return value;
}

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
    if (StartsWithNoCase(rest, "inf")) {
        magnitude = std::numeric_limits<double>::infinity();
    } else if (StartsWithNoCase(rest, "nan")) {
        magnitude = std::numeric_limits<double>::quiet_NaN();
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
               ((rest.size() > 2 && IsHexDigit(rest[2])) ||
                (rest.size() > 3 && rest[2] == '.' && IsHexDigit(rest[3])))) {
        magnitude = FromCharsOrLimit(rest.substr(2), std::chars_format::hex);
    } else if (!rest.empty() &&
               (IsDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && IsDigit(rest[1])))) {
        magnitude = FromCharsOrLimit(rest, std::chars_format::general);
    } else {
        return 0.0;
    }
    return negative ? -magnitude : magnitude;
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

void AppendFixed(std::string& out, double value, int decimals) {
    // 309 integer digits at most for a finite double, a sign, a point and the decimals
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, r.ptr);
}

void AppendCsvLine(std::string& out, double first, double second, double elevation) {
    AppendFixed(out, first, 12);
    out.push_back(',');
    AppendFixed(out, second, 12);
    out.push_back(',');
    AppendFixed(out, elevation, 2);
    out.append("\r\n");
}

std::string FormatInt(std::int64_t value) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

}  // namespace quorlin
