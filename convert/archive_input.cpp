#include "convert/archive_input.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <zip.h>

#include "common/platform_file.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

bool EndsWithEither(std::string_view name, std::string_view lower, std::string_view upper) {
    const std::string_view tail = name.size() >= 3 ? name.substr(name.size() - 3) : name;
    return tail == lower || tail == upper;
}

// libzip's messages start with a capital letter; reasons here start in lower case.
std::string Reason(std::string_view prefix, const char* message) {
    std::string text = message != nullptr && *message != '\0' ? message : "unknown error";
    if (text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return std::string(prefix) + text;
}

std::string ErrorReason(std::string_view prefix, zip_error_t* error) {
    return Reason(prefix, zip_error_strerror(error));
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchiveHandle = std::unique_ptr<zip_t, ArchiveCloser>;

// Opens a source as a read-only archive; the source is released on failure as well.
ArchiveHandle OpenArchive(zip_source_t* source, std::string& reason) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        reason = ErrorReason("cannot open the archive: ", &error);
    }
    zip_error_fini(&error);
    return ArchiveHandle(archive);
}

// One member, decompressed while it is read; a rewind opens it anew.
class MemberSource final : public ByteSource {
public:
    MemberSource(zip_t* archive, zip_uint64_t index) : archive_(archive), index_(index) {}
    ~MemberSource() override { CloseMember(); }
    MemberSource(const MemberSource&) = delete;
    MemberSource& operator=(const MemberSource&) = delete;

    Status Open() {
        CloseMember();
        file_ = zip_fopen_index(archive_, index_, 0);
        if (file_ == nullptr) return Status::Failure(ErrorReason("cannot open the member: ", zip_get_error(archive_)));
        return Status::Success();
    }

    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (file_ == nullptr) {
            if (Status s = Open(); !s.ok()) return s;
        }
        const zip_int64_t n = zip_fread(file_, buffer, size);
        if (n < 0) {
            // the checksum is tested at the member's end, so a damaged member fails here
            return Status::Failure(Reason("the member is damaged: ", zip_file_strerror(file_)));
        }
        got = static_cast<std::size_t>(n);
        return Status::Success();
    }

    Status Rewind() override {
        // compressed data cannot seek; the next read decompresses from the start again
        CloseMember();
        return Status::Success();
    }

private:
    void CloseMember() {
        if (file_ != nullptr) {
            zip_fclose(file_);
            file_ = nullptr;
        }
    }

    zip_t* archive_;
    zip_uint64_t index_;
    zip_file_t* file_ = nullptr;
};

// Reads another source ahead on a thread of its own, a few blocks at a time, so that the
// member is decompressed while the lines already read are converted. Memory stays at those
// few blocks. Without a thread to spare it reads in the caller's thread.
class ReadAheadSource final : public ByteSource {
public:
    explicit ReadAheadSource(ByteSource& inner) : inner_(inner) {}
    ~ReadAheadSource() override { Stop(); }
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;

    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (direct_) return inner_.Read(buffer, size, got);
        if (!worker_.joinable() && !finished_) Start();
        if (direct_) return inner_.Read(buffer, size, got);
        std::unique_lock<std::mutex> lock(mutex_);
        filled_.wait(lock, [this] { return !ready_.empty() || finished_; });
        if (ready_.empty()) {
            // the worker has stopped: at the end, or at a failure
            return failure_.empty() ? Status::Success() : Status::Failure(failure_);
        }
        Block& block = ready_.front();
        const std::size_t n = std::min(size, block.bytes.size() - block.taken);
        std::memcpy(buffer, block.bytes.data() + block.taken, n);
        block.taken += n;
        got = n;
        if (block.taken == block.bytes.size()) {
            spare_.push_back(std::move(block.bytes));
            ready_.pop_front();
            emptied_.notify_one();
        }
        return Status::Success();
    }

    Status Rewind() override {
        Stop();
        finished_ = false;
        failure_.clear();
        return inner_.Rewind();
    }

