#pragma once
// UTF-8 (the text of the whole program: paths, messages, settings) to and from UTF-16 (the
// text of the Windows API). The one pair of converters of the tree; they are plain code, the
// same on every platform.
//
// Invalid input never fails a conversion, it is replaced: in UTF-8 each maximal ill-formed
// part (Unicode's "maximal subpart": a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate or a value above U+10FFFF) becomes one U+FFFD; in UTF-16
// each lone surrogate becomes one U+FFFD. IsValidUtf8 tells beforehand whether anything
// would be replaced.

#include <string>
#include <string_view>

namespace quorlin {

inline constexpr char32_t kReplacementCharacter = U'\uFFFD';

std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// True when the UTF-16 text holds a surrogate without its partner, which no UTF-8 text can
// carry: NTFS takes any 16-bit units in a name.
bool HasUnpairedSurrogate(std::u16string_view text);

// The text as UTF-8 for a person to read, each unpaired surrogate shown as "\\uD800" (upper
// case hexadecimal) rather than replaced, so that a name that cannot be converted can still be
// found.
std::string Utf8ShowingSurrogates(std::u16string_view text);

// True when the text is well-formed UTF-8 (the empty text is).
bool IsValidUtf8(std::string_view text);

// Text in CP932, the code page of Japanese Windows, as UTF-8: ZIP tools there write member
// names in it. Bytes that are not CP932 become U+FFFD each, the same on every platform: a
// lead byte without its trail byte, and the single bytes 80, A0 and FD..FF, which Windows and
// glibc map differently.
std::string Utf8FromCp932(std::string_view text);

// The same conversions for the wchar_t text of the Windows API, whose wchar_t is a UTF-16
// unit. Defined on Windows only.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace quorlin
