/*
 * Turns list selections into a zone and a skip count, lays out dialog units in pixels, filters
 * paths, runs conversion batches and words their failures. DialogBatch::Start launches a worker
 * that goes through RunConversionBatch, so the batch callbacks arrive on that thread. Worker and
 * front end share the progress under a mutex, the stop request as an atomic flag, and the report
 * without a lock, because Finish joins the worker before reading it. Each started batch needs a
 * Finish before the next Start is accepted.
 */
#include "app/dialog_core.h"

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"
#include "convert/conversion.h"
#include "convert/work_items.h"
#include "settings/settings_file.h"

namespace quorlin {

std::vector<std::string> CoordinateListItems(const std::string& settingsPath) {
    // "BL" goes in before the file is looked at, so the list is never empty and index 0, the
    // initial selection, is geographic output.
    std::vector<std::string> items{"BL"};
    // a file read only in part would offer zones whose constants may be missing
    if (!SettingsFileProblem(settingsPath).empty()) return items;
    std::vector<std::string> lines;
    // the scan state is of no use here: an unreadable file simply lists no keys
    static_cast<void>(ListSectionEntries(settingsPath, lines));
    for (const std::string& line : lines) {
        items.emplace_back(SettingsPiece(line, '=', 0));
    }
    return items;
}

std::vector<std::string> SkipListItems() {
    std::vector<std::string> items;
    items.reserve(101);
    // Both ends are included, which makes 101 items, and each item's index equals its number.
    for (int n = 0; n <= 100; ++n) items.push_back(FormatInt(n));
    return items;
}

std::int32_t ZoneFromListText(std::string_view text) {
    const std::int32_t zone = ParseLeadingInt(text);
    // Both ends of 0..19 are kept: "19" gives 19, while "20" and "-1" give 0.
    return zone < 0 || zone > 19 ? 0 : zone;
}

Result<BatchChoices> ChoicesFromSelection(const std::optional<std::string>& coordinateText,
                                          const std::optional<std::string>& skipText) {
    // The coordinate list is tested first, so when neither list has a selection only its reason is
    // reported.
    if (!coordinateText) return Result<BatchChoices>::Failure(Tr("no coordinate system is selected in the list"));
    if (!skipText) return Result<BatchChoices>::Failure(Tr("no skip count is selected in the list"));
    BatchChoices choices;
    choices.zone = ZoneFromListText(*coordinateText);
    // The count is not limited here; its range of 0 to 100 comes from the text being an item of
    // SkipListItems.
    choices.skipCount = ParseLeadingInt(*skipText);
    return choices;
}

namespace {

// a * b / c rounded half away from zero, without overflow for dialog sizes
int MulDiv(int a, int b, int c) {
    // The product is widened before multiplying, and half the divisor is added away from zero
    // because integer division truncates. For 7 * 6 / 4 that is (42 + 2) / 4 = 11, and for -7 it
    // is (-42 - 2) / 4 = -11. The divisor must be positive.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

// Since position and size are rounded separately, a right edge can differ from the rounded sum.
// With units.x at 6, x = 1 and width = 1 each give 2 pixels, an edge at 4, while 2 units converted
// at once give 3.
PixelRect DialogRectToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    return PixelRect{MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
                     MulDiv(height, units.y, 8)};
}

// Raises each unit one step at a time until the rounded box holds its text, and never lowers one.
// A box 119 units wide at units.x = 6 is 179 pixels; a text of 200 pixels raises the unit to 7,
// which gives 208. Boxes need a width and height above zero, as no unit enlarges an empty box and
// the loops would not end.
DialogBaseUnits FitDialogUnits(DialogBaseUnits units, const std::vector<TemplateTextBox>& texts,
                               const TextExtent& extent) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TemplateTextBox& t = texts[i];
        if (t.wraps) continue;
        const PixelRect needed = extent(i, 0);
        while (MulDiv(t.width, units.x, 4) < needed.width) ++units.x;
        while (MulDiv(t.height, units.y, 8) < needed.height) ++units.y;
    }
    // Wrapped texts wait for a second pass because their height depends on the final units.x,
    // which any one-line text may still have raised in the first.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TemplateTextBox& t = texts[i];
        if (!t.wraps) continue;
        // At least 1 is passed, since a wrap width of 0 would ask for the text on one line.
        const int needed = extent(i, std::max(1, MulDiv(t.width, units.x, 4))).height;
        while (MulDiv(t.height, units.y, 8) < needed) ++units.y;
    }
    return units;
}

