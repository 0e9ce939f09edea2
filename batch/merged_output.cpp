/*
 * Joins the lines of items converted side by side into one output, in slot order. The part whose
 * slot is next writes straight through; the others hold their lines in memory within a shared
 * budget, then in a temporary file each. Closing a part passes the turn on and appends the closed
 * parts waiting right behind it, so every slot has to be closed for later ones to be written. One
 * mutex guards the output, the turn, the memory count and the first failure, which stays set and
 * makes the final commit fail.
 */
#include "batch/merged_output.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/message_catalogue.h"
#include "common/platform_console.h"
#include "common/platform_file.h"
#include "convert/output_naming.h"

namespace quorlin {
namespace {

// What the waiting lines of all items may hold in memory together; beyond it they go to
// temporary files, so memory does not grow with the number or size of the items that finish
// early.
constexpr std::uint64_t kHeldMemoryBytes = std::uint64_t{4} << 20;
// Waiting lines are held in blocks of one size, so that the memory one part gives back serves
// the next one as it is; strings grown by doubling would leave the heap ever larger.
constexpr std::size_t kHeldBlockBytes = 256 * 1024;

}  // namespace

MergePart::MergePart(MergedOutput& owner, std::size_t slot, bool direct)
    : owner_(owner), slot_(slot), direct_(direct) {}

// A part dropped early, as when an exception unwinds the conversion, still has to pass the turn
// on, or the slots after it would wait in done_ and not be written.
MergePart::~MergePart() {
    if (!closed_) (void)Close();
}

Status MergePart::Open(const ConversionPlan&) {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    // The place to cut back to if this item is abandoned; a waiting part learns its own in
    // BecomeDirectLocked.
    if (direct_) fileStart_ = owner_.SizeLocked();
    if (!owner_.failed_.ok()) lost_ = true;
    return owner_.failed_;
}

// Takes the mutex itself, so it must be called without it; WriteHere has released it by the time
// it returns.
Status MergePart::Lose(Status s) {
    if (s.ok()) return s;
    lost_ = true;
    // lines that cannot wait for their turn leave the merged file incomplete, whatever the
    // job count: the file fails as a whole, and with the first reason
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    if (owner_.failed_.ok()) owner_.failed_ = s;
    return s;
}

Status MergePart::Write(std::string_view bytes) { return Lose(WriteHere(bytes)); }

Status MergePart::BecomeDirectLocked() {
    // Taken before the held lines are appended, so that a later Abandon cuts those away too.
    fileStart_ = owner_.SizeLocked();
    direct_ = true;
    owner_.heldBytes_ -= std::exchange(charged_, 0);
    return owner_.AppendLocked(held_, spill_);
}

Status MergePart::WriteHere(std::string_view bytes) {
    if (bytes.empty()) return Status::Success();
    // the memory is counted as it is reserved
    const bool fits = !held_.empty() && held_.back().size() + bytes.size() <= held_.back().capacity();
    // The first 100 bytes reserve a whole block of 262144; a write of 300000 bytes gets a block of
    // exactly its own size. A write that fits the last block costs nothing, so it stays in memory
    // even when the budget is used up.
    const std::size_t growth = fits ? 0 : std::max(kHeldBlockBytes, bytes.size());
    bool toMemory = false;
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        // The turn may have come since the last write, when another thread closed the slot before
        // this one.
        if (!direct_ && slot_ == owner_.next_) {
            // the items before have finished: the lines held so far go first, then straight on
            if (Status s = BecomeDirectLocked(); !s.ok()) return s;
        }
        if (direct_) return owner_.WriteLocked(bytes);
        // Once the temporary file exists all later lines go there, since AppendLocked writes the
        // file before the blocks and could not keep a mixture in order. The budget of 4 MiB holds
        // 16 blocks of 256 KiB over all parts; the 17th sends its part to a file.
        if (!spill_.created() && owner_.heldBytes_ + growth <= kHeldMemoryBytes) {
            owner_.heldBytes_ += growth;
            charged_ += growth;
            toMemory = true;
        }
    }
    // The copying needs no lock: the blocks are this part's own and their memory is already
    // counted.
    if (toMemory) {
        if (!fits) {
            held_.emplace_back();
            held_.back().reserve(growth);
        }
        held_.back().append(bytes);
        return Status::Success();
    }
    if (!spill_.created()) {
        if (Status s = spill_.Create(owner_.folder_, "quorlin-merge-part"); !s.ok()) return s;
        for (const std::string& block : held_) {
            if (Status s = spill_.Write(block); !s.ok()) return s;
        }
        // The blocks are freed before their charge is given back, so the shared count does not
        // fall below what is really held.
        held_.clear();
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.heldBytes_ -= std::exchange(charged_, 0);
    }
    return spill_.Write(bytes);
}

