#include "archive/member_inflater.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include <zip.h>
#ifdef QUORLIN_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include "archive/libzip_reason.h"
#include "common/message_catalogue.h"

namespace quorlin {
namespace {

// zlib's Z_DATA_ERROR: libzip names it in its message for a stream that is not deflate
constexpr int kZlibDataError = -3;

// One member decompressed by libzip; a rewind opens it anew.
class LibzipMemberSource final : public ByteSource {
public:
    LibzipMemberSource(zip_t* archive, zip_uint64_t index) : archive_(archive), index_(index) {}
    ~LibzipMemberSource() override { CloseMember(); }
    LibzipMemberSource(const LibzipMemberSource&) = delete;
    LibzipMemberSource& operator=(const LibzipMemberSource&) = delete;

    Status Open() {
        CloseMember();
        file_ = zip_fopen_index(archive_, index_, 0);
        if (file_ == nullptr)
            return Status::Failure(ErrorReason(Tr("cannot open the member: {0}"), zip_get_error(archive_)));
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
            return Status::Failure(ErrorReason(Tr("the member is damaged: {0}"), zip_file_get_error(file_)));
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

#ifdef QUORLIN_HAVE_ISAL
// One deflated member inflated by ISA-L from the compressed bytes libzip reads out of the
// archive, with the CRC-32 of what comes out checked against the directory's as libzip checks
// it: at the end of the stream, or where the compressed bytes end before it (a cut stream
// fails there for its checksum, as with libzip). Memory: the inflater's state with its window
// and one block of compressed bytes.
class IsalMemberSource final : public ByteSource {
public:
    IsalMemberSource(zip_t* archive, zip_uint64_t index, std::uint32_t crc)
        : archive_(archive), index_(index), crc_(crc) {}
    ~IsalMemberSource() override { CloseMember(); }
    IsalMemberSource(const IsalMemberSource&) = delete;
    IsalMemberSource& operator=(const IsalMemberSource&) = delete;

    Status Open() {
        CloseMember();
        file_ = zip_fopen_index(archive_, index_, ZIP_FL_COMPRESSED);
        if (file_ == nullptr)
            return Status::Failure(ErrorReason(Tr("cannot open the member: {0}"), zip_get_error(archive_)));
        if (state_ == nullptr) state_ = std::make_unique<inflate_state>();
        if (packed_.empty()) packed_.resize(kPackedBlock);
        isal_inflate_init(state_.get());
        // a raw deflate stream, with the gzip (that is, ZIP) CRC-32 of the output kept in crc
        state_->crc_flag = ISAL_GZIP_NO_HDR;
        packedEnded_ = false;
        ended_ = false;
        failure_.clear();
        return Status::Success();
    }

    Status Read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (file_ == nullptr) {
            if (Status s = Open(); !s.ok()) return s;
        }
        if (!failure_.empty()) return Status::Failure(failure_);
        if (ended_) return Finish();
        if (size == 0) return Status::Success();
        const auto room =
            static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
        state_->next_out = reinterpret_cast<std::uint8_t*>(buffer);
        state_->avail_out = room;
        // until some bytes come out: the first call after new input may only read a block header
        while (state_->avail_out == room) {
            if (state_->avail_in == 0 && !packedEnded_) {
                const zip_int64_t n = zip_fread(file_, packed_.data(), packed_.size());
                if (n < 0) return Fail(ErrorReason(Tr("the member is damaged: {0}"), zip_file_get_error(file_)));
                packedEnded_ = n == 0;
                state_->next_in = packed_.data();
                state_->avail_in = static_cast<std::uint32_t>(n);
            }
            const std::uint32_t before = state_->avail_in;
            // a stream that is not deflate; also one on which the inflater stops going forward
            if (isal_inflate(state_.get()) < 0 ||
                (before > 0 && state_->avail_in == before && state_->avail_out == room &&
                 state_->block_state != ISAL_BLOCK_FINISH)) {
                return Fail(CodeReason(Tr("the member is damaged: {0}"), ZIP_ER_ZLIB, kZlibDataError));
            }
            if (state_->block_state == ISAL_BLOCK_FINISH) {
                // bytes after the end of the stream are left unread, as libzip leaves them
                ended_ = true;
                break;
            }
            // the compressed bytes are used up and nothing more comes out: the stream was cut
            if (packedEnded_ && before == 0 && state_->avail_out == room) {
                ended_ = true;
                break;
            }
        }
        got = room - state_->avail_out;
        if (got == 0 && ended_) return Finish();
        return Status::Success();
    }

    Status Rewind() override {
        // compressed data cannot seek; the next read inflates from the start again
        CloseMember();
        return Status::Success();
    }

private:
    static constexpr std::size_t kPackedBlock = 64 * 1024;

    // the end: the checksum decides whether it is the member's
    Status Finish() {
        if (state_->crc != crc_) return Fail(CodeReason(Tr("the member is damaged: {0}"), ZIP_ER_CRC));
        return Status::Success();
    }

    Status Fail(std::string reason) {
        failure_ = std::move(reason);
        return Status::Failure(failure_);
    }

    void CloseMember() {
        if (file_ != nullptr) {
            zip_fclose(file_);
            file_ = nullptr;
        }
    }

    zip_t* archive_;
    zip_uint64_t index_;
    std::uint32_t crc_;  // as the directory lists it
    zip_file_t* file_ = nullptr;
    std::unique_ptr<inflate_state> state_;
    std::vector<std::uint8_t> packed_;
    bool packedEnded_ = false;  // the member's compressed bytes are all read
    bool ended_ = false;        // nothing more comes out
    std::string failure_;       // a damaged member stays damaged until it is rewound
};

// The member's directory entry when ISA-L can read it: deflated, not encrypted, with a CRC-32
// and compressed bytes (libzip reads a member of none as empty, without a look at its CRC-32).
bool IsalReads(zip_t* archive, zip_uint64_t index, std::uint32_t& crc) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) return false;
    constexpr zip_uint64_t wanted =
        ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
    if ((stat.valid & wanted) != wanted) return false;
    if (stat.comp_method != ZIP_CM_DEFLATE || stat.encryption_method != ZIP_EM_NONE || stat.comp_size == 0) {
        return false;
    }
    crc = stat.crc;
    return true;
}
#endif

template <typename Source>
Result<std::unique_ptr<ByteSource>> Opened(std::unique_ptr<Source> source) {
    if (Status s = source->Open(); !s.ok()) return s;
    return std::unique_ptr<ByteSource>(std::move(source));
}

}  // namespace

std::vector<Inflater> BuiltInflaters() {
#ifdef QUORLIN_HAVE_ISAL
    return {Inflater::kIsal, Inflater::kLibzip};
#else
    return {Inflater::kLibzip};
#endif
}

const char* InflaterName(Inflater inflater) { return inflater == Inflater::kIsal ? "isa-l" : "libzip"; }

Result<std::unique_ptr<ByteSource>> OpenMemberBytes(zip* archive, std::uint64_t index, Inflater inflater) {
#ifdef QUORLIN_HAVE_ISAL
    std::uint32_t crc = 0;
    if (inflater == Inflater::kIsal && IsalReads(archive, index, crc)) {
        return Opened(std::make_unique<IsalMemberSource>(archive, index, crc));
    }
#else
    (void)inflater;
#endif
    return Opened(std::make_unique<LibzipMemberSource>(archive, index));
}

}  // namespace quorlin
