#include "archive/zip_archive.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <utility>
#include <thread>

#include <zip.h>

#include "archive/libzip_reason.h"
#include "archive/member_inflater.h"
#include "archive/member_name.h"
#include "archive/zip_extents.h"
#include "common/message_text.h"
#include "common/message_catalogue.h"
#include "common/platform_file.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

std::string TooLargeReason() {
    return Format(Tr("a nested archive larger than {0} MiB is not opened"),
                  FormatInt(static_cast<std::int64_t>(kMaxNestedArchiveBytes >> 20)));
}

// Opens a source as a read-only archive; the source is released on failure as well.
zip_t* OpenFromSource(zip_source_t* source, std::string& reason) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        // the source is open, so "no such file" is a record libzip looked for and missed
        reason = zip_error_code_zip(&error) == ZIP_ER_NOENT
                     ? CodeReason(Tr("cannot open the archive: {0}"), ZIP_ER_INCONS)
                     : ErrorReason(Tr("cannot open the archive: {0}"), &error);
    }
    zip_error_fini(&error);
    return archive;
}

// A stream the archive takes over; nullptr with the reason when libzip refuses it.
zip_t* OpenFromStream(std::FILE* file, std::string& reason) {
    zip_error_t error;
    zip_error_init(&error);
    // the source takes the file over and closes it
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (source == nullptr) {
        std::fclose(file);
        reason = ErrorReason(Tr("cannot open the archive: {0}"), &error);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    return OpenFromSource(source, reason);
}

// What the read-ahead thread decompresses at a time.
constexpr std::size_t kReadAheadBlock = 128 * 1024;
// A member no larger is read without a read-ahead thread: it inflates in a millisecond or two,
// less than the thread and its hand-overs of blocks cost, and no more than the thread saves
// (a 5 m tile is half a megabyte, a 10 m tile twelve).
constexpr std::uint64_t kReadAheadFrom = 2 << 20;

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
            // the worker has stopped: at the end, or at a failure; running out of memory there
            // is the reader's too, and is met as it is on every other thread of a conversion
            if (outOfMemory_) throw std::bad_alloc();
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
        outOfMemory_ = false;
        failure_.clear();
        return inner_.Rewind();
    }

private:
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
        } catch (const std::bad_alloc&) {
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
        try {
            WorkOrThrow();
        } catch (const std::bad_alloc&) {
            // no thread may end the process: the conversion reading this member fails alone
            const std::lock_guard<std::mutex> lock(mutex_);
            failure_ = Tr("not enough memory to convert this file");
            outOfMemory_ = true;
            finished_ = true;
            filled_.notify_one();
        }
    }

    void WorkOrThrow() {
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
            bytes.resize(kReadAheadBlock);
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
    bool outOfMemory_ = false;  // the failure is running out of memory
};

// A member with the thread that reads it ahead.
class MemberReader final : public ByteSource {
public:
    explicit MemberReader(std::unique_ptr<ByteSource> member) : member_(std::move(member)), ahead_(*member_) {}
    Status Read(char* buffer, std::size_t size, std::size_t& got) override { return ahead_.Read(buffer, size, got); }
    Status Rewind() override { return ahead_.Rewind(); }

private:
    std::unique_ptr<ByteSource> member_;
    ReadAheadSource ahead_;
};

}  // namespace

struct HeldArchive {
    HeldArchive(std::string held, NestedArchiveMemory& from, std::uint64_t took)
        : bytes(std::move(held)), memory(from), taken(took) {}
    ~HeldArchive() { memory.Give(taken); }
    HeldArchive(const HeldArchive&) = delete;
    HeldArchive& operator=(const HeldArchive&) = delete;

    const std::string bytes;
    NestedArchiveMemory& memory;  // given back when the last reader lets go of the bytes
    const std::uint64_t taken;
};

