#include "cli/cli_batch.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "cli/progress.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"
#include "common/platform_console.h"
#include "common/status.h"

namespace quorlin {
namespace {

constexpr const char* kProgram = "quorlin2-cli";

// The batch told on stderr: the progress line on a terminal, one line per failure and
// warning, in the order of the files.
class CliBatchEvents final : public BatchEvents {
public:
    CliBatchEvents(const CliOptions& options, ProgressDisplay& display) : options_(options), display_(display) {}

    void Planned(const BatchPlan& plan) override {
        items_ = &plan.items;
        standardOutputTaken_ = plan.standardOutputTaken;
        display_.AddPlanned(plan.items.size(), plan.diskBytes);
    }
    void SharedOutput(const SharedCsv& shared) override {
        display_.Message(std::string(kProgram) + ": " + Format(Tr("warning: {0}"), MessageText(SharedCsvText(shared))));
    }
    void FileRead(std::size_t index, std::size_t worker, std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        // the line is drawn only on a terminal; elsewhere nobody hears of the reading
        if (!display_.Terminal()) return;
        const WorkItem& item = (*items_)[index];
        display_.FileRead(worker, bytesRead, totalBytes != 0 ? totalBytes : item.demBytes, item.diskBytes);
    }
    void CellsWritten(std::size_t, std::size_t worker, std::uint64_t cells) override {
        if (display_.Terminal()) display_.CellsWritten(worker, cells);
    }
    void FileDone(std::size_t index, std::size_t worker, const FileOutcome& outcome) override {
        const WorkItem& item = (*items_)[index];
        // the input's bytes move from in flight to done in one step, so the share never drops
        display_.InputDone(item.diskBytes, worker);
        display_.FileDone(outcome.ok, outcome.cells, item.demBytes);
    }
    void FileReported(std::size_t index, const FileOutcome& outcome) override {
        const WorkItem& item = (*items_)[index];
        if (!outcome.warning.empty()) {
            display_.Message(std::string(kProgram) + ": warning: " + MessageText(item.where) + ": " +
                             MessageText(outcome.warning));
        }
        if (!outcome.ok && !outcome.notStarted && !outcome.lostWithMerge) Fail(item.where, outcome.reason);
    }
    void OutputFailed(const std::string& where, const std::string& reason, std::uint64_t files) override {
        Fail(where, reason);
        if (files != 0) display_.FilesFailed(files);
    }
    void ConvertedLost() override { display_.ConvertedLost(); }
    void OutputWriting(const std::string& where, double fraction) override { display_.Writing(where, fraction); }
    void OutputWarning(const std::string& where, const std::string& text) override {
        display_.Message(std::string(kProgram) + ": warning: " + MessageText(where) + ": " + MessageText(text));
    }
    void Written(const std::string& path, std::uint64_t cells) override {
        if (!options_.verbose) return;
        const std::string line =
            MessageText(Format(Tr("{0} ({1} points)"), path, FormatInt(static_cast<std::int64_t>(cells))));
        if (standardOutputTaken_) {
            display_.Message(line);  // standard output carries the CSV
        } else if (!display_.Print(stdout, line)) {
            ListingLost(errno);
        }
    }
    // The listing on standard output could not be written (a full disk, a closed pipe): told
    // once, at once, and the batch fails. `error`: the system's reason, 0 when not known.
    void ListingLost(int error) {
        if (listingLost_) return;
        listingLost_ = true;
        display_.Message(std::string(kProgram) + ": " +
                         (error != 0 ? Format(Tr("cannot write to standard output: {0}"), SystemErrorText(error))
                                     : Tr("cannot write to standard output")));
    }
    bool ListingLostAlready() const { return listingLost_; }
    // The batch's CSV went to standard output, whose failures its destination tells.
    bool StandardOutputTaken() const { return standardOutputTaken_; }
    void Stopped(std::uint64_t notStarted) override {
        display_.Message(std::string(kProgram) + ": " +
                         Format(notStarted == 1 ? Tr("interrupted: {0} file left unconverted")
                                                : Tr("interrupted: {0} files left unconverted"),
                                FormatInt(static_cast<std::int64_t>(notStarted))));
    }
    bool StopRequested() override { return quorlin::StopRequested(); }

private:
    void Fail(const std::string& where, const std::string& reason) {
        // names come from the file system and from archives: none may break or forge a line
        display_.Message(std::string(kProgram) + ": " + MessageText(where) + ": " + MessageText(reason));
    }

    const CliOptions& options_;
    ProgressDisplay& display_;
    const std::vector<WorkItem>* items_ = nullptr;
    bool standardOutputTaken_ = false;
    bool listingLost_ = false;
};

}  // namespace

int RunCliBatch(const CliOptions& options, const std::string& settingsPath, bool stderrIsTerminal) {
    ProgressDisplay display(stderr, stderrIsTerminal, [] { return TerminalColumns(stderr); });
    CliBatchEvents events(options, display);
    BatchOptions batch = options;
    batch.settingsPath = settingsPath;
    const BatchSummary summary = RunBatch(batch, events);
    // the batch began nothing: no summary of it
    if (summary.refused) {
        display.Message(std::string(kProgram) + ": " + MessageText(summary.refusal));
        return kExitUsage;
    }
    // what stdout was to show and did not arrive, told once and before the summary; the
    // batch's own CSV there has told its failures already
    if (!events.StandardOutputTaken() && !events.ListingLostAlready()) {
        errno = 0;
        const bool flushed = std::fflush(stdout) == 0;
        if (!flushed || std::ferror(stdout) != 0) events.ListingLost(!flushed ? errno : 0);
    }
    display.Finish();
    // what a shell expects of a program that Ctrl+C ended
    if (summary.stopped) return kExitInterrupted;
    return summary.failed == 0 && !events.ListingLostAlready() ? kExitConverted : kExitFailed;
}

}  // namespace quorlin
