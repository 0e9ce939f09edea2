#pragma once
// One CSV for a whole batch (--merge): the cells of every converted DEM file, in input order,
// in the same line format as the single CSVs. The file appears whole or not at all. A file
// that fails leaves none of its lines in it, also when it failed halfway through its walk.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "archive/scratch_file.h"
#include "common/status.h"
#include "convert/conversion.h"
#include "convert/output_file.h"

namespace quorlin {

class MergedOutput;

// The share of one item of the batch. While its item is the earliest one not yet finished its
// lines go straight to the file; before that they wait, in memory while the waiting lines of
// all items fit a few megabytes, else in a temporary file beside the merged CSV.
class MergePart final : public CsvDestination {
public:
    ~MergePart() override;
    MergePart(const MergePart&) = delete;
    MergePart& operator=(const MergePart&) = delete;

    Status Open(const ConversionPlan& plan) override;
    Status Write(std::string_view bytes) override;
    Status Commit() override;
    // The item failed: its lines are taken out again.
    void Abandon() override;
    // The item is over, converted or not: its lines take their place in the merged file.
    Status Close();
    // True once a write of this part failed for want of room or rights, not for its DEM file:
    // the merged CSV then fails as a whole.
    bool Lost() const { return lost_; }

private:
    friend class MergedOutput;
    MergePart(MergedOutput& owner, std::size_t slot, bool direct);
    // Makes the part write straight to the file once its turn has come; owner's lock held.
    Status BecomeDirectLocked();
    void DropHeld();
    Status WriteHere(std::string_view bytes);
    // Records a failure of this part's writing as the merged file's own.
    Status Lose(Status s);

    MergedOutput& owner_;
    std::size_t slot_;
    bool direct_;
    bool closed_ = false;
    bool lost_ = false;
    std::vector<std::string> held_;  // waiting lines in memory
    std::uint64_t charged_ = 0;      // what held_ reserved, counted in the owner's budget
    ScratchFile spill_;              // waiting lines beyond the budget
    std::uint64_t fileStart_ = 0;    // direct: where the item's lines begin in the file
};

class MergedOutput {
public:
    // "-" is standard output: the merged CSV gathers in a temporary file without a name and
    // goes out whole at the commit, since lines once written there cannot be taken back.
    Status Create(const std::string& path);
    // The part of item number `slot` (0, 1, 2, ... in input order, each exactly once).
    std::unique_ptr<MergePart> Part(std::size_t slot);
    // After every part is closed: replaces the destination with the merged file.
    Status Commit();
    void Abandon();

private:
    friend class MergePart;
    // lines of a finished later item, waiting for its turn
    struct Waiting {
        std::vector<std::string> held;
        ScratchFile spill;
        std::uint64_t charged = 0;
    };
    Status WriteLocked(std::string_view bytes);
    std::uint64_t SizeLocked() const;
    Status TruncateLocked(std::uint64_t size);
    Status CopyToStandardOutputLocked();
    // The waiting lines, the file's first; then they are released.
    Status AppendLocked(std::vector<std::string>& held, ScratchFile& spill);
    Status PartClosed(MergePart& part);

    std::mutex mutex_;
    AtomicOutputFile file_;
    FileHandle forStandardOutput_;  // "-": the merged CSV until the commit
    std::uint64_t copySize_ = 0;
    std::string folder_;    // of the merged CSV, for the temporary files
    std::size_t next_ = 0;  // the earliest item not yet in the file
    std::map<std::size_t, Waiting> done_;
    std::uint64_t heldBytes_ = 0;  // waiting lines in memory, all parts together
    Status failed_ = Status::Success();
};

}  // namespace quorlin
