/*
 * Both directions ask Windows for the converted length, allocate exactly that and convert on a
 * second call; empty input or a failed length query gives an empty string.
 */
#include "app/win32/wide_text.h"

#include <windows.h>

namespace quorlin {

std::wstring WideFromUtf8(std::string_view text) {
    if (text.empty()) return {};
    // An explicit length means the view needs no terminator and none is counted in the result.
    const int size = static_cast<int>(text.size());
    const int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (count <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string Utf8FromWide(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string narrow(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

}  // namespace quorlin
