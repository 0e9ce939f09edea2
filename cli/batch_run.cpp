#include "cli/batch_run.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "cli/jobs.h"
#include "cli/merged_output.h"
#include "cli/progress.h"
#include "cli/raster_output.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"
#include "common/path_text.h"
#include "common/platform_folder.h"
#include "common/read_progress.h"
#include "convert/conversion.h"
#include "convert/output_file.h"
#include "convert/output_naming.h"
#include "convert/work_items.h"

namespace quorlin {
namespace {

constexpr const char* kProgram = "quorlin2-cli";

struct Outcome {
    bool ok = false;
    std::string reason;
    std::uint64_t cells = 0;
    bool lostWithMerge = false;  // failed because the merged CSV failed, told once for all
    bool notStarted = false;     // a Ctrl+C came before its turn
    std::string warning;         // told with its file, in the order of the files
};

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

// The reading of one item, told to the line of the worker that converts it.
class ItemProgress final : public ReadProgress {
public:
    ItemProgress(ProgressDisplay& display, std::size_t worker, const WorkItem& item)
        : display_(display), worker_(worker), item_(item) {}
    void BytesRead(std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        display_.FileRead(worker_, bytesRead, totalBytes != 0 ? totalBytes : item_.demBytes, item_.diskBytes);
    }

private:
    ProgressDisplay& display_;
    std::size_t worker_;
    const WorkItem& item_;
};

class Batch {
public:
    Batch(const CliOptions& options, const std::string& settingsPath, ProgressDisplay& display)
        : options_(options), settingsPath_(settingsPath), display_(display) {}

    int Run();

private:
    void Convert(std::size_t i, std::size_t worker);
    Outcome ConvertItem(const WorkItem& item, std::size_t slot, ArchiveReader& archives, ReadProgress* progress);
    void Report(std::size_t i);
    void Fail(const std::string& where, const std::string& reason);
    void Info(const std::string& line);

