#pragma once
// Text <-> number for every file the programs read or write. Nothing here depends on the
// C locale, so a program that sets the user's locale (a decimal comma) reads and writes the
// same bytes as one that does not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorlin {

// The lenient reading of a real number that the file formats rely on (the rules of atof):
// leading white space is skipped, an optional sign, then the longest leading decimal number
// (digits, an optional point, an optional exponent), a hexadecimal number ("0x1.8p3"), "inf",
// "infinity" or "nan" in any letter case. Anything after it is ignored; 0 when there is none.
// A magnitude beyond the double range gives an infinity, one below it a zero of that sign.
double ParseLeadingDouble(std::string_view text);

// True when text is a plain two-decimal number as the elevation texts are written ("145.30",
// "-0.25"): an optional "-", 1 to 13 digits without a leading zero (unless it is the only one),
// ".", two digits, nothing else. Its value in hundredths is then stored, and two things hold
// that spare a conversion: ParseLeadingDouble(text) printed with two decimals is text itself,
// and it compares with any whole number of hundredths as `hundredths` does.
bool ParseTwoDecimalText(std::string_view text, std::int64_t& hundredths);

// A decimal number with nothing around it, as a user types one on a command line: an
// optional sign, digits with an optional point (at least one digit), an optional exponent
// ("1e3"); no white space, hexadecimal, "inf" or "nan". Its value, as ParseLeadingDouble reads
// it, is then stored; a magnitude beyond the double range is stored as an infinity.
bool ParseDecimalText(std::string_view text, double& value);

// A value that stands for an elevation in every line it fills: ParseDecimalText, and finite
// ("inf" or "1e999" would print no elevation). The command line's --fill-nodata and the
// dialog's fill value take it by this one rule.
bool ParseElevationText(std::string_view text, double& value);

// The same rules for a whole number (atoi): white space, a sign, then decimal digits.
// A value beyond the 32-bit range saturates at its nearest end instead of wrapping.
std::int32_t ParseLeadingInt(std::string_view text);

// Appends value in fixed-point notation with `decimals` digits after the point, exactly as
// printf("%.*f") does with correct rounding (the exact binary value, ties to even): "-" for
// negative values (also -0.0), "." as the point, no blanks.
void AppendFixed(std::string& out, double value, int decimals);

// The longest text WriteFixed gives for 0 to 100 decimals: a sign, the 309 integer digits of the
// largest double, the point and the decimals (infinities and NaN are shorter).
constexpr std::size_t MaxFixedLength(int decimals) { return 1 + 309 + 1 + static_cast<std::size_t>(decimals); }

// AppendFixed into a buffer with room for MaxFixedLength(decimals) bytes; returns the end of
// the text (nothing is terminated).
char* WriteFixed(char* out, double value, int decimals);

// Appends one CSV point line "%.12f,%.12f,%.2f" followed by CR LF, the point file's line end
// on every platform.
void AppendCsvLine(std::string& out, double first, double second, double elevation);

// The longest line AppendCsvLine or WriteCsvLine gives.
constexpr std::size_t kMaxCsvLineLength = 2 * MaxFixedLength(12) + MaxFixedLength(2) + 4;

// AppendCsvLine into a buffer with room for kMaxCsvLineLength bytes; returns the line's end.
char* WriteCsvLine(char* out, double first, double second, double elevation);

// "%d" without the C library.
std::string FormatInt(std::int64_t value);

// A count for a person to read, its thousands grouped with commas in every language and
// locale: "1,234,567".
std::string FormatGroupedCount(std::uint64_t value);

// The shortest text that ParseDecimalText reads back as the same value ("0", "-9999", "0.1",
// "1e+300"); "inf", "-inf" or "nan" for those, which no decimal text gives.
std::string FormatShortest(double value);

}  // namespace quorlin