PixelRect CentredOn(const PixelRect& owner, const PixelRect& area, int width, int height) {
    PixelRect placed{owner.x + (owner.width - width) / 2, owner.y + (owner.height - height) / 2, width, height};
    placed.x = std::min(placed.x, area.x + area.width - width);
    placed.y = std::min(placed.y, area.y + area.height - height);
    // The top-left limits come last so that they win when the window is larger than the area. A
    // window 1200 wide in an area from 0 to 1000 is first moved to -200, then back to 0, leaving
    // its caption side visible.
    placed.x = std::max(placed.x, area.x);
    placed.y = std::max(placed.y, area.y);
    return placed;
}

std::optional<std::size_t> ItemNamedBy(std::string_view text, const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The comparison is exact, so "07" or "7 " does not name the item "7"; of equal items the
        // first one is taken.
        if (items[i] == text) return i;
    }
    return std::nullopt;
}

Result<ListChoices> ChoicesFromLists(const ListInput& coordinate, const ListInput& skip) {
    const std::optional<std::size_t> coordinateIndex = ItemNamedBy(coordinate.editText, coordinate.items);
    if (!coordinateIndex) {
        return Result<ListChoices>::Failure(Format(kNoCoordinateEntryText, MessageText(coordinate.editText)));
    }
    const std::optional<std::size_t> skipIndex = ItemNamedBy(skip.editText, skip.items);
    if (!skipIndex) return Result<ListChoices>::Failure(Format(kNoSkipEntryText, MessageText(skip.editText)));
    const Result<BatchChoices> choices =
        ChoicesFromSelection(coordinate.items[*coordinateIndex], skip.items[*skipIndex]);
    // Both texts are present at this point, so the missing-selection failures do not arise; the
    // test still guards value() should ChoicesFromSelection gain other reasons.
    if (!choices.ok()) return Result<ListChoices>::Failure(choices.reason());
    return ListChoices{choices.value(), *coordinateIndex, *skipIndex};
}

std::string SettingsProblemMessage(const std::string& settingsPath) {
    const std::string problem = SettingsFileProblem(settingsPath);
    if (problem.empty()) return {};
    return Format(kSettingsProblemText, MessageText(settingsPath), MessageText(problem));
}

bool EndsInXml(std::string_view path) { return IsDemName(path); }

// Takes the list by value so that kept strings can be moved out instead of copied; a caller that
// still needs its list passes a copy.
std::vector<std::string> KeepXmlPaths(std::vector<std::string> paths) {
    std::vector<std::string> kept;
    kept.reserve(paths.size());
    for (std::string& path : paths) {
        if (EndsInXml(path)) kept.push_back(std::move(path));
    }
    return kept;
}

std::vector<std::string> KeepDroppedPaths(std::vector<std::string> paths) {
    std::vector<std::string> kept;
    kept.reserve(paths.size());
    for (std::string& path : paths) {
        if (EndsInXml(path) || IsArchiveName(path)) kept.push_back(std::move(path));
    }
    return kept;
}

BatchFile PlanBatchFile(std::string_view inputPath, PathStyle style) {
    return BatchFile{std::string(inputPath), OutputPathFor(inputPath, style), OutputLabelFor(inputPath, style)};
}

