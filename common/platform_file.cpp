#include "common/platform_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "common/platform_text.h"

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

FileHandle OpenForReading(const std::string& path) {
    // not UTF-8: the narrow API is all that is left
    if (!IsValidUtf8(path)) return FileHandle(std::fopen(path.c_str(), "rb"));
    return FileHandle(_wfopen(WideFromUtf8(path).c_str(), L"rb"));
}

FileHandle CreateExclusive(const std::string& path, int& error) {
    const int fd = _wopen(WideFromUtf8(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = errno;
        return FileHandle();
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        _close(fd);
    }
    return FileHandle(file);
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    const DWORD code = GetLastError();
    error = code == ERROR_ACCESS_DENIED ? EACCES : code == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
    return false;
}

bool RemoveFile(const std::string& path) { return _wremove(WideFromUtf8(path).c_str()) == 0; }

bool TruncateAt(std::FILE* file, std::uint64_t size) {
    return _chsize_s(_fileno(file), static_cast<__int64>(size)) == 0 &&
           _fseeki64(file, static_cast<__int64>(size), SEEK_SET) == 0;
}

#else

FileHandle OpenForReading(const std::string& path) { return FileHandle(std::fopen(path.c_str(), "rb")); }

FileHandle CreateExclusive(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return FileHandle();
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return FileHandle(file);
}

bool RenameOver(const std::string& from, const std::string& to, int& error) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool TruncateAt(std::FILE* file, std::uint64_t size) {
    return ::ftruncate(::fileno(file), static_cast<off_t>(size)) == 0 &&
           ::fseeko(file, static_cast<off_t>(size), SEEK_SET) == 0;
}

#endif

}  // namespace quorlin
