/*
 * Lists folders, tells what a path leads to, and makes or removes folders, once over the Win32 API
 * and once over std::filesystem and POSIX calls. On Windows both listings run through Find, which
 * turns each record into a FolderEntry; ListMatches then filters the names a second time and puts
 * the folder back in front. No state is kept between calls, so an answer holds only for the moment
 * it was asked. Listings and MakeFolders give failures in the system's words; the other functions
 * fold them into their plain results.
 */
#include "common/platform_folder.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#ifdef _WIN32

#include <windows.h>

#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_path.h"
#include "common/platform_text.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorlin {

#ifdef _WIN32

namespace {

FolderEntry EntryOf(const WIN32_FIND_DATAW& data) {
    FolderEntry entry;
    const std::u16string name(data.cFileName, data.cFileName + wcslen(data.cFileName));
    // Windows accepts names with half a surrogate pair, which UTF-8 cannot encode. Such an entry
    // gets a name for display and nameConverts false, which ListMatches tests before it converts
    // the name back.
    if (HasUnpairedSurrogate(name)) {
        entry.name = Utf8ShowingSurrogates(name);
        entry.nameConverts = false;
    } else {
        entry.name = Utf8FromUtf16(name);
    }
    entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // dwReserved0 holds a reparse tag only when the attribute is set, so the attribute is tested
    // first. Reparse points with other tags count as ordinary files or folders.
    entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                   (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32:
    // high 1 and low 5 give 4294967301.
    entry.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return entry;
}

// The entries FindFirstFileExW gives for `search` (a folder followed by a pattern); a missing
// folder is an empty list when `missingIsEmpty`, otherwise the failure it is.
Result<std::vector<FolderEntry>> Find(const std::wstring& search, bool missingIsEmpty) {
    using Entries = Result<std::vector<FolderEntry>>;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // a drive's root has no "." and ".." to find
        if (code == ERROR_FILE_NOT_FOUND || (missingIsEmpty && code == ERROR_PATH_NOT_FOUND)) {
            return Entries(std::vector<FolderEntry>());
        }
        return Entries::Failure(SystemErrorText(ErrorFromSystem(code)));
    }
    std::vector<FolderEntry> entries;
    // The search call has already filled `data` with the first entry, so that one is handled
    // before the next is asked for.
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back(EntryOf(data));
    } while (FindNextFileW(find, &data));
    // Read before FindClose, which may set an error code of its own.
    const DWORD code = GetLastError();
    FindClose(find);
    // an entry the listing could not give would be left out unseen
    if (code != ERROR_NO_MORE_FILES) return Entries::Failure(SystemErrorText(ErrorFromSystem(code)));
    return Entries(std::move(entries));
}

// True when the name matches the pattern ("*" any run of characters, "?" one), both in upper
// case; "*.*" also matches a name without a dot, as it does in every Windows program.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    // A mismatch goes back only to the last "*", which takes one more character each time; earlier
    // stars need no retry. With "*.XML" and "A.B.XML", the dot at 1 matches but B fails against X,
    // so the star grows until `resume` is 3 and ".XML" fits the rest.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::wstring_view::npos;
    std::size_t resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'?') {
            // one character: both halves of a surrogate pair
            const bool pair = n + 1 < name.size() && name[n] >= 0xD800 && name[n] <= 0xDBFF && name[n + 1] >= 0xDC00 &&
                              name[n + 1] <= 0xDFFF;
            ++p;
            n += pair ? 2 : 1;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // The name is used up here, so what is left of the pattern must match nothing. "*.*" against
    // "README" stops with ".*" left over, which the last line accepts because the name has no dot.
    if (p == pattern.size()) return true;
    return pattern.substr(p) == L".*" && name.find(L'.') == std::wstring_view::npos;
}

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(SystemPath(path).c_str()); }

}  // namespace

Result<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
    std::wstring search = SystemPath(folder.empty() ? std::string(".") : folder);
    if (search.empty() || search.back() != L'\\') search += L'\\';
    return Find(search + L"*", false);
}

Result<std::vector<FolderEntry>> ListMatches(const std::string& pattern) {
    // "X:*.xml" searches the current folder of drive X:
    const std::string folder = FolderOf(pattern);
    // This relies on FolderOf returning the exact start of the pattern, separator included: the
    // same text is put before each match below, so results keep the form the user typed.
    const std::string name = pattern.substr(folder.size());
    if (name.empty()) return Result<std::vector<FolderEntry>>(std::vector<FolderEntry>());
    std::wstring search = SystemPath(folder.empty() ? std::string(".") : folder);
    if (search.empty() || search.back() != L'\\') search += L'\\';
    Result<std::vector<FolderEntry>> found = Find(search + WideFromUtf8(name), true);
    if (!found.ok()) return found;
    // the system matches 8.3 short names too, so that "*.xml" finds "a.xml_old" (A~1.XML):
    // only the long names the user sees are matched
    const std::wstring upperPattern = UpperCaseName(WideFromUtf8(name));
    std::vector<FolderEntry> matched;
    for (FolderEntry& entry : found.value()) {
        // a name UTF-8 cannot carry is kept, to be told as such
        if (entry.nameConverts && !Matches(upperPattern, UpperCaseName(WideFromUtf8(entry.name)))) continue;
        entry.name = folder + entry.name;
        matched.push_back(std::move(entry));
    }
    return Result<std::vector<FolderEntry>>(std::move(matched));
}

