#pragma once
// UTF-8 (the core's narrow text) to and from UTF-16 (the text of every Win32 call here).

#include <string>
#include <string_view>

namespace quorlin {

// Invalid UTF-8 bytes become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

}  // namespace quorlin
