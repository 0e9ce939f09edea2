#include "common/platform_path.h"

#ifndef _WIN32
#include <filesystem>
#include <system_error>
#else
#include <string_view>
#include <utility>
#include <vector>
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

// The full path of `path` as the file system names it: relative paths are taken from the
// current folder (of their drive), "." and ".." are taken out, and every other name is kept as
// written. GetFullPathNameW alone would also drop the dots and spaces at the end of each name,
// so that "p\a.\y.xml" became "p\a\y.xml", a path into the folder beside it; it makes the
// folder that a relative path starts from, and the whole of a path to a device such as "NUL".
std::wstring ResolvedWidePath(const std::wstring& given) {
    std::wstring path = given;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    const bool letter = path.size() >= 2 && path[1] == L':' &&
                        ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    std::wstring root;
    std::wstring rest;
    if (letter && path.size() >= 3 && path[2] == L'\\') {
        root = path.substr(0, 3);
        rest = path.substr(3);
    } else if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
        // \\server\share\ is the root of a UNC path
        const std::size_t server = path.find(L'\\', 2);
        const std::size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        if (share == std::wstring::npos) return FullWidePath(given);
        root = path.substr(0, share + 1);
        rest = path.substr(share + 1);
    } else {
        // "X:name", "\name" and "name" start from a folder the system knows
        std::wstring start = FullWidePath(letter ? path.substr(0, 2) : path[0] == L'\\' ? L"\\" : L".");
        if (start.empty()) return FullWidePath(given);
        if (start.back() != L'\\') start += L'\\';
        const std::wstring joined = start + path.substr(letter ? 2 : path[0] == L'\\' ? 1 : 0);
        // the start is full, so the next pass takes its root and goes no further
        const bool rooted = (joined.size() >= 3 && joined[1] == L':' && joined[2] == L'\\') ||
                            (joined.size() >= 2 && joined[0] == L'\\' && joined[1] == L'\\');
        return rooted ? ResolvedWidePath(joined) : FullWidePath(given);
    }
    std::vector<std::wstring_view> names;
    const std::wstring_view all = rest;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find(L'\\', at);
        if (end == std::wstring_view::npos) end = all.size();
        const std::wstring_view name = all.substr(at, end - at);
        if (name == L"..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != L".") {
            names.push_back(name);
        }
        at = end + 1;
    }
    std::wstring full = root;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (n > 0) full += L'\\';
        full += names[n];
    }
    if (!names.empty() && !rest.empty() && rest.back() == L'\\') full += L'\\';
    return full;
}

// The full path as SystemPath and FullPath give it: a name that reaches a device in every
// folder is the device's path (\\.\NUL), as the system makes it.
std::wstring FullWideName(const std::wstring& path) {
    const std::string last = BaseName(Utf8FromWide(path), PathStyle::Windows);
    if (IsDeviceName(last, PathStyle::Windows)) return FullWidePath(path);
    return ResolvedWidePath(path);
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
    return Utf8FromWide(FullWideName(WideFromUtf8(path)));
}

std::string PathKey(const std::string& path) {
    std::string plain = path;
    // "\\?\C:\a.csv" is "C:\a.csv" spelled for the wide API; "\\.\" names a device and stays
    if (plain.rfind("\\\\?\\UNC\\", 0) == 0) {
        plain = "\\" + plain.substr(7);
    } else if (plain.rfind("\\\\?\\", 0) == 0) {
        plain = plain.substr(4);
    }
    std::wstring key = WideFromUtf8(FullPath(plain));
    for (wchar_t& c : key) {
        if (c == L'/') c = L'\\';
    }
    // names compare as the file system compares them, letters beyond ASCII too ("Ä" is "ä")
    return Utf8FromWide(UpperCaseName(key));
}

std::wstring SystemPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    // \\?\ and \\.\ paths go to the system as the user spelled them, which is what those forms mean
    if (wide.empty() || HasSystemPrefix(path)) return wide;
    const std::string full = Utf8FromWide(FullWideName(wide));
    return WideFromUtf8(ExtendedLengthPath(full));
}

std::wstring UpperCaseName(std::wstring_view text) {
    if (text.empty()) return std::wstring();
    const int length = static_cast<int>(text.size());
    std::wstring upper(text.size(), L'\0');
    // the invariant locale's simple mapping, unit by unit: the length stays as it is
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), length, upper.data(), length, nullptr,
                      nullptr, 0) != length) {
        return std::wstring(text);
    }
    return upper;
}

std::string WithLongFileName(const std::string& path) {
    // its folders, and the drive of "X:tile.xml"
    const std::string start = FolderOf(path, PathStyle::Windows);
    const std::string name = path.substr(start.size());
    // "." and ".." would take the name of the folder they stand for, and a pattern is no name
    if (name.empty() || name == "." || name == ".." || name.find_first_of("*?") != std::string::npos ||
        !IsValidUtf8(path)) {
        return path;
    }
    // the entry of the file itself holds its long name, at any length and below any folder
    // (GetLongPathNameW would need a plain path, which drops the dot of "a.\", under wine)
    WIN32_FIND_DATAW data;
    const HANDLE find =
        FindFirstFileExW(SystemPath(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return path;
    FindClose(find);
    return start + Utf8FromWide(data.cFileName);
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
