#include "common/executable_path.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorlin {

std::string ExecutableDirectory() {
    std::string path;
#ifdef _WIN32
    std::vector<wchar_t> wide(32768);
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0 || length >= wide.size()) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    path.resize(static_cast<std::size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(length), path.data(), bytes, nullptr, nullptr);
    const std::size_t cut = path.find_last_of("\\/");
#else
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            path.assign(buffer.data(), static_cast<std::size_t>(length));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::size_t cut = path.find_last_of('/');
#endif
    if (cut == std::string::npos) return {};
    return path.substr(0, cut + 1);
}

std::string DefaultSettingsPath() {
    const std::string folder = ExecutableDirectory();
    if (folder.empty()) return {};
    return folder + "quorlin.ini";
}

}  // namespace quorlin
