#include "common/platform_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "common/message_catalogue.h"
#include "common/path_text.h"
#include "common/platform_folder.h"
#include "common/platform_path.h"
#include "common/platform_text.h"
#include "common/status.h"

namespace quorlin {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = other.release();
    }
    return *this;
}

std::FILE* FileHandle::release() noexcept { return std::exchange(file_, nullptr); }

bool FileHandle::Close() noexcept {
    std::FILE* file = release();
    return file == nullptr || std::fclose(file) == 0;
}

#ifdef _WIN32

namespace {

// Opens `path` through the wide API, or through the narrow one for a name that is not UTF-8.
HANDLE OpenHandle(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    if (!IsValidUtf8(path)) return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
    return CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// The open handle as a stream (`flags` for its descriptor); the handle is closed when it
// cannot become one.
FileHandle StreamOf(HANDLE handle, int flags, const char* mode, int& error) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        error = errno;
        CloseHandle(handle);
        return FileHandle();
    }
    std::FILE* file = _fdopen(fd, mode);
    if (file == nullptr) {
        error = errno;
        _close(fd);
    }
    return FileHandle(file);
}

// A new file under a fresh name in `folder`, deleted by the system once the last handle closes,
// also when the process is killed. GetTempFileNameW takes a folder of MAX_PATH at most: the
// name is made here and reached in the extended-length form at any length; a name that is
// taken gives way to the next one.
FileHandle CreateDeleteOnClose(const std::string& folder, int& error) {
    std::wstring systemFolder = SystemPath(folder.empty() ? std::string(".") : folder);
    if (!systemFolder.empty() && systemFolder.back() != L'\\') systemFolder += L'\\';
    const unsigned long long seed = (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                                    (static_cast<unsigned long long>(GetCurrentThreadId()) << 16) ^ GetTickCount64();
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        wchar_t unique[24];
        swprintf(unique, 24, L"qrl%llx.tmp", (seed + attempt * 0x9E3779B97F4A7C15ull) & 0xFFFFFFFFFFFFull);
        const HANDLE handle = CreateFileW((systemFolder + unique).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return StreamOf(handle, _O_RDWR | _O_BINARY, "w+b", error);
        if (GetLastError() != ERROR_FILE_EXISTS) {
            error = ErrorFromSystem(GetLastError());
            return FileHandle();
        }
    }
    error = EEXIST;
    return FileHandle();
}

}  // namespace

int ErrorFromSystem(unsigned long code) {
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return EEXIST;
    return code == 0 ? EIO : -static_cast<int>(code);
}

std::string SystemErrorText(int errnum) {
    if (errnum >= 0) return std::generic_category().message(errnum);
    wchar_t* text = nullptr;
    // language 0: the user's own, as the system's other messages are
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(-errnum), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    if (text != nullptr) LocalFree(text);
    // a reason ends without a full stop, and the system's texts end with one and a line break
    while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\u3002')) {
        wide.pop_back();
    }
    if (wide.empty()) return Format(Tr("system error {0}"), std::to_string(-errnum));
    return Utf8FromWide(wide);
}

std::string NotAFileToRead(const std::string& path) {
    // such a name opens the device in every folder: a serial port would be opened and waited on
    if (IsDeviceName(BaseName(path, PathStyle::Windows), PathStyle::Windows)) return Tr("not a regular file");
    // no access asked: only what the name reaches is looked at, nothing is read
    const HANDLE handle = OpenHandle(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    BY_HANDLE_FILE_INFORMATION info{};
    const bool folder =
        GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (folder) return Tr("it is a folder");
    if (type != FILE_TYPE_DISK) return Tr("not a regular file");
    return std::string();
}

FileHandle OpenForReading(const std::string& path) {
    // FILE_SHARE_DELETE lets an interruption remove a temporary file while it is read back
    const HANDLE handle = OpenHandle(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrorFromSystem(GetLastError());
        return FileHandle();
    }
    // a pipe or a device that took the file's place since NotAFileToRead looked is not read
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = ENODEV;
        return FileHandle();
    }
    int error = 0;
    return StreamOf(handle, _O_RDONLY | _O_BINARY, "rb", error);
}

FileHandle CreateExclusive(const std::string& path, int& error) {
    // FILE_SHARE_DELETE lets an interruption remove the file while a conversion has it open;
    // a leading dot hides nothing on Windows, so the file is marked hidden, and temporary
    const HANDLE handle =
        CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrorFromSystem(GetLastError());
        return FileHandle();
    }
    return StreamOf(handle, _O_WRONLY | _O_BINARY, "wb", error);
}

FileHandle CreateUnnamed(const std::string&, int& error) {
    error = ENOTSUP;
    return FileHandle();
}

FileHandle CreateUnseenFile(const std::string& folder, int& error) { return CreateDeleteOnClose(folder, error); }

bool NameUnnamed(std::FILE*, const std::string&, int& error) {
    error = ENOTSUP;
    return false;
}

bool ReadFileMode(const std::string&, unsigned&) { return false; }

bool SetFileMode(std::FILE*, unsigned, int&) { return true; }