private:
    static constexpr std::size_t kBlockSize = 128 * 1024;
    static constexpr std::size_t kBlocks = 4;

    struct Block {
        std::vector<char> bytes;
        std::size_t taken = 0;
    };

    void Start() {
        stop_ = false;
        try {
            worker_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            direct_ = true;
        }
    }

    void Stop() {
        if (!worker_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        emptied_.notify_all();
        worker_.join();
        for (Block& block : ready_) spare_.push_back(std::move(block.bytes));
        ready_.clear();
    }

    void Work() {
        for (;;) {
            std::vector<char> bytes;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                emptied_.wait(lock, [this] { return stop_ || ready_.size() < kBlocks; });
                if (stop_) return;
                if (!spare_.empty()) {
                    bytes = std::move(spare_.back());
                    spare_.pop_back();
                }
            }
            bytes.resize(kBlockSize);
            std::size_t got = 0;
            const Status s = inner_.Read(bytes.data(), bytes.size(), got);
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!s.ok() || got == 0) {
                failure_ = s.ok() ? std::string() : s.reason();
                finished_ = true;
                filled_.notify_one();
                return;
            }
            bytes.resize(got);
            ready_.push_back(Block{std::move(bytes), 0});
            filled_.notify_one();
        }
    }

    ByteSource& inner_;
    bool direct_ = false;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable filled_;   // a block is ready, or the worker finished
    std::condition_variable emptied_;  // a block was taken, or the worker is to stop
    std::deque<Block> ready_;
    std::vector<std::vector<char>> spare_;
    bool stop_ = false;
    bool finished_ = false;
    std::string failure_;
};

// The member's name without the folders before it; archives made on Windows may use "\".
std::string_view BaseName(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

struct Visitors {
    const MemberVisitor& visit;
    const ArchiveFailure& fail;
    const ArchiveOpened& opened;
};

void VisitOpened(zip_t* archive, const std::string& where, int depth, const Visitors& to);
void VisitEntry(zip_t* archive, zip_uint64_t index, const std::string& where, int depth, const Visitors& to);

// Reads a nested archive's bytes into memory and walks it.
void VisitNested(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, const std::string& where,
                 int depth, const Visitors& to) {
    const ArchiveFailure& fail = to.fail;
    if (depth >= kMaxArchiveDepth) {
        fail(where, "archives nested deeper than " + FormatInt(kMaxArchiveDepth) + " levels are not opened");
        return;
    }
    if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxNestedArchiveBytes) {
        fail(where, "a nested archive larger than " + FormatInt(static_cast<std::int64_t>(kMaxNestedArchiveBytes >> 20)) +
                        " MiB is not opened");
        return;
    }
    MemberSource member(archive, index);
    if (Status s = member.Open(); !s.ok()) {
        fail(where, s.reason());
        return;
    }
    // the bytes must outlive the archive opened on them, and libzip must not free them
    std::string bytes;
    if ((stat.valid & ZIP_STAT_SIZE) != 0) bytes.reserve(static_cast<std::size_t>(stat.size));
    char block[64 * 1024];
    for (;;) {
        std::size_t got = 0;
        if (Status s = member.Read(block, sizeof block, got); !s.ok()) {
            fail(where, s.reason());
            return;
        }
        if (got == 0) break;
        if (bytes.size() + got > kMaxNestedArchiveBytes) {
            fail(where, "a nested archive larger than " + FormatInt(static_cast<std::int64_t>(kMaxNestedArchiveBytes >> 20)) +
                            " MiB is not opened");
            return;
        }
        bytes.append(block, got);
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        fail(where, ErrorReason("cannot open the archive: ", &error));
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    std::string reason;
    ArchiveHandle nested = OpenArchive(source, reason);
    if (!nested) {
        fail(where, reason);
        return;
    }
    VisitOpened(nested.get(), where, depth + 1, to);
}

void VisitOpened(zip_t* archive, const std::string& where, int depth, const Visitors& to) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (to.opened) {
        // the names come from the central directory, which is in memory: nothing is read
        std::uint64_t dem = 0;
        std::uint64_t nested = 0;
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            if (name == nullptr) continue;
            const std::string_view n = name;
            if (n.empty() || n.back() == '/') continue;
            if (IsArchiveName(n)) ++nested;
            else if (IsDemName(n)) ++dem;
        }
        to.opened(where, dem, nested);
    }
    for (zip_int64_t i = 0; i < count; ++i) VisitEntry(archive, static_cast<zip_uint64_t>(i), where, depth, to);
}

