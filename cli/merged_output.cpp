/*
 * Joins the lines of many inputs into one file in slot order, whatever order the inputs finish in.
 * A part made while its slot equals `next_` writes straight through; others collect lines in
 * `held_`, which closing writes out or parks in `done_`. One mutex guards the owner's state, and
 * the first write or truncate error stays in `failed_`, so Commit abandons the file.
 */
#include "cli/merged_output.h"

namespace quorlin {

MergePart::MergePart(MergedOutput& owner, std::size_t slot, bool direct)
    : owner_(owner), slot_(slot), direct_(direct) {}

MergePart::~MergePart() {
    // A part dropped unclosed must still give up its turn, or `next_` would stop at its slot. An
    // error ignored here remains in `failed_`.
    if (!closed_) (void)Close();
}

void MergePart::BeginFile() {
    if (direct_) {
        std::lock_guard<std::mutex> lock(owner_.mutex_);
        fileStart_ = owner_.file_.Size();
    } else {
        fileStart_ = held_.size();
    }
}

Status MergePart::Write(std::string_view bytes) {
    if (!direct_) {
        held_.append(bytes);
        return Status::Success();
    }
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return owner_.WriteLocked(bytes);
}

Status MergePart::EndFile(bool converted) {
    if (converted) return Status::Success();
    if (!direct_) {
        held_.resize(static_cast<std::size_t>(fileStart_));
        return Status::Success();
    }
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    if (!owner_.failed_.ok()) return owner_.failed_;
    // Cuts only this part's lines: `next_` stays at its slot until it closes, so no other part has
    // written since `fileStart_`.
    Status s = owner_.file_.Truncate(fileStart_);
    if (!s.ok()) owner_.failed_ = s;
    return s;
}

Status MergePart::Close() {
    if (closed_) return Status::Success();
    closed_ = true;
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return owner_.PartClosed(*this);
}

Status MergedOutput::Create(const std::string& path) { return file_.Create(path); }

std::unique_ptr<MergePart> MergedOutput::Part(std::size_t slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    // only the earliest unfinished input writes through; inputs after it cannot know yet
    // where their lines will begin
    return std::unique_ptr<MergePart>(new MergePart(*this, slot, slot == next_));
}

Status MergedOutput::WriteLocked(std::string_view bytes) {
    if (!failed_.ok()) return failed_;
    Status s = file_.Write(bytes);
    if (!s.ok()) failed_ = s;
    return s;
}

Status MergedOutput::PartClosed(MergePart& part) {
    if (part.slot_ != next_) {
        done_[part.slot_] = std::move(part.held_);
        return failed_;
    }
    // A part made before its turn stays buffered even once its turn comes, so its lines are
    // written here.
    if (!part.direct_) {
        if (Status s = WriteLocked(part.held_); !s.ok()) return s;
    }
    ++next_;
    // If slots 1 and 2 closed before 0, closing 0 writes both and leaves `next_` at 3.
    for (auto it = done_.find(next_); it != done_.end(); it = done_.find(next_)) {
        if (Status s = WriteLocked(it->second); !s.ok()) return s;
        done_.erase(it);
        ++next_;
    }
    return failed_;
}

Status MergedOutput::Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_.ok()) {
        file_.Abandon();
        return failed_;
    }
    return file_.Commit();
}

void MergedOutput::Abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.Abandon();
}

}  // namespace quorlin