std::string FollowLinks(const std::string& path) { return path; }

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    const std::wstring source = SystemPath(from);
    // the name keeps its attributes: a temporary file arrives as an ordinary one
    if (const DWORD attributes = GetFileAttributesW(source.c_str()); attributes != INVALID_FILE_ATTRIBUTES) {
        const DWORD plain = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY);
        if (plain != attributes) SetFileAttributesW(source.c_str(), plain == 0 ? FILE_ATTRIBUTE_NORMAL : plain);
    }
    if (MoveFileExW(source.c_str(), SystemPath(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    error = ErrorFromSystem(GetLastError());
    return false;
}

bool RemoveFile(const std::string& path) { return _wremove(SystemPath(path).c_str()) == 0; }

std::size_t FileNameLength(std::string_view name) {
    if (!IsValidUtf8(name)) return name.size();
    return WideFromUtf8(name).size();
}

bool FileLength(std::FILE* file, std::uint64_t& length) {
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    const __int64 end = _ftelli64(file);
    if (end < 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool TruncateAt(std::FILE* file, std::uint64_t size) {
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0 &&
           _fseeki64(file, static_cast<__int64>(size), SEEK_SET) == 0;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

FileHandle CreateUnnamedTemporaryFile(std::string& reason) {
    // TEMP may lie deeper than MAX_PATH: the first call tells the length it needs
    std::wstring folder(MAX_PATH + 1, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) {
            folder.clear();
            break;
        }
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.assign(length + 1, L'\0');
    }
    if (folder.empty() || folder.back() == L'\0') {
        reason = Tr("no folder for temporary files");
        return FileHandle();
    }
    int error = 0;
    FileHandle file = CreateUnseenFile(Utf8FromWide(folder), error);
    if (!file) reason = Format(Tr("cannot create a temporary file in {0}"), Utf8FromWide(folder));
    return file;
}

#else

std::string SystemErrorText(int errnum) { return std::generic_category().message(errnum); }

std::string NotAFileToRead(const std::string& path) {
    switch (KindOfPath(path)) {
        case PathKind::Folder:
            return Tr("it is a folder");
        case PathKind::Other:
            return Tr("not a regular file");
        case PathKind::Nothing:
        case PathKind::File:
        case PathKind::LinkToNothing:
            break;
    }
    return std::string();
}

FileHandle OpenForReading(const std::string& path) { return FileHandle(std::fopen(path.c_str(), "rb")); }

namespace {

// The open descriptor as a stream; the descriptor is closed when it cannot become one.
FileHandle StreamOf(int fd, const char* mode, int& error) {
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return FileHandle(file);
}

// A file that never had a name, in `folder` (empty: the current one); -1 with errno set where
// the system or the file system has none to give.
int OpenUnnamed(const std::string& folder, int access, mode_t mode) {
#ifdef O_TMPFILE
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | access | O_CLOEXEC, mode);
#else
    static_cast<void>(folder);
    static_cast<void>(access);
    static_cast<void>(mode);
    errno = ENOTSUP;
    return -1;
#endif
}

}  // namespace

FileHandle CreateExclusive(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return FileHandle();
    }
    return StreamOf(fd, "wb", error);
}

FileHandle CreateUnnamed(const std::string& folder, int& error) {
    // an ordinary new file's rights, as the CSV it becomes keeps them
    const int fd = OpenUnnamed(folder, O_WRONLY, 0666);
    if (fd < 0) {
        error = errno;
        return FileHandle();
    }
    // the name is given through /proc at the end: without it the bytes could never be kept
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::access(self.c_str(), F_OK) != 0) {
        error = ENOTSUP;
        ::close(fd);
        return FileHandle();
    }
    return StreamOf(fd, "wb", error);
}

FileHandle CreateUnseenFile(const std::string& folder, int& error) {
    int fd = OpenUnnamed(folder, O_RDWR, 0600);
    if (fd < 0) {
        // file systems without unnamed files: a fresh name, removed at once
        std::string path = folder + "quorlin2-XXXXXX";
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(path.c_str());
    }
    if (fd < 0) {
        error = errno;
        return FileHandle();
    }
    return StreamOf(fd, "w+b", error);
}

bool NameUnnamed(std::FILE* file, const std::string& path, int& error) {
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file));
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    error = errno;
    return false;
}

bool ReadFileMode(const std::string& path, unsigned& mode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    mode = static_cast<unsigned>(info.st_mode) & 07777u;
    return true;
}

bool SetFileMode(std::FILE* file, unsigned mode, int& error) {
    if (::fchmod(::fileno(file), static_cast<mode_t>(mode)) == 0) return true;
    error = errno;
    return false;
}

std::string FollowLinks(const std::string& path) {
    std::string at = path;
    // as many links as the system itself follows before it gives up with ELOOP
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return at;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(at.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return at;
        target.resize(static_cast<std::size_t>(length));
        if (target.empty()) return at;
        if (target[0] == '/') {
            at = target;
        } else {
            // a relative target is taken from the link's own folder
            const std::size_t slash = at.find_last_of('/');
            at = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
        }
    }
    return path;
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

std::size_t FileNameLength(std::string_view name) { return name.size(); }

bool FileLength(std::FILE* file, std::uint64_t& length) {
    if (::fseeko(file, 0, SEEK_END) != 0) return false;
    const off_t end = ::ftello(file);
    if (end < 0) return false;
    length = static_cast<std::uint64_t>(end);
    return true;
}

bool TruncateAt(std::FILE* file, std::uint64_t size) {
    return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0 &&
           ::fseeko(file, static_cast<off_t>(size), SEEK_SET) == 0;
}

bool SeekTo(std::FILE* file, std::uint64_t offset) { return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0; }

FileHandle CreateUnnamedTemporaryFile(std::string& reason) {
    const char* env = std::getenv("TMPDIR");
    const std::string folder = env != nullptr && *env != '\0' ? env : "/tmp";
    int error = 0;
    FileHandle file = CreateUnseenFile(folder + "/", error);
    if (!file) reason = Format(Tr("cannot create a temporary file in {0}: {1}"), folder, SystemErrorText(error));
    return file;
}

#endif

bool ReadAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size) {
    return SeekTo(file, offset) && std::fread(buffer, 1, size, file) == size;
}

}  // namespace quorlin
