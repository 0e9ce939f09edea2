/*
 * Converts text between UTF-8, UTF-16 and CP932 by walking the input one character at a time and
 * appending to a growing string. The UTF-8 converter and the validity test both step through
 * DecodeUtf8, so what counts as ill-formed is decided in one place. The loops over UTF-16 pair a
 * high surrogate with the low one directly after it and take any other surrogate as alone. CP932
 * text is only split into characters here; the mapping of a character is asked of the system.
 */
#include "common/platform_text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace quorlin {
namespace {

struct Decoded {
    char32_t scalar;     // kReplacementCharacter when the bytes are ill-formed
    std::size_t length;  // bytes taken: the sequence, or its maximal ill-formed part (at least 1)
    // Tells an error from a genuine U+FFFD in the text, which decodes to the same scalar but is
    // valid.
    bool valid;
};

// The scalar value whose UTF-8 sequence starts at text[at], after Unicode's table of
// well-formed byte sequences (Table 3-7).
Decoded DecodeUtf8(std::string_view text, std::size_t at) {
    // The caller keeps `at` below text.size(). The cast matters where char is signed: a lead such
    // as E3 would be negative and miss the ranges below.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t trail = 0;
    char32_t scalar = 0;
    // the range of the byte after the lead; the later ones are always 80..BF
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they could only spell values below 80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
        scalar = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        scalar = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        scalar = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kReplacementCharacter, 1, false};  // 80..C1, F5..FF never start a sequence
    }
    // Each trail byte adds six bits: E3 81 82 starts from 3, becomes C1 and then 3042.
    for (std::size_t n = 1; n <= trail; ++n) {
        if (at + n >= text.size()) return {kReplacementCharacter, n, false};
        const auto byte = static_cast<unsigned char>(text[at + n]);
        // The offending byte is not counted in the length, so it is decoded again as a possible
        // start: E3 81 41 gives one U+FFFD for two bytes and then "A".
        if (byte < low || byte > high) return {kReplacementCharacter, n, false};
        low = 0x80;
        high = 0xBF;
        scalar = (scalar << 6) | (byte & 0x3Fu);
    }
    return {scalar, trail + 1, true};
}

// Does not check for surrogates or values above U+10FFFF; callers replace lone surrogates before
// they come here.
void AppendUtf8(std::string& out, char32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

bool IsCp932Lead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }
// The range overlaps ASCII, so a byte such as 5C may be half of a character. Text can therefore
// only be split by walking it from its start.
bool IsCp932Trail(unsigned char byte) { return byte >= 0x40 && byte <= 0xFC && byte != 0x7F; }

// One CP932 character (a half-width katakana byte or a lead and trail byte pair) converted by
// the system, which knows the code page's table; empty when the system has no mapping for it.
class Cp932Converter {
public:
#ifdef _WIN32
    std::string Convert(std::string_view character) {
        wchar_t wide[4];
        // The flag makes an unmapped character fail instead of being silently substituted, so that
        // the caller can put U+FFFD in its place.
        const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, character.data(),
                                          static_cast<int>(character.size()), wide, 4);
        if (n <= 0) return std::string();
        return Utf8FromUtf16(std::u16string(wide, wide + n));
    }
#else
    // Opened once for a whole text. If the system lacks the conversion, Convert returns empty for
    // everything, and the caller replaces each byte that is not ASCII.
    Cp932Converter() : cd_(iconv_open("UTF-8", "CP932")) {}
    ~Cp932Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    std::string Convert(std::string_view character) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::string();
        // iconv takes a pointer to non-const input, hence the copy.
        std::string in(character);
        char out[16];
        char* inAt = in.data();
        std::size_t inLeft = in.size();
        char* outAt = out;
        std::size_t outLeft = sizeof out;
        // a failed call can leave the state mid-character, so each character starts afresh
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::string();
        }
        return std::string(out, static_cast<std::size_t>(outAt - out));
    }

private:
    iconv_t cd_;
#endif
};

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Enough without regrowth: one to three bytes yield one unit, four bytes yield two.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeUtf8(text, at);
        at += d.length;
        if (d.scalar < 0x10000) {
            out += static_cast<char16_t>(d.scalar);
        } else {
            // U+1F600 leaves F600: its upper ten bits, 3D, give D83D and its lower ten, 200, give
            // DE00.
            const char32_t v = d.scalar - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        }
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00));
            // The low surrogate is used up with its partner; met again by the loop, it would count
            // as alone.
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

bool HasUnpairedSurrogate(std::u16string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            ++at;
        } else if (IsHighSurrogate(text[at]) || IsLowSurrogate(text[at])) {
            return true;
        }
    }
    return false;
}

std::string Utf8ShowingSurrogates(std::u16string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Start of the text not yet written. Runs between lone surrogates are converted whole, so the
    // conversion never meets one that it would replace.
    std::size_t from = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsHighSurrogate(text[at]) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            ++at;
        } else if (IsHighSurrogate(text[at]) || IsLowSurrogate(text[at])) {
            out += Utf8FromUtf16(text.substr(from, at - from));
            const unsigned unit = text[at];
            out += "\\u";
            // Takes the four digits from the highest down, so leading zeros would be kept.
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
            from = at + 1;
        }
    }
    // Also the whole text when no surrogate is alone; after one at the very end, `from` equals the
    // size and the rest is empty.
    out += Utf8FromUtf16(text.substr(from));
    return out;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = DecodeUtf8(text, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

std::string Utf8FromCp932(std::string_view text) {
    Cp932Converter converter;
    std::string out;
    // Fits byte pairs that become three bytes each. Half-width katakana grow from one byte to
    // three, and then the string simply grows.
    out.reserve(text.size() * 3 / 2);
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        // Stays 0 for a byte that starts no character here. The system is not asked about it, so
        // its own mapping cannot make platforms differ.
        std::size_t length = 0;
        if (byte >= 0xA1 && byte <= 0xDF) {
            length = 1;
        } else if (IsCp932Lead(byte) && at + 1 < text.size() &&
                   IsCp932Trail(static_cast<unsigned char>(text[at + 1]))) {
            length = 2;
        }
        const std::string converted = length == 0 ? std::string() : converter.Convert(text.substr(at, length));
        // Covers both a length of 0 and a well-formed pair without a mapping; in either case one
        // byte is passed over, not two.
        if (converted.empty()) {
            AppendUtf8(out, kReplacementCharacter);
            // the byte after a lead byte that is not its trail starts a character of its own
            ++at;
        } else {
            out += converted;
            at += length;
        }
    }
    return out;
}

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(char16_t), "the Windows API's wchar_t is a UTF-16 unit");

std::wstring WideFromUtf8(std::string_view text) {
    // The rules for ill-formed input stay in the UTF-16 converter; the units are then copied one
    // for one.
    const std::u16string utf16 = Utf16FromUtf8(text);
    return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8FromWide(std::wstring_view text) {
    const std::u16string utf16(text.begin(), text.end());
    return Utf8FromUtf16(utf16);
}
#endif

}  // namespace quorlin
