#pragma once
// Files by their UTF-8 paths, on every platform: on Windows each path goes through the wide
// API, which reaches every name the file system holds; elsewhere the bytes are the name.
// Failures return nullptr or false with the system's errno value, for SystemErrorText; on
// Windows with the system's own code, negated (ErrorFromSystem).

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace quorlin {

// The error value of a Windows error code (GetLastError): EEXIST, which callers test for, or
// else the code itself, negated, which SystemErrorText puts in the system's own words in the
// user's language. Defined on Windows only.
int ErrorFromSystem(unsigned long code);

// Owns an open FILE* and closes it when it goes (or with Close(), which tells whether the
// close succeeded).
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(std::FILE* file) noexcept : file_(file) {}
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : file_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    std::FILE* get() const noexcept { return file_; }
    explicit operator bool() const noexcept { return file_ != nullptr; }
    // Hands the file over to the caller, who closes it.
    std::FILE* release() noexcept;
    // Closes the file now: true when there was none or fclose succeeded (errno tells why
    // not). The handle is empty afterwards either way.
    bool Close() noexcept;

private:
    std::FILE* file_ = nullptr;
};

// The file as bytes ("rb"); empty with errno set when it cannot be opened. On Windows a path
// that is not valid UTF-8 is handed to the narrow API as it is, and what is not a file on
// disk is not opened (ENODEV).
[[nodiscard]] FileHandle OpenForReading(const std::string& path);

// Why `path` is no file to read from start to end, or to replace: "it is a folder", or "not a
// regular file" for a FIFO, whose open blocks until a writer comes, or a device such as
// /dev/zero, which never ends (on Windows a name such as "aux.xml" that reaches a device, or
// a pipe: whatever the system does not call a file on disk). Nothing is read or waited on.
// Empty for a regular file, and for a name that reaches nothing: the open says why.
std::string NotAFileToRead(const std::string& path);

// Creates a file that did not exist before and opens it for writing bytes ("wb"), readable
// and writable as an ordinary new file; empty with `error` set (EEXIST when the name is
// taken) when it cannot be created. It is for temporary files: on Windows it is marked hidden
// and temporary until RenameOver gives it its final name.
[[nodiscard]] FileHandle CreateExclusive(const std::string& path, int& error);

// Creates a file without a name in `folder` (a path ending in a separator, or empty for the
// current folder), open for writing bytes: nothing is left of it however the process ends,
// until NameUnnamed gives it a name. Empty with `error` set where the system or the file
// system cannot make one (Windows, some Linux file systems); a named file is the way then.
[[nodiscard]] FileHandle CreateUnnamed(const std::string& folder, int& error);

// Gives a file from CreateUnnamed the name `path`, in the folder it was made in; false with
// `error` set (EEXIST when the name is taken).
[[nodiscard]] bool NameUnnamed(std::FILE* file, const std::string& path, int& error);

// The permission bits (mode & 07777) of the file that `path` reaches; false when there is
// none (and always on Windows, where a new file has the same rights as the one it replaces).
bool ReadFileMode(const std::string& path, unsigned& mode);

// Gives the open file the permission bits `mode`; false with `error` set.
[[nodiscard]] bool SetFileMode(std::FILE* file, unsigned mode, int& error);

// Where a write to `path` lands: a symbolic link followed to its end (a target that does not
// exist yet included), otherwise `path` itself. Windows paths are taken as they are.
std::string FollowLinks(const std::string& path);

// Renames `from` to `to` in one step, replacing a file called `to`; false with `error` set.
// On Windows the file loses the hidden and temporary marks CreateExclusive gave it.
[[nodiscard]] bool RenameOver(const std::string& from, const std::string& to, int& error);

// Reads exactly `size` bytes at byte `offset` of the open file (its position moves); false
// when the file is shorter or cannot be read.
[[nodiscard]] bool ReadAt(std::FILE* file, std::uint64_t offset, char* buffer, std::size_t size);

// The open file's length in bytes; false when it cannot seek (its position moves).
[[nodiscard]] bool FileLength(std::FILE* file, std::uint64_t& length);

// The longest file name (one component of a path) the file systems take: 255 bytes on Linux
// (NAME_MAX), 255 UTF-16 units on Windows.
inline constexpr std::size_t kMaxFileNameLength = 255;

// How long `name` (UTF-8) is in the units kMaxFileNameLength counts.
std::size_t FileNameLength(std::string_view name);

// Removes the file; false when it could not be (errno tells why).
bool RemoveFile(const std::string& path);

// Cuts the open file (flushed beforehand) to `size` bytes and moves its position there;
// false with errno set when it cannot.
[[nodiscard]] bool TruncateAt(std::FILE* file, std::uint64_t size);

// Moves the position of an open file to `offset` bytes from its start, as a read after a
// write of the same file needs; false with errno set when it cannot.
[[nodiscard]] bool SeekTo(std::FILE* file, std::uint64_t offset);

// A new empty file nobody else sees, open for reading and writing bytes ("w+b"), in `folder`
// (a path ending in a separator, or empty for the current folder): it is gone once it is
// closed or the process ends, however it ends. Without a name where the system makes one;
// elsewhere under a fresh name removed at once (on Windows, one the system deletes when the
// file is closed). Empty with `error` set when none can be made.
[[nodiscard]] FileHandle CreateUnseenFile(const std::string& folder, int& error);

// CreateUnseenFile in the folder for temporary files ($TMPDIR, else /tmp; on Windows the
// user's temporary folder). Empty with the reason in `reason` when none can be made.
[[nodiscard]] FileHandle CreateUnnamedTemporaryFile(std::string& reason);

}  // namespace quorlin