namespace {

// The weight of an item in the batch's bytes: its DEM text as planned, one byte at least.
std::uint64_t WeightOf(const WorkItem& item) {
    // The same weight goes into the total, into the share of the item in flight and into the sum
    // of finished items, which is what makes doneBytes end exactly at totalBytes.
    return item.kind == WorkItem::Kind::Failed ? 1 : std::max<std::uint64_t>(item.demBytes, 1);
}

// The reading of the item in flight, told as the batch's progress.
class ItemProgress final : public ReadProgress {
public:
    // The item's start is taken from progress.doneBytes, so the batch loop must have set that to
    // the weight of the earlier items before constructing this. The callback and the progress are
    // held by reference and must outlive the object.
    ItemProgress(const BatchProgressed& tell, BatchProgress& progress, std::uint64_t weight)
        : tell_(tell), progress_(progress), start_(progress.doneBytes), weight_(weight) {}
    void BytesRead(std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        // the file may have changed since the batch was planned: its share of what it holds now
        const std::uint64_t share =
            totalBytes == 0 ? std::min(bytesRead, weight_)
            : bytesRead >= totalBytes
                ? weight_
                : static_cast<std::uint64_t>(static_cast<double>(weight_) * static_cast<double>(bytesRead) /
                                             static_cast<double>(totalBytes));
        // a second pass over the input starts again from its beginning: the bar stays
        if (start_ + share <= progress_.doneBytes) return;
        progress_.doneBytes = start_ + share;
        tell_(progress_);
    }

private:
    const BatchProgressed& tell_;
    BatchProgress& progress_;
    std::uint64_t start_;
    std::uint64_t weight_;
};

}  // namespace

int ProgressBarPosition(const BatchProgress& progress) {
    if (progress.totalBytes == 0 || progress.doneBytes >= progress.totalBytes) {
        return progress.fileCount == 0 || progress.filesDone >= progress.fileCount ? kProgressBarSteps : 0;
    }
    // One byte of three gives 333 of 1000 steps. The division is done in doubles, which could
    // round a nearly finished batch up to 1000, hence the limit on the result below.
    const auto position = static_cast<int>(static_cast<double>(progress.doneBytes) * kProgressBarSteps /
                                           static_cast<double>(progress.totalBytes));
    return std::min(position, kProgressBarSteps - 1);
}

std::string ProgressBarText(const BatchProgress& progress) {
    return FormatInt(static_cast<std::int64_t>(progress.filesDone)) + " / " +
           FormatInt(static_cast<std::int64_t>(progress.fileCount));
}

std::string StoppingLabel(std::string_view label) { return Format(Tr("stopping after {0}"), std::string(label)); }