    const CliOptions& options_;
    const std::string& settingsPath_;
    ProgressDisplay& display_;
    std::vector<WorkItem> items_;
    std::vector<Outcome> outcomes_;
    NestedArchiveMemory nestedMemory_{kNestedArchiveMemory};  // for all workers together
    std::vector<ArchiveReader> archives_;                     // one per worker
    std::unique_ptr<MergedOutput> merged_;
    std::unique_ptr<RasterOutput> raster_;
    bool rasterMosaic_ = false;
    ConversionChoices choices_;
    bool standardInput_ = false;  // standard output carries a CSV
    bool mergeLost_ = false;
    int failures_ = 0;
    std::uint64_t notStarted_ = 0;
};

void Batch::Fail(const std::string& where, const std::string& reason) {
    ++failures_;
    // names come from the file system and from archives: none may break or forge a line
    display_.Message(std::string(kProgram) + ": " + MessageText(where) + ": " + MessageText(reason));
}

void Batch::Info(const std::string& text) {
    const std::string line = MessageText(text);
    if (standardInput_) {
        display_.Message(line);  // standard output carries the CSV
        return;
    }
    display_.Print(stdout, line);
}

Outcome Batch::ConvertItem(const WorkItem& item, std::size_t slot, ArchiveReader& archives, ReadProgress* progress) {
    if (raster_) {
        std::string warning;
        const ConversionResult result = raster_->Convert(item, slot, archives, choices_.threads, progress, warning);
        return Outcome{result.ok(), result.reason(), result->cellsWritten, false, false, std::move(warning)};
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
    const ConversionResult result = ConvertWorkItem(item, archives, *destination, choices_, progress);
    Outcome outcome{result.ok(), result.reason(), result->cellsWritten, false, false, std::string()};
    if (part) {
        const bool lost = part->Lost();
        const Status closed = part->Close();
        if ((!outcome.ok && lost) || (outcome.ok && !closed.ok()))
            outcome = Outcome{false, std::string(), 0, true, false, std::string()};
    }
    return outcome;
}

void Batch::Convert(std::size_t i, std::size_t worker) {
    const WorkItem& item = items_[i];
    Outcome outcome;
    // a conversion under way finishes whole; the ones after it are not begun
    if (StopRequested()) {
        outcome.notStarted = true;
        outcomes_[i] = std::move(outcome);
        return;
    }
    // the line is drawn only on a terminal; elsewhere nobody hears of the reading
    ItemProgress progress(display_, worker, item);
    try {
        outcome = ConvertItem(item, i, archives_[worker], display_.Terminal() ? &progress : nullptr);
    } catch (const std::bad_alloc&) {
        outcome.reason = Tr("not enough memory to convert this file");
    }
    outcomes_[i] = std::move(outcome);
    // the input's bytes move from in flight to done in one step, so the share never drops
    display_.InputDone(item.diskBytes, worker);
    display_.FileDone(outcomes_[i].ok, outcomes_[i].cells, item.demBytes);
}

void Batch::Report(std::size_t i) {
    const WorkItem& item = items_[i];
    const Outcome& outcome = outcomes_[i];
    if (!outcome.warning.empty()) {
        display_.Message(std::string(kProgram) + ": warning: " + MessageText(item.where) + ": " +
                         MessageText(outcome.warning));
    }
    if (outcome.notStarted) {
        ++notStarted_;
    } else if (outcome.lostWithMerge) {
        mergeLost_ = true;
    } else if (!outcome.ok) {
        Fail(item.where, outcome.reason);
    } else if (options_.verbose && !merged_ && !rasterMosaic_ && item.kind != WorkItem::Kind::StandardInput) {
        Info(Format(Tr("{0} ({1} points)"), item.outputPath, FormatInt(static_cast<std::int64_t>(outcome.cells))));
    }
}

int Batch::Run() {
    WorkPlanOptions plan;
    if (!options_.outputDir.empty()) {
        if (const std::string why = OutputFolderProblem(options_.outputDir); !why.empty()) {
            Fail(options_.outputDir, Format(Tr("cannot make the output folder: {0}"), why));
            display_.FilesFailed(options_.inputs.size());
            return kExitFailed;
        }
        if (const Status made = MakeFolders(options_.outputDir); !made.ok()) {
            Fail(options_.outputDir, Format(Tr("cannot make the output folder: {0}"), made.reason()));
            display_.FilesFailed(options_.inputs.size());
            return kExitFailed;
        }
        plan.outputFolder = WithTrailingSeparator(options_.outputDir);
    }
    // with a merged CSV nothing is written beside the inputs, which may lie on read-only media
    if (!options_.mergePath.empty()) {
        plan.scratchFolder = FolderOf(options_.mergePath);
        plan.ownCsvs = false;
    }
    items_ = PlanWork(options_.inputs, plan);
    const bool raster = options_.format != OutputFormat::Csv;
    if (raster) {
        const unsigned rasterJobs = options_.jobs > 0 ? static_cast<unsigned>(options_.jobs) : DefaultJobCount();
        Result<std::unique_ptr<RasterOutput>> loaded = LoadRasterOutput(RasterChoicesOf(options_, rasterJobs));
        if (!loaded.ok()) {
            display_.Message(std::string(kProgram) + ": " + MessageText(loaded.reason()));
            return kExitUsage;
        }
        raster_ = std::move(loaded.value());
        rasterMosaic_ = !options_.mergePath.empty();
        for (WorkItem& item : items_) {
            if (!item.outputPath.empty()) item.outputPath = RasterPathFor(item.outputPath);
        }
    }

    if (options_.mergePath.empty()) {
        // the later input wins, as it always has; but a user may not expect the loss
        for (const SharedCsv& shared : SharedCsvs(items_)) {
            display_.Message(std::string(kProgram) + ": " +
                             Format(Tr("warning: {0}"), MessageText(SharedCsvText(shared))));
        }
    }

    std::uint64_t plannedBytes = 0;
    standardInput_ = options_.mergePath == "-";
    for (const WorkItem& item : items_) {
        standardInput_ = standardInput_ || item.kind == WorkItem::Kind::StandardInput;
        plannedBytes += item.diskBytes;
    }
    display_.AddPlanned(items_.size(), plannedBytes);

    if (!options_.mergePath.empty()) {
        for (const WorkItem& item : items_) {
            const std::string* input = item.kind == WorkItem::Kind::DemFile         ? &item.where
                                       : item.kind == WorkItem::Kind::ArchiveMember ? &item.archivePath
                                                                                    : nullptr;
            if (input != nullptr && IsSameFile(*input, options_.mergePath)) {
                Fail(options_.mergePath, Format(Tr("the merged CSV would replace the input {0}"), *input));
                display_.FilesFailed(items_.size());
                return kExitFailed;
            }
        }
        if (raster_) {
            std::vector<std::string> where;
            for (const WorkItem& item : items_) where.push_back(item.where);
            if (Status s = raster_->BeginMosaic(options_.mergePath, std::move(where)); !s.ok()) {
                Fail(options_.mergePath, s.reason());
                display_.FilesFailed(items_.size());
                return kExitFailed;
            }
        } else {
            merged_ = std::make_unique<MergedOutput>();
            if (Status s = merged_->Create(options_.mergePath); !s.ok()) {
                Fail(options_.mergePath, s.reason());
                display_.FilesFailed(items_.size());
                return kExitFailed;
            }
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
    const unsigned jobs = options_.jobs > 0 ? static_cast<unsigned>(options_.jobs) : DefaultJobCount();
    archives_.clear();
    for (unsigned worker = 0; worker < std::max(1u, jobs); ++worker) archives_.emplace_back(nestedMemory_);
    choices_.settingsPath = settingsPath_;
    choices_.zone = options_.zone;
    choices_.skipCount = options_.skipCount;
    choices_.fillNoData = options_.fillNoData;
    // rasters take their zones from EPSG, never from the settings file
    if (!raster_) ReadBatchSettings(choices_);
    // jobs left over when there are fewer files than jobs go to the files themselves
    choices_.threads =
        groups.empty()
            ? 1
            : std::max<unsigned>(1, jobs / static_cast<unsigned>(std::min<std::size_t>(groups.size(), jobs)));
    RunSideBySide(
        groups, jobs, [this](std::size_t i, std::size_t worker) { Convert(i, worker); },
        [this](std::size_t i) { Report(i); });
    archives_.clear();

    const bool stopped = StopRequested();
    if (stopped) {
        display_.Message(std::string(kProgram) + ": " +
                         Format(notStarted_ == 1 ? Tr("interrupted: {0} file left unconverted")
                                                 : Tr("interrupted: {0} files left unconverted"),
                                FormatInt(static_cast<std::int64_t>(notStarted_))));
    }
    if (rasterMosaic_) {
        const BatchCounts counts = display_.Counts();
        std::string warning;
        if (stopped) {
            raster_->AbandonMosaic();
            Fail(options_.mergePath, Tr("not written, since the batch was interrupted"));
            display_.ConvertedLost();
        } else if (counts.converted == 0) {
            raster_->AbandonMosaic();
        } else if (Status s = raster_->CommitMosaic(warning); !s.ok()) {
            Fail(options_.mergePath, s.reason());
            display_.ConvertedLost();
        } else {
            if (!warning.empty()) {
                display_.Message(std::string(kProgram) + ": warning: " + MessageText(options_.mergePath) + ": " +
                                 MessageText(warning));
            }
            if (options_.verbose) {
                Info(Format(Tr("{0} ({1} points)"), options_.mergePath,
                            FormatInt(static_cast<std::int64_t>(counts.cells))));
            }
        }
    }
    if (merged_) {
        const BatchCounts counts = display_.Counts();
        if (stopped) {
            // a merged CSV without the files left over would pass for the whole batch
            merged_->Abandon();
            Fail(options_.mergePath, Tr("not written, since the batch was interrupted"));
            display_.ConvertedLost();
        } else if (counts.converted == 0 && !mergeLost_) {
            // nothing to merge: an earlier file of that name stays
            merged_->Abandon();
        } else if (Status s = merged_->Commit(); !s.ok()) {
            // the same count at any job count: whichever files had their lines in it failed
            Fail(options_.mergePath, s.reason());
            display_.ConvertedLost();
        } else if (options_.verbose) {
            Info(
                Format(Tr("{0} ({1} points)"), options_.mergePath, FormatInt(static_cast<std::int64_t>(counts.cells))));
        }
    }
    // what a shell expects of a program that Ctrl+C ended
    if (stopped) return kExitInterrupted;
    return failures_ == 0 ? kExitConverted : kExitFailed;
}

}  // namespace

int RunCliBatch(const CliOptions& options, const std::string& settingsPath, bool stderrIsTerminal) {
    ProgressDisplay display(stderr, stderrIsTerminal);
    Batch batch(options, settingsPath, display);
    const int status = batch.Run();
    display.Finish();
    return status;
}

}  // namespace quorlin