// Makes nothing final: it only learns whether the merged output has failed by now. Waiting lines
// are handed over in Close.
Status MergePart::Commit() {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    if (!owner_.failed_.ok()) lost_ = true;
    return owner_.failed_;
}

// Takes the mutex itself, so callers must not hold it.
void MergePart::DropHeld() {
    held_.clear();
    {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        owner_.heldBytes_ -= std::exchange(charged_, 0);
    }
    spill_.Remove();
}

// A waiting part just forgets its lines. A direct one cuts the output back to where it began,
// which removes only its own lines because no other slot writes during its turn: begun at 1000 and
// grown to 1300, the output returns to 1000. If the cut fails, stray lines remain, so the whole
// output fails.
void MergePart::Abandon() {
    if (!direct_) {
        DropHeld();
        return;
    }
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    if (!owner_.failed_.ok()) return;
    if (Status s = owner_.TruncateLocked(fileStart_); !s.ok()) owner_.failed_ = s;
}

Status MergePart::Close() {
    if (closed_) return Status::Success();
    closed_ = true;
    // The temporary file is finished before the mutex is taken, so others need not wait for it. On
    // failure PartClosed is still called, as the turn has to move on.
    if (Status s = spill_.Finish(); !s.ok()) {
        DropHeld();
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        if (owner_.failed_.ok()) owner_.failed_ = s;
        return owner_.PartClosed(*this);
    }
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return owner_.PartClosed(*this);
}

Status MergedOutput::Create(const std::string& path) {
    folder_ = FolderOf(path);
    if (path != "-") return file_.Create(path);
    std::string reason;
    // Lines already sent to standard output could not be taken back when an item is abandoned, so
    // they collect in a temporary file until Commit.
    forStandardOutput_ = CreateUnnamedTemporaryFile(reason);
    copySize_ = 0;
    if (!forStandardOutput_) return Status::Failure(reason);
    return Status::Success();
}

std::unique_ptr<MergePart> MergedOutput::Part(std::size_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    // only the earliest unfinished item writes through; items after it cannot know yet where
    // their lines will begin
    return std::unique_ptr<MergePart>(new MergePart(*this, slot, slot == next_));
}