std::shared_ptr<const HeldArchive> NestedArchiveMemory::FindOrRead(const std::string& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    // the reader of an archive claims nothing else while it reads it, so the wait ends
    read_.wait(lock, [&] { return reading_.count(key) == 0; });
    const auto found = held_.find(key);
    std::shared_ptr<const HeldArchive> held = found != held_.end() ? found->second.lock() : nullptr;
    if (held == nullptr) reading_.insert(key);
    return held;
}

void NestedArchiveMemory::Keep(const std::string& key, const std::shared_ptr<const HeldArchive>& held) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // the archives no reader holds any more go first, so that the list stays as short as the batch's jobs
    for (auto at = held_.begin(); at != held_.end();) at = at->second.expired() ? held_.erase(at) : std::next(at);
    held_[key] = held;
    reading_.erase(key);
    read_.notify_all();
}

void NestedArchiveMemory::Pass(const std::string& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (reading_.erase(key) != 0) read_.notify_all();
}

ZipArchive::~ZipArchive() {
    // the archive reads from the bytes and the file below, so it goes first
    if (archive_ != nullptr) zip_discard(archive_);
    held_.reset();
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenFile(const std::string& path) {
    if (const std::string why = NotAFileToRead(path); !why.empty()) {
        return Status::Failure(Format(Tr("cannot open for reading: {0}"), why));
    }
    errno = 0;
    FileHandle file = OpenForReading(path);
    if (!file) {
        return Status::Failure(
            Format(Tr("cannot open for reading: {0}"), SystemErrorText(errno != 0 ? errno : ENOENT)));
    }
    std::unique_ptr<ZipArchive> opened(new ZipArchive());
    if (Status s = opened->CheckFile(file.get()); !s.ok()) return s;
    std::uint64_t length = 0;
    if (FileLength(file.get(), length)) opened->key_ = path + "|" + std::to_string(length);
    std::rewind(file.get());
    std::string reason;
    opened->archive_ = OpenFromStream(file.release(), reason);
    if (opened->archive_ == nullptr) return Status::Failure(opened->OpenFailure(reason));
    opened->KeepReasonsIfTheyFit();
    return opened;
}

Status ZipArchive::CheckExtents(const std::function<bool(std::uint64_t, char*, std::size_t)>& read,
                                std::uint64_t length) {
    ZipExtents extents = CheckZipExtents(read, length);
    if (!extents.refused.empty()) return Status::Failure(extents.refused);
    memberReasons_ = std::move(extents.memberReasons);
    memberNames_ = std::move(extents.memberNames);
    return Status::Success();
}

Status ZipArchive::CheckFile(std::FILE* file) {
    std::uint64_t length = 0;
    // a file that cannot seek is left to libzip, which says why
    if (!FileLength(file, length)) return Status::Success();
    const Status s = CheckExtents(
        [file](std::uint64_t offset, char* buffer, std::size_t size) { return ReadAt(file, offset, buffer, size); },
        length);
    std::rewind(file);
    return s;
}

std::string ZipArchive::OpenFailure(const std::string& libzipReason) const {
    for (std::size_t i = 0; i < memberReasons_.size(); ++i) {
        // the member's own fault says more than libzip's words for the archive
        if (!memberReasons_[i].empty()) {
            return Format(Tr("cannot open the archive: its member {0} is damaged: {1}"), MessageText(memberNames_[i]),
                          memberReasons_[i]);
        }
    }
    return libzipReason;
}

void ZipArchive::KeepReasonsIfTheyFit() {
    // records that libzip counts otherwise are not the ones read here
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    const bool noneRefused = std::all_of(memberReasons_.begin(), memberReasons_.end(),
                                         [](const std::string& reason) { return reason.empty(); });
    if (noneRefused || count < 0 || memberReasons_.size() != static_cast<std::uint64_t>(count)) {
        std::vector<std::string>().swap(memberReasons_);
    }
    // the names only explain a refusal of the whole archive, which is past
    std::vector<std::string>().swap(memberNames_);
}

std::string ZipArchive::MemberRefused(std::uint64_t index) const {
    return index < memberReasons_.size() ? memberReasons_[static_cast<std::size_t>(index)] : std::string();
}

std::vector<ZipEntry> ZipArchive::Entries() const {
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    entries.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        ZipEntry entry;
        entry.index = static_cast<std::uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // the raw bytes, since libzip reads a name without the UTF-8 flag as CP437; it refuses
        // an archive with a flagged name that is not UTF-8, so MemberNameText sees none
        if (zip_stat_index(archive_, entry.index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0) {
            entry.reason = ErrorReason(Tr("cannot read the member's entry: {0}"), zip_get_error(archive_));
        } else {
            entry.reason = MemberRefused(entry.index);
            entry.name = MemberNameText(stat.name);
            if (entry.reason.empty()) entry.reason = MemberNameProblem(entry.name);
            entry.sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
            entry.size = entry.sizeKnown ? stat.size : 0;
            entry.packedSize = (stat.valid & ZIP_STAT_COMP_SIZE) != 0 ? stat.comp_size : 0;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool NestedArchiveMemory::Take(std::uint64_t bytes) {
    std::uint64_t left = left_.load();
    do {
        if (bytes > left) return false;
    } while (!left_.compare_exchange_weak(left, left - bytes));
    return true;
}

Result<std::unique_ptr<ZipArchive>> ZipArchive::OpenNested(std::uint64_t index, NestedArchiveMemory& memory,
                                                           const std::string& scratchFolder) const {
    if (std::string why = MemberRefused(index); !why.empty()) return Status::Failure(why);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_, index, 0, &stat) != 0) {
        return Status::Failure(ErrorReason(Tr("cannot read the member's entry: {0}"), zip_get_error(archive_)));
    }
    const bool sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
    if (sizeKnown && stat.size > kMaxNestedArchiveBytes) return Status::Failure(TooLargeReason());
    std::unique_ptr<ZipArchive> nested(new ZipArchive());
    constexpr zip_uint64_t kIdentity = ZIP_STAT_CRC | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE;
    if (!key_.empty() && (stat.valid & kIdentity) == kIdentity) {
        nested->key_ = key_ + "!" + std::to_string(index) + "|" + std::to_string(stat.crc) + "|" +
                       std::to_string(stat.size) + "|" + std::to_string(stat.comp_size);
        // read out of this archive and checked by another reader, which still holds it
        if (std::shared_ptr<const HeldArchive> held = memory.FindOrRead(nested->key_); held != nullptr) {
            if (Status s = nested->OpenHeld(std::move(held)); !s.ok()) return s;
            return nested;
        }
    }
    // the readers waiting for this archive go on when it is held, or read it themselves when
    // this reader fails or it waits in a file
    struct Reading {
        NestedArchiveMemory& memory;
        const std::string& key;
        bool claimed = !key.empty();
        void Pass() {
            if (std::exchange(claimed, false)) memory.Pass(key);
        }
        ~Reading() { Pass(); }
    } reading{memory, nested->key_};
    Result<std::unique_ptr<ByteSource>> opened = OpenMemberBytes(archive_, index, BuiltInflaters().front());
    if (!opened.ok()) return opened.status();
    ByteSource& member = *opened.value();
    std::string bytes;
    // the memory is taken before it is reserved: the whole archive when its size is known,
    // else block by block, until it no longer fits
    constexpr std::size_t kBlock = 64 * 1024;
    std::uint64_t taken = 0;
    bool inMemory = true;
    auto spill = [&]() -> Status {
        inMemory = false;
        reading.Pass();
        if (Status s = nested->scratch_.Create(scratchFolder, "quorlin-nested-archive"); !s.ok()) return s;
        Status s = nested->scratch_.Write(bytes);
        bytes = std::string();
        memory.Give(std::exchange(taken, 0));
        return s;
    };
    if (sizeKnown) {
        // one byte more, so that the end is seen without growing the string
        const std::uint64_t wanted = stat.size + 1;
        inMemory = memory.Take(wanted);
        if (inMemory) {
            taken = wanted;
            try {
                bytes.reserve(static_cast<std::size_t>(wanted));
            } catch (const std::bad_alloc&) {
                inMemory = false;
            }
        }
        if (!inMemory) {
            if (Status s = spill(); !s.ok()) return s;
        }
    }
    char block[kBlock];
    std::uint64_t total = 0;
    for (;;) {
        std::size_t got = 0;
        if (Status s = member.Read(block, sizeof block, got); !s.ok()) {
            memory.Give(taken);
            return s;
        }
        if (got == 0) break;
        total += got;
        if (total > kMaxNestedArchiveBytes) {
            memory.Give(taken);
            return Status::Failure(TooLargeReason());
        }
        if (inMemory && bytes.size() + got > bytes.capacity()) {
            // an archive larger than its directory says, or one that says nothing of its size
            const std::uint64_t more = std::max<std::uint64_t>(bytes.capacity(), kBlock);
            bool grown = memory.Take(more);
            if (grown) {
                taken += more;
                try {
                    bytes.reserve(static_cast<std::size_t>(bytes.capacity() + more));
                } catch (const std::bad_alloc&) {
                    grown = false;
                }
            }
            if (!grown) {
                if (Status s = spill(); !s.ok()) return s;
            }
        }
        if (inMemory) {
            bytes.append(block, got);
            continue;
        }
        if (Status s = nested->scratch_.Write(std::string_view(block, got)); !s.ok()) return s;
    }

    if (inMemory) {
        // given back when the last reader of the bytes closes
        auto held = std::make_shared<const HeldArchive>(std::move(bytes), memory, taken);
        if (Status s = nested->OpenHeld(held); !s.ok()) return s;
        if (std::exchange(reading.claimed, false)) memory.Keep(nested->key_, held);
        return nested;
    }
    if (Status s = nested->scratch_.Finish(); !s.ok()) return s;
    FileHandle file(nested->scratch_.OpenForReading());
    if (!file) {
        return Status::Failure(
            Format(Tr("cannot read a temporary file: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
    }
    if (Status s = nested->CheckFile(file.get()); !s.ok()) return s;
    std::string reason;
    nested->archive_ = OpenFromStream(file.release(), reason);
    if (nested->archive_ == nullptr) return Status::Failure(nested->OpenFailure(reason));
    nested->KeepReasonsIfTheyFit();
    return nested;
}

Status ZipArchive::OpenHeld(std::shared_ptr<const HeldArchive> held) {
    held_ = std::move(held);
    const std::string& bytes = held_->bytes;
    zip_error_t error;
    zip_error_init(&error);
    // the bytes must outlive the archive opened on them, and libzip must not free them
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        std::string reason = ErrorReason(Tr("cannot open the archive: {0}"), &error);
        zip_error_fini(&error);
        return Status::Failure(reason);
    }
    zip_error_fini(&error);
    Status checked = CheckExtents(
        [&bytes](std::uint64_t offset, char* buffer, std::size_t size) {
            if (offset > bytes.size() || size > bytes.size() - offset) return false;
            std::memcpy(buffer, bytes.data() + offset, size);
            return true;
        },
        bytes.size());
    if (!checked.ok()) {
        zip_source_free(source);
        return checked;
    }
    std::string reason;
    archive_ = OpenFromSource(source, reason);
    if (archive_ == nullptr) return Status::Failure(OpenFailure(reason));
    KeepReasonsIfTheyFit();
    return Status::Success();
}

Result<std::unique_ptr<ByteSource>> ZipArchive::OpenMember(std::uint64_t index) const {
    if (std::string why = MemberRefused(index); !why.empty()) return Status::Failure(why);
    Result<std::unique_ptr<ByteSource>> member = OpenMemberBytes(archive_, index, BuiltInflaters().front());
    if (!member.ok()) return member;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // the listed size may be wrong; a member larger than it says is read in the caller's thread
    if (zip_stat_index(archive_, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 &&
        stat.size <= kReadAheadFrom) {
        return member;
    }
    return std::unique_ptr<ByteSource>(std::make_unique<MemberReader>(std::move(member.value())));
}

}  // namespace quorlin
