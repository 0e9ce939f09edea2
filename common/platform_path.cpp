#include "common/platform_path.h"

#ifndef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <utility>
#endif

#ifdef _WIN32
#include <windows.h>

#include "common/path_text.h"
#include "common/platform_text.h"
#endif

namespace quorlin {

#ifdef _WIN32

namespace {

// GetFullPathNameW for a path of any length: the first call tells the size it needs.
std::wstring FullWidePath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
    return path;
}

// What comes before the last name: its folders, and the drive of "X:tile.xml", which has none.
std::string NameStartOf(const std::string& path) {
    std::string start = FolderOf(path, PathStyle::Windows);
    if (start.empty() && path.size() > 2 && path[1] == ':') start = path.substr(0, 2);
    return start;
}

// The volume and file number that tell a file apart from every other one.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    // no access asked for: only the file's identity, which a folder has too
    const HANDLE handle =
        CreateFileW(SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return known;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return FileIdentity(a, first) && FileIdentity(b, second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber && first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

std::string FullPath(const std::string& path) {
    if (path.empty() || HasSystemPrefix(path) || !IsValidUtf8(path)) return path;
    return Utf8FromWide(FullWidePath(WideFromUtf8(path)));
}

std::string PathKey(const std::string& path) {
    std::string plain = path;
    // "\\?\C:\a.csv" is "C:\a.csv" spelled for the wide API; "\\.\" names a device and stays
    if (plain.rfind("\\\\?\\UNC\\", 0) == 0) {
        plain = "\\" + plain.substr(7);
    } else if (plain.rfind("\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    std::string key = FullPath(plain);
    for (char& c : key) {
        if (c == '/') c = '\\';
    }
    return FoldNameCase(std::move(key), PathStyle::Windows);
}

std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    // \\?\ and \\.\ paths go to the system as the user spelled them, which is what those forms mean
    if (wide.empty() || HasSystemPrefix(path)) return wide;
    const std::string full = Utf8FromWide(FullWidePath(wide));
    return WideFromUtf8(ExtendedLengthPath(full));
}

std::string WithLongFileName(const std::string& path) {
    const std::string start = NameStartOf(path);
    const std::string name = path.substr(start.size());
    // "." and ".." would take the name of the folder they stand for
    if (name.empty() || name == "." || name == ".." || !IsValidUtf8(path)) return path;
    // wine copies a \\?\ path unexpanded, so the form is kept for the paths that need it
    const std::wstring full = HasSystemPrefix(path) ? WideFromUtf8(path) : FullWidePath(WideFromUtf8(path));
    const std::wstring system = full.size() < MAX_PATH ? full : SystemPath(path);
    std::wstring longPath(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetLongPathNameW(system.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
        if (length == 0) return path;
        if (length < longPath.size()) {
            longPath.resize(length);
            return start + BaseName(Utf8FromWide(longPath), PathStyle::Windows);
        }
        longPath.resize(length);
    }
    return path;
}

#else

std::string FullPath(const std::string& path) { return path; }

std::string WithLongFileName(const std::string& path) { return path; }

std::string PathKey(const std::string& path) {
    const std::filesystem::path p(path);
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(p, ec);
    if (ec) resolved = std::filesystem::absolute(p, ec).lexically_normal();
    if (ec) resolved = p.lexically_normal();
    return resolved.string();
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec) && !ec;
}

#endif

}  // namespace quorlin