Status MergedOutput::WriteLocked(std::string_view bytes) {
    // After a failure nothing more is written, so no lines land behind a gap.
    if (!failed_.ok()) return failed_;
    Status s = Status::Success();
    if (!forStandardOutput_) {
        s = file_.Write(bytes);
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), forStandardOutput_.get()) == bytes.size()) {
        copySize_ += bytes.size();
    } else {
        s = Status::Failure(
            Format(Tr("cannot write a temporary file: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
    }
    if (!s.ok()) failed_ = s;
    return s;
}

std::uint64_t MergedOutput::SizeLocked() const { return forStandardOutput_ ? copySize_ : file_.Size(); }

Status MergedOutput::TruncateLocked(std::uint64_t size) {
    if (!forStandardOutput_) return file_.Truncate(size);
    if (size >= copySize_) return Status::Success();
    // Buffered bytes have to reach the file before the cut, or they would be written after it.
    if (std::fflush(forStandardOutput_.get()) != 0 || !TruncateAt(forStandardOutput_.get(), size)) {
        return Status::Failure(
            Format(Tr("cannot write a temporary file: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
    }
    copySize_ = size;
    return Status::Success();
}

Status MergedOutput::CopyToStandardOutputLocked() {
    std::FILE* copy = forStandardOutput_.get();
    if (std::fflush(copy) != 0 || !SeekTo(copy, 0)) {
        return Status::Failure(
            Format(Tr("cannot read a temporary file: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
    }
    // Keeps platforms with a text mode from translating the line ends.
    SetBinaryMode(stdout);
    char block[64 * 1024];
    // Counting down the known size turns a short read into a failure rather than a shorter output.
    // For 150000 bytes the blocks are 65536, 65536 and 18928.
    std::uint64_t left = copySize_;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof block));
        if (std::fread(block, 1, want, copy) != want) return Status::Failure(Tr("cannot read a temporary file"));
        if (std::fwrite(block, 1, want, stdout) != want) return Status::Failure(Tr("cannot write to standard output"));
        left -= want;
    }
    if (std::fflush(stdout) != 0) return Status::Failure(Tr("cannot write to standard output"));
    return Status::Success();
}

Status MergedOutput::AppendLocked(std::vector<std::string>& held, ScratchFile& spill) {
    // a part whose turn comes while it runs is still writing its file
    if (Status s = spill.Finish(); !s.ok() && failed_.ok()) failed_ = s;
    if (spill.created() && failed_.ok()) {
        std::FILE* file = spill.OpenForReading();
        if (file == nullptr) {
            failed_ = Status::Failure(
                Format(Tr("cannot read a temporary file: {0}"), SystemErrorText(errno != 0 ? errno : EIO)));
        } else {
            char block[64 * 1024];
            std::size_t n;
            while (failed_.ok() && (n = std::fread(block, 1, sizeof block, file)) > 0) {
                (void)WriteLocked(std::string_view(block, n));
            }
            // fread returns 0 both at the end and on an error; only ferror tells them apart.
            if (failed_.ok() && std::ferror(file) != 0) failed_ = Status::Failure(Tr("cannot read a temporary file"));
            std::fclose(file);
        }
    }
    spill.Remove();
    for (const std::string& block : held) (void)WriteLocked(block);
    held.clear();
    return failed_;
}

// Needs the mutex held. If slots 2 and 1 close while next_ is 0, both wait in done_; when slot 0
// closes, 1 and then 2 are appended and next_ ends at 3. A part without lines is entered too, or
// the turn would stop at its slot.
Status MergedOutput::PartClosed(MergePart& part) {
    if (part.slot_ != next_) {
        // its memory stays counted until it is written
        done_[part.slot_] = Waiting{std::move(part.held_), std::move(part.spill_), std::exchange(part.charged_, 0)};
        part.held_.clear();
        return failed_;
    }
    // A part that wrote nothing since its turn came still holds its lines here.
    if (!part.direct_) {
        heldBytes_ -= std::exchange(part.charged_, 0);
        (void)AppendLocked(part.held_, part.spill_);
    }
    ++next_;
    for (auto it = done_.find(next_); it != done_.end(); it = done_.find(next_)) {
        heldBytes_ -= it->second.charged;
        (void)AppendLocked(it->second.held, it->second.spill);
        done_.erase(it);
        ++next_;
    }
    return failed_;
}

// Call it once all parts are closed, because lines still waiting in done_ are not written here.
Status MergedOutput::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_.ok()) {
        file_.Abandon();
        forStandardOutput_.Close();
        return failed_;
    }
    if (!forStandardOutput_) return file_.Commit();
    Status copied = CopyToStandardOutputLocked();
    forStandardOutput_.Close();
    return copied;
}

// With standard output nothing has been sent at this point, since the copy is made only in Commit.
void MergedOutput::Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_.clear();
    file_.Abandon();
    forStandardOutput_.Close();
}

}  // namespace quorlin