void VisitEntry(zip_t* archive, zip_uint64_t index, const std::string& where, int depth, const Visitors& to) {
    const ArchiveFailure& fail = to.fail;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
        fail(where + "!#" + FormatInt(static_cast<std::int64_t>(index) + 1),
             ErrorReason("cannot read the member's entry: ", zip_get_error(archive)));
        return;
    }
    const std::string_view name = stat.name;
    if (name.empty() || name.back() == '/') return;  // a folder
    const std::string memberWhere = where + "!" + std::string(name);
    if (IsArchiveName(name)) {
        VisitNested(archive, index, stat, memberWhere, depth, to);
        return;
    }
    if (!IsDemName(name)) return;
    ArchiveMember member;
    member.where = memberWhere;
    member.fileName = std::string(BaseName(name));
    member.size = (stat.valid & ZIP_STAT_SIZE) != 0 ? stat.size : 0;
    member.packedSize = depth == 1 && (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
    MemberSource source(archive, index);
    // opened here, so a member that cannot be read at all fails before anything is written
    if (Status s = source.Open(); !s.ok()) {
        fail(memberWhere, s.reason());
        return;
    }
    ReadAheadSource ahead(source);
    to.visit(member, ahead);
}

// Opens the archive file at path; the reason when it cannot be.
ArchiveHandle OpenArchiveFile(const std::string& path, std::string& reason) {
    errno = 0;
    std::FILE* file = OpenForReading(path).release();
    if (file == nullptr) {
        reason = "cannot open for reading: " + SystemErrorText(errno != 0 ? errno : ENOENT);
        return ArchiveHandle();
    }
    zip_error_t error;
    zip_error_init(&error);
    // the source takes the file over and closes it
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        std::fclose(file);
        reason = ErrorReason("cannot open the archive: ", &error);
        zip_error_fini(&error);
        return ArchiveHandle();
    }
    zip_error_fini(&error);
    return OpenArchive(source, reason);
}

}  // namespace

bool IsDemName(std::string_view name) { return EndsWithEither(name, "xml", "XML"); }

bool IsArchiveName(std::string_view name) { return EndsWithEither(name, "zip", "ZIP"); }

void VisitArchive(const std::string& path, const MemberVisitor& visit, const ArchiveFailure& fail,
                  const ArchiveOpened& opened) {
    std::string reason;
    ArchiveHandle archive = OpenArchiveFile(path, reason);
    if (!archive) {
        fail(path, reason);
        return;
    }
    VisitOpened(archive.get(), path, 1, Visitors{visit, fail, opened});
}

Status ListArchiveEntries(const std::string& path, std::vector<ArchiveEntry>& entries) {
    std::string reason;
    ArchiveHandle archive = OpenArchiveFile(path, reason);
    if (!archive) return Status::Failure(reason);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        ArchiveEntry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        if (zip_stat_index(archive.get(), entry.index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            // VisitArchiveEntry reports it
            entries.push_back(entry);
            continue;
        }
        entry.name = stat.name;
        if (entry.name.empty() || entry.name.back() == '/') continue;
        entry.archive = IsArchiveName(entry.name);
        if (!entry.archive && !IsDemName(entry.name)) continue;
        entry.packedSize = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        entries.push_back(std::move(entry));
    }
    return Status::Success();
}

void VisitArchiveEntry(const std::string& path, const ArchiveEntry& entry, const MemberVisitor& visit,
                       const ArchiveFailure& fail, const ArchiveOpened& opened) {
    std::string reason;
    ArchiveHandle archive = OpenArchiveFile(path, reason);
    if (!archive) {
        fail(path, reason);
        return;
    }
    VisitEntry(archive.get(), entry.index, path, 1, Visitors{visit, fail, opened});
}

}  // namespace quorlin
