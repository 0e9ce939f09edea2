/*
 * Converts the path to UTF-16 on Windows in two passes, one to measure and one to fill; elsewhere
 * its bytes go to fopen unchanged.
 */
#include "common/file_open.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorlin {

std::FILE* OpenForReading(const std::string& path) {
#ifdef _WIN32
    const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), nullptr, 0);
    // not UTF-8: the narrow API is all that is left
    if (count <= 0 && !path.empty()) return std::fopen(path.c_str(), "rb");
    // The count covers no terminator, because the size is passed explicitly; the wstring adds its
    // own.
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), wide.data(), count);
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

}  // namespace quorlin
