#pragma once
// A CSV file that appears whole or not at all: the bytes go to a temporary file in the
// destination's folder, which replaces the destination only when everything was written.
// A failed or abandoned write leaves an earlier file of that name intact and no temporary
// file behind. Where the file system allows it the temporary file has no name until the
// commit, so not even a killed process leaves one; a named one is removed on an interruption
// (common/interrupt_cleanup.h). The replacement keeps the permission bits of the file it
// replaces, and a destination that is a symbolic link is written through to its target.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/platform_file.h"
#include "common/status.h"

namespace quorlin {

class AtomicOutputFile {
public:
    AtomicOutputFile() = default;
    ~AtomicOutputFile();  // abandons an uncommitted file
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    Status Create(const std::string& finalPath);
    Status Write(std::string_view bytes);
    // Bytes written so far.
    std::uint64_t Size() const { return size_; }
    // Drops everything written after the first `size` bytes; later writes follow them.
    Status Truncate(std::uint64_t size);
    // Flushes, closes and renames over the destination (a link's target).
    Status Commit();
    // Removes the temporary file.
    void Abandon();

private:
    void ForgetTempPath();

    FileHandle file_;
    std::string finalPath_;   // as given, for messages
    std::string targetPath_;  // what the commit replaces: finalPath_ with its links followed
    std::string tempPath_;    // empty while the file has no name
    int listed_ = -1;         // tempPath_'s token on the list an interruption removes
    std::uint64_t size_ = 0;
};

// The same rules for a file that a library writes by its name (a raster): Create reserves a
// hidden temporary name in the destination's folder, which its owner may write whatever the
// mode it ends with; the library writes there; Commit gives it the permission bits of the
// file it replaces (or the umask's) and renames it over the destination (a link's target),
// Abandon or the destructor removes it. An interruption removes it too.
class AtomicOutputPath {
public:
    AtomicOutputPath() = default;
    ~AtomicOutputPath();
    AtomicOutputPath(const AtomicOutputPath&) = delete;
    AtomicOutputPath& operator=(const AtomicOutputPath&) = delete;

    Status Create(const std::string& finalPath);
    // Where to write: an empty file until the library writes it.
    const std::string& TempPath() const { return tempPath_; }
    // What Commit replaces: the destination with its links followed.
    const std::string& TargetPath() const { return targetPath_; }
    Status Commit();
    void Abandon();

private:
    std::string finalPath_;
    std::string targetPath_;
    std::string tempPath_;
    int listed_ = -1;
    bool keepsMode_ = false;  // whether mode_ is to be set at the commit
    unsigned mode_ = 0;
};

// A hidden name in `folder` (empty, or with its trailing separator) for a temporary file or
// folder of this process beside `name`: ".NAME.PID-NUMBER" and `suffix` (".tmp", ".parts"),
// a new number each time. The process's number tells a later run whose it is.
std::string TemporaryName(const std::string& folder, const std::string& name, std::string_view suffix);

// Removes from `folder` what runs of this program that were killed left there: the temporary
// files and scratch folders TemporaryName named, and the files GDAL makes beside them, of
// processes that no longer run. A running process's, this one's included, stay.
void RemoveStaleTemporaries(const std::string& folder);

// The start of a destination's name that a temporary name beside it repeats: enough to tell
// whose it is, short enough that the whole temporary name fits the 255-byte limit of a name
// even when the destination's name is close to it.
std::string TempNameStem(const std::string& name);

// True when both paths name the same existing file (the same text, or the same file reached
// another way).
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace quorlin
