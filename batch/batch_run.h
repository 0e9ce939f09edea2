#pragma once
// One run of a batch, the same for the command line and both dialogs: the inputs planned
// (folders expanded, archives walked), the files converted side by side, the ones that write
// one CSV in their order, each CSV or raster beside its input, in another folder, merged into
// one file or to standard output; a stop lets the files in flight finish and begins no other,
// and removes what an unfinished merged file or mosaic left. What happens is told to a front
// end through BatchEvents, which draws it as it likes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "convert/work_items.h"

namespace quorlin {

// What the batch will do, told once before the first file.
struct BatchPlan {
    const std::vector<WorkItem>& items;  // in input order; valid while the batch runs
    std::uint64_t diskBytes = 0;         // the input's bytes on disk, all items together
    // standard output carries CSV lines (a "-" input, or --merge -): nothing else may go there
    bool standardOutputTaken = false;
};

// How one item ended.
struct FileOutcome {
    bool ok = false;
    std::string reason;          // why it failed; empty when told with the merged file's failure
    std::uint64_t cells = 0;     // cells written
    bool lostWithMerge = false;  // failed because the merged file failed, which is told once for all
    bool notStarted = false;     // a stop came before its turn
    std::string warning;         // told with it, in the order of the files
};

// The front end's side of a batch. Calls marked "any worker" come from the threads that
// convert, several at a time; the others from the thread that called RunBatch.
class BatchEvents {
public:
    virtual ~BatchEvents() = default;

    // The work is planned; every later index refers to plan.items.
    virtual void Planned(const BatchPlan& plan) { (void)plan; }
    // A CSV that more than one input writes; the later one's cells are kept.
    virtual void SharedOutput(const SharedCsv& shared) { (void)shared; }
    // Any worker: item `index` begins on `worker` (0, 1, ... below the number of jobs).
    virtual void FileStarted(std::size_t index, std::size_t worker) {
        (void)index;
        (void)worker;
    }
    // Any worker: how far item `index` is read, `bytesRead` of `totalBytes` of DEM text (0 when
    // not known); once per block read, so a front end shows only the latest.
    virtual void FileRead(std::size_t index, std::size_t worker, std::uint64_t bytesRead, std::uint64_t totalBytes) {
        (void)index;
        (void)worker;
        (void)bytesRead;
        (void)totalBytes;
    }
    // Any worker: the cells item `index` has written so far (lines given to its CSV, which
    // may still be dropped if it fails), told with each FileRead; a file written again from
    // its start counts again from 0. Not told for rasters.
    virtual void CellsWritten(std::size_t index, std::size_t worker, std::uint64_t cells) {
        (void)index;
        (void)worker;
        (void)cells;
    }
    // Any worker: item `index` is over, converted or not; `worker` has no file in flight now.
    virtual void FileDone(std::size_t index, std::size_t worker, const FileOutcome& outcome) {
        (void)index;
        (void)worker;
        (void)outcome;
    }
    // Item `index`, in input order, each once, as soon as it and every item before it are over.
    virtual void FileReported(std::size_t index, const FileOutcome& outcome) {
        (void)index;
        (void)outcome;
    }
    // A failure of the whole output (the folder cannot be made, the merged file cannot be
    // written), naming what failed; `files` items failed with it before any was converted.
    virtual void OutputFailed(const std::string& where, const std::string& reason, std::uint64_t files) {
        (void)where;
        (void)reason;
        (void)files;
    }
    // The merged file was lost after its files were converted: they count as failed now.
    virtual void ConvertedLost() {}
    // How far the mosaic at `where` is written, `fraction` from 0 to 1: once every input is
    // read it is written in one go, which may take long. Often; a front end shows the latest.
    virtual void OutputWriting(const std::string& where, double fraction) {
        (void)where;
        (void)fraction;
    }
    // A warning about the merged file or mosaic at `where`.
    virtual void OutputWarning(const std::string& where, const std::string& text) {
        (void)where;
        (void)text;
    }
    // A file of the batch's own was written whole: an item's CSV or raster, or the merged file.
    virtual void Written(const std::string& path, std::uint64_t cells) {
        (void)path;
        (void)cells;
    }
    // A stop ended the batch with `notStarted` items left unconverted.
    virtual void Stopped(std::uint64_t notStarted) { (void)notStarted; }
    // Asked before each item begins, on any worker: true ends the batch there.
    virtual bool StopRequested() { return false; }
};

// What the batch did, for its exit status.
struct BatchSummary {
    std::uint64_t converted = 0;
    std::uint64_t failed = 0;  // items that failed, and failures of the whole output
    std::uint64_t cells = 0;
    std::uint64_t notStarted = 0;
    bool stopped = false;
    // the batch could not begin at all: this build or installation cannot write the format
    bool refused = false;
    std::string refusal;  // why, when refused
};

// Runs the batch `options` asks for. The settings file is read once for the whole batch
// (unless options.settings holds it), so a file changed meanwhile is not seen.
BatchSummary RunBatch(const BatchOptions& options, BatchEvents& events);

}  // namespace quorlin
