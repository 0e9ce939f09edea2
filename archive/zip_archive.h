#pragma once
// ZIP archives as the download service delivers them, read with libzip: the directory of an
// archive file, or of an archive that is itself a member of another, and members decompressed
// while they are read, so that nothing is unpacked to disk.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "archive/scratch_file.h"
#include "common/byte_source.h"
#include "common/result.h"
#include "common/status.h"

struct zip;

namespace quorlin {

// One entry of an archive's directory, in archive order.
struct ZipEntry {
    std::uint64_t index = 0;
    std::string name;        // as the archive names it, folders included
    std::string reason;      // why the entry cannot be read at all; empty when it can
    std::uint64_t size = 0;  // bytes once decompressed, as the directory lists them
    bool sizeKnown = false;
    std::uint64_t packedSize = 0;  // bytes the member takes inside the archive
};

// The bytes of a nested archive held in memory, with the memory they took.
struct HeldArchive;

// The memory that nested archives may hold in memory between them, shared by every reader of
// a batch and by every level of nesting, so that what is held grows neither with the depth of
// the nesting nor with the number of jobs. A nested archive that does not fit waits in a
// temporary file instead. Taken and given back from any thread. A nested archive held in
// memory is also found here by the other readers of the batch while one of them holds it, and
// while one reads it the others wait for it: jobs converting the members of one inner archive
// side by side read it out of the outer one once.
class NestedArchiveMemory {
public:
    explicit NestedArchiveMemory(std::uint64_t bytes) : left_(bytes) {}
    // True when `bytes` were free and are now taken.
    bool Take(std::uint64_t bytes);
    void Give(std::uint64_t bytes) { left_ += bytes; }
    std::uint64_t left() const { return left_.load(); }

    // The nested archive held under `key` while some reader holds it, after waiting for the
    // reader that reads it now, if one does; nullptr when none holds it, and then the caller
    // reads it: it calls Keep when it holds it in memory, else Pass (also when it fails).
    std::shared_ptr<const HeldArchive> FindOrRead(const std::string& key);
    void Keep(const std::string& key, const std::shared_ptr<const HeldArchive>& held);
    void Pass(const std::string& key);

private:
    std::atomic<std::uint64_t> left_;
    std::mutex mutex_;
    std::condition_variable read_;                                  // a reader kept or passed
    std::map<std::string, std::weak_ptr<const HeldArchive>> held_;  // by where they lie
    std::set<std::string> reading_;                                 // being read by a reader
};

// A nested archive larger than this is refused.
inline constexpr std::uint64_t kMaxNestedArchiveBytes = std::uint64_t{1} << 30;
// What the nested archives of one batch may hold in memory together.
inline constexpr std::uint64_t kNestedArchiveMemory = std::uint64_t{32} << 20;

class ZipArchive {
public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The archive file at `path` (UTF-8); its directory is read once, here.
    static Result<std::unique_ptr<ZipArchive>> OpenFile(const std::string& path);

    std::vector<ZipEntry> Entries() const;

    // The archive held by member `index`, read out of this one: into memory while `memory`
    // allows (shared with the other readers of `memory` that open the same archive, and given
    // back when the last of them closes it), else into a temporary file in `scratchFolder`
    // (with its trailing separator; empty: the current folder), removed when it is closed.
    // `memory` must outlive the result.
    Result<std::unique_ptr<ZipArchive>> OpenNested(std::uint64_t index, NestedArchiveMemory& memory,
                                                   const std::string& scratchFolder) const;

    // Member `index`, decompressed while it is read (as member_inflater.h says), on a thread
    // of its own a few blocks ahead of the reader when it is larger than a couple of
    // megabytes. Rewinding it starts the decompression again. Opened here, so a
    // member that cannot be read at all (encrypted, an unknown method) fails before anything
    // else. Valid while this archive is open; one member at a time.
    Result<std::unique_ptr<ByteSource>> OpenMember(std::uint64_t index) const;

private:
    ZipArchive() = default;
    // Refuses an archive whose members share their data, and notes the members that cannot be
    // what the directory says; `read` reaches the archive's `length` bytes.
    Status CheckExtents(const std::function<bool(std::uint64_t, char*, std::size_t)>& read, std::uint64_t length);
    Status CheckFile(std::FILE* file);
    // Why the archive was refused: the member that made it so when the directory names one,
    // else what libzip said.
    std::string OpenFailure(const std::string& libzipReason) const;
    // keeps the notes only when they are of the records libzip lists
    void KeepReasonsIfTheyFit();
    // why member `index` is refused before libzip reads it; empty when it is not
    std::string MemberRefused(std::uint64_t index) const;

    // Opens the archive on `held`, which holds it whole.
    Status OpenHeld(std::shared_ptr<const HeldArchive> held);

    zip* archive_ = nullptr;
    std::shared_ptr<const HeldArchive> held_;  // a nested archive held in memory
    ScratchFile scratch_;                      // or the file it waits in
    // where the archive lies: its file's path and length, and for a nested one the member of
    // the archive around it with its checksum; the same for every reader of the same archive
    std::string key_;
    std::vector<std::string> memberReasons_;  // by directory record; empty: none refused
    std::vector<std::string> memberNames_;
};

}  // namespace quorlin