// Plans all items first, so that the file count and total weight are known before the first
// callback, then converts them one by one. Failures are collected in the report and do not end the
// loop; only a stop request does.
BatchReport RunConversionBatch(const BatchRequest& request, const BatchFileStarted& onFileStarted,
                               const FileConverter& convert, const BatchStopRequested& stopRequested,
                               const BatchProgressed& onProgress) {
    BatchReport report;
    WorkPlanOptions plan;
    plan.style = request.pathStyle;
    // a dropped folder is passed on like a file, as the drop's name test lets it through
    plan.expandFolders = false;
    const std::vector<WorkItem> items = PlanWork(request.inputPaths, plan);
    for (const SharedCsv& shared : SharedCsvs(items, request.pathStyle))
        report.sharedCsvs.push_back(SharedCsvText(shared));
    ConversionChoices choices;
    choices.settingsPath = request.settingsPath;
    choices.zone = request.zone;
    choices.skipCount = request.skipCount;
    // read once, before the first file: a file changed while the batch runs is not seen
    if (!convert) ReadBatchSettings(choices);
    // the files go one after another, each with every core
    choices.threads = std::max(1u, std::thread::hardware_concurrency());
    NestedArchiveMemory nestedMemory(kNestedArchiveMemory);
    // One reader is kept outside the loop and serves every item of the batch.
    ArchiveReader archives(nestedMemory);
    BatchProgress progress;
    progress.fileCount = items.size();
    for (const WorkItem& item : items) progress.totalBytes += WeightOf(item);
    std::uint64_t doneBefore = 0;  // the weights of the items before the one in flight
    for (std::size_t index = 0; index < items.size(); ++index) {
        // The item at index has not been touched yet, so it counts among those left out: a stop
        // seen at index 2 of 5 leaves 3. fileCount and notConverted together then make up all
        // planned items.
        if (stopRequested && stopRequested()) {
            report.stopped = true;
            report.notConverted = items.size() - index;
            break;
        }
        const WorkItem& item = items[index];
        progress.filesDone = index;
        progress.doneBytes = doneBefore;
        if (onProgress) onProgress(progress);
        Status converted = Status::Success();
        // An item that already failed in planning takes its place in batch order as a failure,
        // without onFileStarted being called for it.
        if (item.kind == WorkItem::Kind::Failed) {
            converted = Status::Failure(item.reason);
        } else {
            // the label is shown, never used as a name
            const BatchFile file{item.where, item.outputPath, MessageText(item.label)};
            if (onFileStarted) onFileStarted(file, index, items.size());
            if (convert) {
                converted =
                    convert(file.inputPath, file.outputPath, request.settingsPath, request.zone, request.skipCount);
            } else {
                // The destination belongs to this item alone and is destroyed at the end of this
                // branch, before the next item starts.
                const std::unique_ptr<CsvDestination> destination = MakeCsvFileDestination(item.outputPath);
                ItemProgress reading(onProgress, progress, WeightOf(item));
                const ConversionResult result =
                    ConvertWorkItem(item, archives, *destination, choices, onProgress ? &reading : nullptr);
                if (!result.ok()) converted = result.status();
            }
        }
        // Added for failed items too, otherwise the bytes of the later ones would start too low.
        doneBefore += WeightOf(item);
        ++report.fileCount;
        if (converted.ok()) {
            ++report.converted;
        } else {
            report.failures.push_back(BatchFailure{item.where, converted.reason()});
        }
    }
    // A completed batch reports its end once more with everything done, even an empty one, which
    // shows as a full bar. A stopped batch stays at its last position.
    if (onProgress && !report.stopped) {
        progress.filesDone = items.size();
        progress.doneBytes = progress.totalBytes;
        onProgress(progress);
    }
    return report;
}

// The stop comes before the join, which would otherwise wait for all remaining files. The worker
// uses this object and may still call the events while the destructor waits, so no event handler
// may block on the thread that destroys it.
DialogBatch::~DialogBatch() {
    RequestStop();
    if (worker_.joinable()) worker_.join();
}

Status DialogBatch::Start(BatchRequest request, Events events, FileConverter convert) {
    if (running_) return Status::Failure(Tr("a batch is already running"));
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (worker_.joinable()) worker_.join();
    // Everything the worker shares is reset before it is launched. A stop requested before Start
    // is thereby forgotten and does not end the new batch.
    stop_ = false;
    report_ = BatchReport{};
    {
        const std::lock_guard<std::mutex> lock(progressMutex_);
        progress_ = BatchProgress{};
        progressTold_ = false;
    }
    // Touched only on the front end's thread: it stays true after the worker has ended, until
    // Finish, and is taken back below when no thread could be created.
    running_ = true;
    try {
        // The closure owns the request, the events and the converter, so the caller need not keep
        // them alive.
        worker_ =
            std::thread([this, request = std::move(request), events = std::move(events), convert = std::move(convert)] {
                try {
                    report_ = RunConversionBatch(
                        request, events.fileStarted, convert, [this] { return stop_.load(); },
                        [this, &events](const BatchProgress& progress) { Progressed(progress, events.progressed); });
                } catch (const std::bad_alloc&) {
                    // what was converted stays; the rest is left out as by a stop
                    report_.stopped = true;
                }
                // Called last, once report_ is written. Finish must not be called from inside this
                // handler, as the worker would then join itself.
                if (events.ended) events.ended();
            });
    } catch (const std::system_error& error) {
        running_ = false;
        return Status::Failure(Format(Tr("cannot start the batch: {0}"), error.what()));
    }
    return Status::Success();
}

// Sets only a flag, which the batch loop reads before its next item; the call returns without
// waiting.
void DialogBatch::RequestStop() { stop_ = true; }

