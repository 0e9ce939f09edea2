#include "convert/output_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "common/number_text.h"

namespace quorlin {
namespace {

#ifdef _WIN32
std::wstring Wide(const std::string& utf8) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count > 0 ? count : 0), L'\0');
    if (count > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), count);
    return wide;
}
#endif

// Creates a file that did not exist before, readable and writable as an ordinary new file.
std::FILE* CreateExclusive(const std::string& path, int& error) {
#ifdef _WIN32
    const int fd = _wopen(Wide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        _close(fd);
    }
    return file;
#else
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return file;
#endif
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
    _wremove(Wide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

bool ReplaceFile(const std::string& from, const std::string& to, int& error) {
#ifdef _WIN32
    if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD code = GetLastError();
    error = code == ERROR_ACCESS_DENIED ? EACCES : code == ERROR_PATH_NOT_FOUND ? ENOENT : EIO;
    return false;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
#endif
}

std::uint64_t UniqueNumber() {
    static std::atomic<std::uint64_t> counter{0};
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const auto pid = static_cast<std::uint64_t>(_getpid());
#else
    const auto pid = static_cast<std::uint64_t>(::getpid());
#endif
    return (now * 1000003u) ^ (pid << 32) ^ counter.fetch_add(1);
}

std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The start of the destination's name that the temporary file's name repeats: enough to tell
// whose it is, short enough that the whole temporary name fits the 255-byte limit of a name
// even when the destination's name is close to it.
std::string TempNameStem(const std::string& name) {
    constexpr std::size_t kKeep = 100;
    if (name.size() <= kKeep) return name;
    std::size_t cut = kKeep;
    // never split a UTF-8 sequence: back up over its continuation bytes
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

}  // namespace

AtomicOutputFile::~AtomicOutputFile() { Abandon(); }

Status AtomicOutputFile::Create(const std::string& finalPath) {
    Abandon();
    finalPath_ = finalPath;
    std::string folder;
    std::string name = finalPath;
#ifdef _WIN32
    const std::size_t cut = finalPath.find_last_of("\\/");
#else
    const std::size_t cut = finalPath.find_last_of('/');
#endif
    if (cut != std::string::npos) {
        folder = finalPath.substr(0, cut + 1);
        name = finalPath.substr(cut + 1);
    }
    // an output path that is a folder would otherwise only fail at the rename
    std::error_code ec;
    if (std::filesystem::is_directory(FsPath(finalPath), ec)) {
        return Status::Failure("cannot create " + finalPath + ": it is a folder");
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        // a hidden name in the destination's folder, so the rename never crosses file systems
        std::string candidate = folder + "." + TempNameStem(name) + "." + FormatInt(static_cast<std::int64_t>(UniqueNumber() & 0x7fffffffffffULL)) + ".tmp";
        int error = 0;
        std::FILE* file = CreateExclusive(candidate, error);
        if (file != nullptr) {
            file_ = file;
            tempPath_ = std::move(candidate);
            size_ = 0;
            return Status::Success();
        }
        if (error != EEXIST) {
            return Status::Failure("cannot create " + finalPath + ": " + SystemErrorText(error));
        }
    }
    return Status::Failure("cannot create " + finalPath + ": no free temporary name in its folder");
}

Status AtomicOutputFile::Write(std::string_view bytes) {
    if (file_ == nullptr) return Status::Failure("cannot write " + finalPath_ + ": the file is not open");
    if (bytes.empty()) return Status::Success();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        const int error = errno != 0 ? errno : EIO;
        Abandon();
        return Status::Failure("cannot write " + finalPath_ + ": " + SystemErrorText(error));
    }
    size_ += bytes.size();
    return Status::Success();
}

Status AtomicOutputFile::Truncate(std::uint64_t size) {
    if (file_ == nullptr) return Status::Failure("cannot write " + finalPath_ + ": the file is not open");
    if (size >= size_) return Status::Success();
    errno = 0;
    bool done = std::fflush(file_) == 0;
#ifdef _WIN32
    done = done && _chsize_s(_fileno(file_), static_cast<__int64>(size)) == 0 &&
           _fseeki64(file_, static_cast<__int64>(size), SEEK_SET) == 0;
#else
    done = done && ::ftruncate(::fileno(file_), static_cast<off_t>(size)) == 0 &&
           ::fseeko(file_, static_cast<off_t>(size), SEEK_SET) == 0;
#endif
    if (!done) {
        const int error = errno != 0 ? errno : EIO;
        Abandon();
        return Status::Failure("cannot write " + finalPath_ + ": " + SystemErrorText(error));
    }
    size_ = size;
    return Status::Success();
}

Status AtomicOutputFile::Commit() {
    if (file_ == nullptr) return Status::Failure("cannot write " + finalPath_ + ": the file is not open");
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    int error = errno;
    const bool closed = std::fclose(file_) == 0;
    if (flushed && !closed) error = errno;
    file_ = nullptr;
    if (!flushed || !closed) {
        RemoveFile(tempPath_);
        tempPath_.clear();
        return Status::Failure("cannot write " + finalPath_ + ": " + SystemErrorText(error != 0 ? error : EIO));
    }
    int renameError = 0;
    if (!ReplaceFile(tempPath_, finalPath_, renameError)) {
        RemoveFile(tempPath_);
        tempPath_.clear();
        return Status::Failure("cannot replace " + finalPath_ + ": " + SystemErrorText(renameError));
    }
    tempPath_.clear();
    return Status::Success();
}

void AtomicOutputFile::Abandon() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!tempPath_.empty()) {
        RemoveFile(tempPath_);
        tempPath_.clear();
    }
}

bool IsSameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return std::filesystem::equivalent(FsPath(a), FsPath(b), ec) && !ec;
}

}  // namespace quorlin
