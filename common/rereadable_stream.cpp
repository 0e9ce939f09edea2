/*
 * Lets a one-pass source be read again by copying its bytes as they are handed out. Read serves
 * the copy while position_ is behind taken_ and turns to the source once they meet. The copy is
 * memory_ followed by the spill file, so stream offset p beyond memory lies at p - memory_.size()
 * in the file. Losing the copy does not disturb the pass under way; it makes the next Rewind fail.
 */
#include "common/rereadable_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/message_catalogue.h"
#include "common/platform_file.h"
#include "common/status.h"

namespace quorlin {

RereadableStream::RereadableStream(ByteSource& once, std::size_t memoryBytes)
    : once_(once), memoryBytes_(memoryBytes) {}

RereadableStream::~RereadableStream() = default;

Status RereadableStream::Read(char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (size == 0) return Status::Success();
    // Such a read stops where the copy's current part ends, so it may return less than asked
    // before the stream does.
    if (position_ < taken_) return ReadCopy(buffer, size, got);
    if (!failure_.ok()) return failure_;
    if (ended_) return Status::Success();
    Status s = once_.Read(buffer, size, got);
    if (!s.ok()) {
        got = 0;
        failure_ = s;
        return s;
    }
    if (got == 0) {
        ended_ = true;
        return Status::Success();
    }
    // Must come before taken_ grows, since Keep works out the end of the copy from its old value.
    Keep(buffer, got);
    taken_ += got;
    position_ += got;
    return Status::Success();
}

Status RereadableStream::Rewind() {
    if (!copyLost_.empty()) return Status::Failure(copyLost_);
    position_ = 0;
    return Status::Success();
}

Status RereadableStream::ReadCopy(char* buffer, std::size_t size, std::size_t& got) {
    if (position_ < memory_.size()) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(size, memory_.size() - position_));
        std::memcpy(buffer, memory_.data() + position_, got);
        position_ += got;
        return Status::Success();
    }
    const std::uint64_t offset = position_ - memory_.size();
    // Bounded by what was kept, so a short read below means a failure and not the end of the
    // input.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, taken_ - position_));
    // stdio wants a seek between a write and a read of the same file
    if ((spillWriting_ || spillPosition_ != offset) && !SeekTo(spill_.get(), offset)) {
        return Status::Failure(Format(Tr("cannot read the temporary copy of the input: {0}"), SystemErrorText(errno)));
    }
    spillWriting_ = false;
    errno = 0;
    got = std::fread(buffer, 1, want, spill_.get());
    spillPosition_ = offset + got;
    if (got != want) {
        got = 0;
        return Status::Failure(
            Format(Tr("cannot read the temporary copy of the input: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
    }
    position_ += got;
    return Status::Success();
}

void RereadableStream::Keep(const char* bytes, std::size_t size) {
    // After a gap nothing more is worth keeping. Rewind now refuses, so position_ stays level with
    // taken_ and ReadCopy is not reached again.
    if (!copyLost_.empty()) return;
    // Once the file exists, memory stays as it is even if a small block would fit, or the order
    // would break. With a limit of 10 and 8 bytes held, a block of 5 goes to the file whole.
    if (!spill_ && memory_.size() + size <= memoryBytes_) {
        memory_.append(bytes, size);
        return;
    }
    if (!spill_) {
        std::string reason;
        spill_ = CreateUnnamedTemporaryFile(reason);
        if (!spill_) {
            copyLost_ = Format(Tr("the input cannot be read a second time: {0}"), reason);
            return;
        }
        spillPosition_ = 0;
        spillWriting_ = true;
    }
    // the copy ends where the stream's bytes taken so far end
    const std::uint64_t end = taken_ - memory_.size();
    // An earlier pass may have left the file at another place; writing there would overwrite kept
    // bytes.
    if ((!spillWriting_ || spillPosition_ != end) && !SeekTo(spill_.get(), end)) {
        copyLost_ = Format(Tr("the input cannot be read a second time: {0}"), SystemErrorText(errno));
        return;
    }
    spillWriting_ = true;
    // Cleared so that a stale value is not reported when the write fails without setting it.
    errno = 0;
    if (std::fwrite(bytes, 1, size, spill_.get()) != size) {
        copyLost_ = Format(Tr("the input cannot be read a second time: no room for its temporary copy ({0})"),
                           SystemErrorText(errno != 0 ? errno : ENOSPC));
        return;
    }
    spillPosition_ = end + size;
}

}  // namespace quorlin