// Stores each progress but calls `tell` only for the first one after a TakeProgress: ten moves in
// between make one call, and the front end then takes the tenth. The call is made after the lock
// is released, so that `tell` may itself call TakeProgress without a deadlock.
void DialogBatch::Progressed(const BatchProgress& progress, const std::function<void()>& tell) {
    bool first = false;
    {
        const std::lock_guard<std::mutex> lock(progressMutex_);
        progress_ = progress;
        first = !progressTold_;
        progressTold_ = true;
    }
    // a front end's queue gets one message however many blocks are read before it is taken
    if (first && tell) tell();
}

BatchProgress DialogBatch::TakeProgress() {
    const std::lock_guard<std::mutex> lock(progressMutex_);
    // Cleared under the same lock as the copy is made, so a move that comes afterwards is told
    // again and no last value is missed.
    progressTold_ = false;
    return progress_;
}

// Joining first makes the worker's writes to report_ visible here. Called early, it blocks until
// the batch ends, as it requests no stop itself. The report is moved out, so a second call does
// not return it again.
BatchReport DialogBatch::Finish() {
    if (worker_.joinable()) worker_.join();
    running_ = false;
    return std::move(report_);
}

namespace {

// The summary's first line, empty when nothing failed, and the lines under it.
struct SummaryLines {
    std::string first;
    std::vector<std::string> rest;
};

SummaryLines FailureSummaryLines(const BatchReport& report) {
    SummaryLines lines;
    if (!report.failures.empty()) {
        const std::size_t count = report.failures.size();
        lines.first = Format(count == 1 ? Tr("{0} file was not converted:") : Tr("{0} files were not converted:"),
                             FormatInt(static_cast<std::int64_t>(count)));
        for (const BatchFailure& failure : report.failures) {
            lines.rest.push_back(MessageText(failure.inputPath) + ": " + MessageText(failure.reason));
        }
    }
    // Added even when nothing failed; `first` is then empty and the summary consists of these
    // lines alone.
    for (const std::string& shared : report.sharedCsvs) lines.rest.push_back(MessageText(shared));
    return lines;
}

std::string JoinSummary(const SummaryLines& lines, std::size_t listed) {
    std::string text = lines.first;
    for (std::size_t i = 0; i < listed && i < lines.rest.size(); ++i) {
        // The break is set only between lines, so a summary without a first line does not begin
        // with a blank one.
        if (!text.empty()) text += '\n';
        text += lines.rest[i];
    }
    return text;
}

}  // namespace

std::string FailureSummaryText(const BatchReport& report) {
    const SummaryLines lines = FailureSummaryLines(report);
    return JoinSummary(lines, lines.rest.size());
}

std::string FailureSummaryShortText(const BatchReport& report, std::size_t listedLines) {
    const SummaryLines lines = FailureSummaryLines(report);
    std::string text = JoinSummary(lines, listedLines);
    // The first line is not counted: 20 lines under it with 15 listed leave 5 for the closing
    // line.
    if (lines.rest.size() > listedLines) {
        text += '\n';
        text += Format(kMoreFailuresText, FormatInt(static_cast<std::int64_t>(lines.rest.size() - listedLines)));
    }
    return text;
}

// Starts with the default number of lines and drops one per round while the measured text is too
// tall; on an area 1080 pixels high the limit is 540. With fewer lines than the default, the first
// rounds yield the same text until the count falls below them. At one line it stops, even if the
// text is still too tall.
std::string FailureSummaryThatFits(const BatchReport& report, int areaHeight, const SummaryHeight& height) {
    std::string text = FailureSummaryShortText(report);
    // long paths wrap into several lines each: fewer of them, down to one, until the text
    // leaves half of the screen to the box's caption, buttons and opened details
    for (std::size_t listed = kSummaryListedLines; listed > 1 && height(text) > areaHeight / 2;) {
        text = FailureSummaryShortText(report, --listed);
    }
    return text;
}

}  // namespace quorlin
