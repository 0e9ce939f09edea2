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

#include "common/status.h"
#include "convert/converter.h"
#include "convert/output_file.h"

namespace quorlin {

class MergedOutput;

// The share of one input (a DEM file, or every member of an archive, one after another).
// While its input is the earliest one not yet finished its lines go straight to the file;
// otherwise they wait in memory until the inputs before it are done.
class MergePart final : public CsvSink {
public:
    ~MergePart() override;
    MergePart(const MergePart&) = delete;
    MergePart& operator=(const MergePart&) = delete;

    // Starts the lines of one DEM file.
    void BeginFile();
    Status Write(std::string_view bytes) override;
    // Ends the lines of that file; a failed file's lines are taken out again.
    Status EndFile(bool converted);
    // The input is finished: its lines take their place in the merged file.
    Status Close();

private:
    friend class MergedOutput;
    MergePart(MergedOutput& owner, std::size_t slot, bool direct);

    MergedOutput& owner_;
    std::size_t slot_;
    bool direct_;
    bool closed_ = false;
    std::string held_;            // lines waiting for the inputs before this one
    std::uint64_t fileStart_ = 0; // where the current file's lines begin
};

class MergedOutput {
public:
    Status Create(const std::string& path);
    // The part of input number `slot` (0, 1, 2, ... in input order, each exactly once).
    std::unique_ptr<MergePart> Part(std::size_t slot);
    // After every part is closed: replaces the destination with the merged file.
    Status Commit();
    void Abandon();

private:
    friend class MergePart;
    Status WriteLocked(std::string_view bytes);
    Status PartClosed(MergePart& part);

    std::mutex mutex_;
    AtomicOutputFile file_;
    std::size_t next_ = 0;                   // the earliest input not yet in the file
    std::map<std::size_t, std::string> done_;  // finished later inputs, waiting for their turn
    Status failed_ = Status::Success();
};

}  // namespace quorlin
