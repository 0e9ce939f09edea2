#include "batch/batch_run.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "batch/jobs.h"
#include "batch/merged_output.h"
#include "batch/raster_output.h"
#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_file.h"
#include "common/platform_folder.h"
#include "common/read_progress.h"
#include "convert/conversion.h"
#include "convert/output_file.h"
#include "convert/output_naming.h"
#include "settings/settings_file.h"

namespace quorlin {
namespace {

// What keeps `dir` from being made or used as the output folder, when the file system's own
// words would mislead ("File exists" for a link to nothing); empty otherwise.
std::string OutputFolderProblem(const std::string& dir) {
    switch (KindOfPath(dir)) {
        case PathKind::LinkToNothing:
            return Tr("it is a link to a missing folder");
        case PathKind::File:
        case PathKind::Other:
            return Tr("it is a file, not a folder");
        case PathKind::Nothing:
        case PathKind::Folder:
            break;
    }
    return std::string();
}

// An item's CSV destination that keeps the count of cells its walk tells, for the front end
// to show while the file is written. Every call goes on to the destination itself.
class CountedDestination final : public CsvDestination {
public:
    explicit CountedDestination(CsvDestination& destination) : destination_(destination) {}
    Status Open(const ConversionPlan& plan) override {
        cells_.store(0, std::memory_order_relaxed);
        return destination_.Open(plan);
    }
    Status Write(std::string_view bytes) override { return destination_.Write(bytes); }
    // from the thread that walks, which may be a helper of the conversion's
    void CellsWritten(std::uint64_t cells) override {
        cells_.store(cells, std::memory_order_relaxed);
        destination_.CellsWritten(cells);
    }
    Status Commit() override { return destination_.Commit(); }
    void Abandon() override {
        cells_.store(0, std::memory_order_relaxed);
        destination_.Abandon();
    }
    bool CanTakeBackLines() const override { return destination_.CanTakeBackLines(); }
    std::string FilePath() const override { return destination_.FilePath(); }
    std::uint64_t Cells() const { return cells_.load(std::memory_order_relaxed); }

private:
    CsvDestination& destination_;
    std::atomic<std::uint64_t> cells_{0};
};

// The reading of one item, and the cells written of it, told to the front end.
class ItemProgress final : public ReadProgress {
public:
    ItemProgress(BatchEvents& events, std::size_t index, std::size_t worker)
        : events_(events), index_(index), worker_(worker) {}
    void BytesRead(std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        events_.FileRead(index_, worker_, bytesRead, totalBytes);
        if (counted_ != nullptr) events_.CellsWritten(index_, worker_, counted_->Cells());
    }
    void CountCellsOf(const CountedDestination* counted) { counted_ = counted; }

private:
    BatchEvents& events_;
    std::size_t index_;
    std::size_t worker_;
    const CountedDestination* counted_ = nullptr;
};

class Batch {
public:
    Batch(const BatchOptions& options, BatchEvents& events) : options_(options), events_(events) {}

    BatchSummary Run();

private:
    void Convert(std::size_t i, std::size_t worker);
    FileOutcome ConvertItem(const WorkItem& item, std::size_t slot, ArchiveReader& archives, ItemProgress& progress);
    void Report(std::size_t i);
    // A failure of the whole output: `files` items fail with it before any is converted.
    void FailOutput(const std::string& where, const std::string& reason, std::uint64_t files);
    // The merged file or mosaic is lost after its items were converted.
    void LoseConverted(const std::string& where, const std::string& reason);
    void CommitMosaic(bool stopped);
    void RemoveWhatKilledRunsLeft() const;
    void CommitMerged(bool stopped);

