/*
 * Keeps one temporary file from its creation under a random name to its removal. Create opens it,
 * Write appends and counts, Finish closes the stream, and only then does OpenForReading give out a
 * new one. The path outlives Finish, because Remove deletes by it, and the interruption list's
 * token moves along with the path.
 */
#include "archive/scratch_file.h"

#include <cerrno>
#include <random>
#include <utility>

#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/platform_file.h"

namespace quorlin {

ScratchFile::~ScratchFile() { Remove(); }

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      path_(std::move(other.path_)),
      listed_(std::exchange(other.listed_, -1)),
      size_(other.size_) {
    // A moved-from string may keep its text, and the other object's Remove would then delete the
    // file this one now owns.
    other.path_.clear();
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
    if (this != &other) {
        // Deletes the file held so far, whose path is about to be overwritten.
        Remove();
        file_ = std::exchange(other.file_, nullptr);
        path_ = std::move(other.path_);
        other.path_.clear();
        listed_ = std::exchange(other.listed_, -1);
        size_ = other.size_;
    }
    return *this;
}

Status ScratchFile::Create(const std::string& folder, std::string_view stem) {
    Remove();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::uint64_t number = (std::uint64_t{random()} << 16) ^ random();
        // The mask keeps the number non-negative; folder "out/", stem "x" and number 42 give
        // "out/.x.42.tmp".
        std::string candidate = folder + "." + std::string(stem) + "." +
                                FormatInt(static_cast<std::int64_t>(number & 0x7fffffffffffULL)) + ".tmp";
        // listed before it exists, so an interruption while it is made still removes it
        const int token = ListTemporaryFile(candidate);
        int error = 0;
        FileHandle file = CreateExclusive(candidate, error);
        if (file) {
            file_ = file.release();
            path_ = std::move(candidate);
            listed_ = token;
            size_ = 0;
            return Status::Success();
        }
        UnlistTemporaryFile(token);
        // Only a name already taken is worth another try with a new number.
        if (error != EEXIST) {
            return Status::Failure(Format(Tr("cannot create a temporary file in {0}: {1}"),
                                          folder.empty() ? std::string(".") : folder, SystemErrorText(error)));
        }
    }
    return Status::Failure(Format(Tr("cannot create a temporary file in {0}: no free name"), folder));
}

Status ScratchFile::Write(std::string_view bytes) {
    if (file_ == nullptr) return Status::Failure(Tr("cannot write a temporary file: it is not open"));
    if (bytes.empty()) return Status::Success();
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        const int error = errno != 0 ? errno : EIO;
        return Status::Failure(Format(Tr("cannot write a temporary file: {0}"), SystemErrorText(error)));
    }
    // Counts only complete writes; buffered bytes can still fail to reach the disk in Finish.
    size_ += bytes.size();
    return Status::Success();
}

Status ScratchFile::Finish() {
    if (file_ == nullptr) return Status::Success();
    errno = 0;
    const bool flushed = std::fflush(file_) == 0;
    // Saved before fclose can change errno, so a failed flush is the error reported.
    int error = errno;
    const bool closed = std::fclose(file_) == 0;
    if (flushed && !closed) error = errno;
    // The stream is gone even when fclose fails, and must not be closed again.
    file_ = nullptr;
    if (!flushed || !closed)
        return Status::Failure(
            Format(Tr("cannot write a temporary file: {0}"), SystemErrorText(error != 0 ? error : EIO)));
    return Status::Success();
}

std::FILE* ScratchFile::OpenForReading() const {
    // Refused while writing is still open, since buffered bytes could be missing from what is
    // read.
    if (path_.empty() || file_ != nullptr) return nullptr;
    return quorlin::OpenForReading(path_).release();
}

void ScratchFile::Remove() {
    // Closed first, as Windows does not normally delete an open file.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!path_.empty()) {
        RemoveFile(path_);
        path_.clear();
        // Unlisted after the deletion, so an interruption in between still finds the file listed.
        UnlistTemporaryFile(std::exchange(listed_, -1));
    }
    size_ = 0;
}

}  // namespace quorlin
