/*
 * Asks the system for the running program's path and derives its folder and the settings path from
 * it.
 */
#include "common/executable_path.h"

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "common/path_text.h"
#include "common/platform_text.h"

namespace quorlin {
namespace {

// The running executable's full path as UTF-8; empty when the system does not tell.
std::string ExecutablePath() {
#ifdef _WIN32
    std::vector<wchar_t> wide(32768);
    const DWORD length = GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
    if (length == 0 || length >= wide.size()) return {};
    return Utf8FromWide(std::wstring_view(wide.data(), length));
#else
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        // readlink cuts a long path without an error, so a full buffer may hold only part of it:
        // 4096 bytes in 4096 means another try with 8192.
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
#endif
}

}  // namespace

std::string ExecutableDirectory() { return FolderOf(ExecutablePath()); }

std::string DefaultSettingsPath() {
    const std::string folder = ExecutableDirectory();
    // Otherwise the bare file name would point into the working directory.
    if (folder.empty()) return {};
    // No separator is added, so folder must end in one.
    return folder + "quorlin.ini";
}

}  // namespace quorlin