    const BatchOptions& options_;
    BatchEvents& events_;
    std::vector<WorkItem> items_;
    std::vector<FileOutcome> outcomes_;
    NestedArchiveMemory nestedMemory_{kNestedArchiveMemory};  // for all workers together
    std::vector<ArchiveReader> archives_;                     // one per worker
    std::unique_ptr<MergedOutput> merged_;
    std::unique_ptr<RasterOutput> raster_;
    bool rasterMosaic_ = false;
    std::string mosaicPath_;  // the merged raster, or the folder of an xyz pyramid
    ConversionChoices choices_;
    bool mergeLost_ = false;
    std::mutex countsMutex_;
    BatchSummary summary_;  // counts under countsMutex_ while the workers run
};

void Batch::FailOutput(const std::string& where, const std::string& reason, std::uint64_t files) {
    ++summary_.failed;
    summary_.failed += files;
    events_.OutputFailed(where, reason, files);
}

void Batch::LoseConverted(const std::string& where, const std::string& reason) {
    ++summary_.failed;
    events_.OutputFailed(where, reason, 0);
    // whichever files had their cells in it failed with it, the same count at any job count
    summary_.failed += summary_.converted;
    summary_.converted = 0;
    summary_.cells = 0;
    events_.ConvertedLost();
}

FileOutcome Batch::ConvertItem(const WorkItem& item, std::size_t slot, ArchiveReader& archives,
                               ItemProgress& progress) {
    if (raster_) {
        std::string warning;
        const ConversionResult result = raster_->Convert(item, slot, archives, choices_.threads, &progress, warning);
        return FileOutcome{result.ok(), result.reason(), result->cellsWritten, false, false, std::move(warning)};
    }
    std::unique_ptr<MergePart> part;
    std::unique_ptr<CsvDestination> own;
    CsvDestination* destination = nullptr;
    if (merged_) {
        part = merged_->Part(slot);
        destination = part.get();
    } else if (item.kind == WorkItem::Kind::StandardInput) {
        own = MakeStandardOutputDestination();
        destination = own.get();
    } else {
        own = MakeCsvFileDestination(item.outputPath);
        destination = own.get();
    }
    CountedDestination counted(*destination);
    progress.CountCellsOf(&counted);
    const ConversionResult result = ConvertWorkItem(item, archives, counted, choices_, &progress);
    progress.CountCellsOf(nullptr);
    FileOutcome outcome{result.ok(), result.reason(), result->cellsWritten, false, false, std::string()};
    if (part) {
        const bool lost = part->Lost();
        const Status closed = part->Close();
        if ((!outcome.ok && lost) || (outcome.ok && !closed.ok()))
            outcome = FileOutcome{false, std::string(), 0, true, false, std::string()};
    }
    return outcome;
}

void Batch::Convert(std::size_t i, std::size_t worker) {
    const WorkItem& item = items_[i];
    FileOutcome outcome;
    // a conversion under way finishes whole; the ones after it are not begun
    if (events_.StopRequested()) {
        outcome.notStarted = true;
        outcomes_[i] = std::move(outcome);
        return;
    }
    events_.FileStarted(i, worker);
    ItemProgress progress(events_, i, worker);
    try {
        outcome = ConvertItem(item, i, archives_[worker], progress);
    } catch (const std::bad_alloc&) {
        outcome.reason = Tr("not enough memory to convert this file");
    }
    {
        const std::lock_guard<std::mutex> lock(countsMutex_);
        if (outcome.ok) {
            ++summary_.converted;
            summary_.cells += outcome.cells;
        }
    }
    outcomes_[i] = std::move(outcome);
    events_.FileDone(i, worker, outcomes_[i]);
}

void Batch::Report(std::size_t i) {
    const WorkItem& item = items_[i];
    const FileOutcome& outcome = outcomes_[i];
    events_.FileReported(i, outcome);
    if (outcome.notStarted) {
        ++summary_.notStarted;
    } else if (outcome.lostWithMerge) {
        mergeLost_ = true;
    } else if (!outcome.ok) {
        ++summary_.failed;
    } else if (!merged_ && !rasterMosaic_ && item.kind != WorkItem::Kind::StandardInput) {
        events_.Written(item.outputPath, outcome.cells);
    }
}

// The writing of the mosaic told to the front end, which may stop it.
class MosaicProgress final : public WriteProgress {
public:
    MosaicProgress(BatchEvents& events, const std::string& where) : events_(events), where_(where) {}
    bool Written(double fraction) override {
        events_.OutputWriting(where_, fraction);
        stopped_ = stopped_ || events_.StopRequested();
        return !stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    BatchEvents& events_;
    const std::string& where_;
    bool stopped_ = false;
};

void Batch::CommitMosaic(bool stopped) {
    std::string warning;
    std::uint64_t cells = 0;
    MosaicProgress progress(events_, options_.mergePath);
    if (stopped) {
        raster_->AbandonMosaic();
        LoseConverted(mosaicPath_, Tr("not written, since the batch was interrupted"));
    } else if (summary_.converted == 0) {
        raster_->AbandonMosaic();
    } else if (Status s = raster_->CommitMosaic(warning, cells, &progress); !s.ok()) {
        raster_->AbandonMosaic();
        if (progress.Stopped()) {
            // a stop while the mosaic is written is a stop of the batch, every input read
            summary_.stopped = true;
            events_.Stopped(0);
            LoseConverted(mosaicPath_, Tr("not written, since the batch was interrupted"));
        } else {
            LoseConverted(mosaicPath_, s.reason());
        }
    } else {
        if (!warning.empty()) events_.OutputWarning(mosaicPath_, warning);
        events_.Written(mosaicPath_, cells);
    }
}

// The hidden files that runs killed while they wrote left where this one writes, each
// folder looked at once.
void Batch::RemoveWhatKilledRunsLeft() const {
    std::vector<std::string> folders;
    if (!options_.mergePath.empty() && options_.mergePath != "-") {
        folders.push_back(FolderOf(FollowLinks(options_.mergePath)));
    }
    for (const WorkItem& item : items_) {
        if (!item.outputPath.empty()) folders.push_back(FolderOf(item.outputPath));
    }
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) RemoveStaleTemporaries(folder);
}

void Batch::CommitMerged(bool stopped) {
    if (stopped) {
        // a merged CSV without the files left over would pass for the whole batch
        merged_->Abandon();
        LoseConverted(options_.mergePath, Tr("not written, since the batch was interrupted"));
    } else if (summary_.converted == 0 && !mergeLost_) {
        // nothing to merge: an earlier file of that name stays
        merged_->Abandon();
    } else if (Status s = merged_->Commit(); !s.ok()) {
        LoseConverted(options_.mergePath, s.reason());
    } else {
        events_.Written(options_.mergePath, summary_.cells);
    }
}

BatchSummary Batch::Run() {
    const unsigned jobs = options_.jobs > 0 ? static_cast<unsigned>(options_.jobs) : DefaultJobCount();
    // a format this build or installation cannot write is refused before anything is read or made
    if (IsRasterFormat(options_.format)) {
        // the mosaic is written once all inputs are read, when every job is free for it
        Result<std::unique_ptr<RasterOutput>> loaded = LoadRasterOutput(RasterChoicesOf(options_, jobs));
        if (!loaded.ok()) {
            summary_.refused = true;
            summary_.refusal = loaded.reason();
            return summary_;
        }
        raster_ = std::move(loaded.value());
        // an xyz pyramid is one output of all inputs too, its folder the output folder
        rasterMosaic_ = !options_.mergePath.empty() || options_.format == OutputFormat::Xyz;
        mosaicPath_ = options_.format == OutputFormat::Xyz ? options_.outputDir : options_.mergePath;
    }
    // the settings file is read once for a batch in a zone; one that cannot be read would
    // fail every file alike, so it is told once, before anything is made
    if (!IsRasterFormat(options_.format) && options_.zone != 0) {
        if (options_.settings) {
            choices_.settings = options_.settings;
        } else if (auto read = ReadSettingsSnapshot(options_.settingsPath); read.ok()) {
            choices_.settings = std::move(read.value());
        } else {
            FailOutput(options_.settingsPath,
                       Format(Tr("settings file for zone {0}: {1}"), FormatInt(options_.zone), read.reason()),
                       options_.inputs.size());
            return summary_;
        }
    }
    WorkPlanOptions plan;
    plan.style = options_.pathStyle;
    plan.rasters = IsRasterFormat(options_.format);
    if (!options_.outputDir.empty()) {
        if (const std::string why = OutputFolderProblem(options_.outputDir); !why.empty()) {
            FailOutput(options_.outputDir, Format(Tr("cannot make the output folder: {0}"), why),
                       options_.inputs.size());
            return summary_;
        }
        if (const Status made = MakeFolders(options_.outputDir); !made.ok()) {
            FailOutput(options_.outputDir, Format(Tr("cannot make the output folder: {0}"), made.reason()),
                       options_.inputs.size());
            return summary_;
        }
        plan.outputFolder = WithTrailingSeparator(options_.outputDir);
    }
    // with a merged CSV nothing is written beside the inputs, which may lie on read-only media
    if (!options_.mergePath.empty()) {
        plan.scratchFolder = FolderOf(options_.mergePath);
        plan.ownCsvs = false;
    }
    if (options_.format == OutputFormat::Xyz) plan.ownCsvs = false;
    items_ = PlanWork(options_.inputs, plan);
    if (raster_) {
        for (WorkItem& item : items_) {
            if (!item.outputPath.empty()) item.outputPath = RasterPathFor(item.outputPath, options_.format);
        }
    }
    RemoveWhatKilledRunsLeft();

    BatchPlan told{items_};
    told.standardOutputTaken = options_.mergePath == "-";
    for (const WorkItem& item : items_) {
        told.standardOutputTaken = told.standardOutputTaken || item.kind == WorkItem::Kind::StandardInput;
        told.diskBytes += item.diskBytes;
    }
    if (!rasterMosaic_) {
        // the later input wins, as it always has; but a user may not expect the loss
        for (const SharedCsv& shared : SharedCsvs(items_, options_.pathStyle)) events_.SharedOutput(shared);
    }
    events_.Planned(told);

    if (!options_.mergePath.empty()) {
        for (const WorkItem& item : items_) {
            const std::string* input = item.kind == WorkItem::Kind::DemFile         ? &item.where
                                       : item.kind == WorkItem::Kind::ArchiveMember ? &item.archivePath
                                                                                    : nullptr;
            if (input != nullptr && IsSameFile(*input, options_.mergePath)) {
                FailOutput(options_.mergePath, Format(Tr("the merged CSV would replace the input {0}"), *input),
                           items_.size());
                return summary_;
            }
        }
        if (!raster_) {
            merged_ = std::make_unique<MergedOutput>();
            if (Status s = merged_->Create(options_.mergePath); !s.ok()) {
                FailOutput(options_.mergePath, s.reason(), items_.size());
                return summary_;
            }
        }
    }
    if (rasterMosaic_) {
        std::vector<std::string> where;
        for (const WorkItem& item : items_) where.push_back(item.where);
        if (Status s = raster_->BeginMosaic(mosaicPath_, std::move(where)); !s.ok()) {
            FailOutput(mosaicPath_, s.reason(), items_.size());
            return summary_;
        }
    }

    // items that write one CSV, or read another's CSV, run one after another in input order;
    // every CSV name is known before the first conversion, members of archives included
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (const WorkItem& item : items_) {
        inputs.push_back(item.where);
        const bool ownCsv = !merged_ && !rasterMosaic_ &&
                            (item.kind == WorkItem::Kind::DemFile || item.kind == WorkItem::Kind::ArchiveMember);
        outputs.push_back(ownCsv ? item.outputPath : item.where);
    }
    outcomes_.resize(items_.size());
    const std::vector<std::vector<std::size_t>> groups = SequentialGroups(inputs, outputs);
    archives_.clear();
    for (unsigned worker = 0; worker < std::max(1u, jobs); ++worker) archives_.emplace_back(nestedMemory_);
    choices_.settingsPath = options_.settingsPath;
    choices_.zone = options_.zone;
    choices_.skipCount = options_.skipCount;
    choices_.fillNoData = options_.fillNoData;
    // rasters take their zones from EPSG, never from the settings file; a latitude and
    // longitude batch reads none
    // jobs left over when there are fewer files than jobs go to the files themselves
    choices_.threads =
        groups.empty()
            ? 1
            : std::max<unsigned>(1, jobs / static_cast<unsigned>(std::min<std::size_t>(groups.size(), jobs)));
    RunSideBySide(
        groups, jobs, [this](std::size_t i, std::size_t worker) { Convert(i, worker); },
        [this](std::size_t i) { Report(i); });
    archives_.clear();

    summary_.stopped = events_.StopRequested();
    if (summary_.stopped) events_.Stopped(summary_.notStarted);
    if (rasterMosaic_) CommitMosaic(summary_.stopped);
    if (merged_) CommitMerged(summary_.stopped);
    return summary_;
}

}  // namespace

BatchSummary RunBatch(const BatchOptions& options, BatchEvents& events) {
    Batch batch(options, events);
    return batch.Run();
}

}  // namespace quorlin