PathKind KindOfPath(const std::string& path) {
    const std::wstring system = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(system.c_str());
    // Every failure ends here, a refused access as well as a missing name.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::Nothing;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
    }
    // the attributes are the link's own: what it leads to is known only by opening it, with no
    // access asked for
    const HANDLE handle = CreateFileW(system.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The open follows the link, and FILE_FLAG_BACKUP_SEMANTICS is what lets it open a folder. Any
    // failure to open counts as a link to nothing.
    if (handle == INVALID_HANDLE_VALUE) return PathKind::LinkToNothing;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return PathKind::Nothing;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = AttributesOf(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the folder bit included, so without the first test
    // a missing path would pass for a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileSize(const std::string& path, std::uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

Status MakeFolders(const std::string& path) {
    if (IsFolder(path)) return Status::Success();
    // Trailing separators go so that FolderOf gives the folder above. For C:\a\b\c where only C:\a
    // exists, creating c fails, the call for the parent makes b, and c is then tried again.
    std::string full = FullPath(path);
    while (!full.empty() && IsSeparator(full.back())) full.pop_back();
    if (CreateDirectoryW(SystemPath(full).c_str(), nullptr)) return Status::Success();
    DWORD code = GetLastError();
    if (code == ERROR_PATH_NOT_FOUND) {
        const std::string parent = FolderOf(full);
        // the parent must be shorter, or the root itself is missing
        if (!parent.empty() && parent.size() < full.size()) {
            if (Status made = MakeFolders(parent); !made.ok()) return made;
            if (CreateDirectoryW(SystemPath(full).c_str(), nullptr)) return Status::Success();
            code = GetLastError();
        }
    }
    // Another process may have made the folder in the meantime, which is as good as making it
    // here; a file of that name is still a failure.
    if (IsFolder(full)) return Status::Success();
    return Status::Failure(SystemErrorText(ErrorFromSystem(code)));
}

bool RemoveEmptyFolder(const std::string& path) { return RemoveDirectoryW(SystemPath(path).c_str()) != 0; }

#else

Result<std::vector<FolderEntry>> ListFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<FolderEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
    // An error ends the loop through `ec`, and the test after it returns the failure instead of a
    // partial list.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::directory_entry& found = *it;
        std::error_code statError;
        FolderEntry entry;
        // the bytes are the name: every one of them reaches the file again
        entry.name = found.path().filename().string();
        // Errors on a single entry do not stop the listing. is_directory follows links, so a link
        // to a folder has both flags set.
        entry.isLink = found.is_symlink(statError);
        entry.isFolder = found.is_directory(statError);
        if (!entry.isFolder) {
            std::error_code sizeError;
            const std::uintmax_t size = found.file_size(sizeError);
            // A size that cannot be had, as for a link to nothing, is given as 0.
            entry.size = sizeError ? 0 : static_cast<std::uint64_t>(size);
        }
        entries.push_back(std::move(entry));
    }
    if (ec) return Result<std::vector<FolderEntry>>::Failure(ec.message());
    return Result<std::vector<FolderEntry>>(std::move(entries));
}

// the shell has expanded every pattern before the program sees its arguments
Result<std::vector<FolderEntry>> ListMatches(const std::string&) {
    return Result<std::vector<FolderEntry>>(std::vector<FolderEntry>());
}

PathKind KindOfPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return PathKind::Nothing;
    // lstat shows that the name exists; for a link, stat then replaces `info` with the target's
    // data. Only ENOENT means a missing target; a loop of links, for example, gives Nothing.
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? PathKind::LinkToNothing : PathKind::Nothing;
    }
    if (S_ISDIR(info.st_mode)) return PathKind::Folder;
    return S_ISREG(info.st_mode) ? PathKind::File : PathKind::Other;
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(std::filesystem::path(path), ec);
}

bool FileSize(const std::string& path, std::uint64_t& size) {
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(path), ec);
    if (ec) return false;
    size = static_cast<std::uint64_t>(bytes);
    return true;
}

Status MakeFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path), ec);
    // create_directories returns false for a folder that was already there, so its result is not
    // used; the error code and a fresh look decide.
    if (!ec && IsFolder(path)) return Status::Success();
    return Status::Failure(ec ? ec.message() : SystemErrorText(ENOTDIR));
}

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

#endif

}  // namespace quorlin
