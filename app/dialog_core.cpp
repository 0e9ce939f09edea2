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
#include "common/path_text.h"
#include "common/platform_folder.h"
#include "batch/batch_run.h"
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

namespace {

// The regions of the nineteen zones of Japan's plane rectangular coordinate system, by zone.
constexpr const char* kZoneRegions[] = {
    "長崎県など",       "福岡県など",       "山口県など",       "香川県など",     "兵庫県など",
    "京都府など",       "石川県など",       "新潟県など",       "東京都など",     "青森県など",
    "北海道・小樽など", "北海道・札幌など", "北海道・網走など", "東京都・小笠原", "沖縄県・那覇など",
    "沖縄県・石垣など", "沖縄県・大東",     "東京都・沖ノ鳥島", "東京都・南鳥島",
};

// The zone an item of the coordinate-system list names, as the batch reads it; 0 for none.
std::int32_t ZoneOfItem(std::string_view item) { return item == "BL" ? 0 : ZoneFromListText(item); }

}  // namespace

std::string CoordinateItemShown(std::string_view item) {
    if (item == "BL") return "BL (緯度経度)";
    const std::int32_t zone = ZoneOfItem(item);
    if (zone == 0) return std::string(item);
    return std::string(item) + " (" + kZoneRegions[zone - 1] + ")";
}

std::string CoordinateItemTip(std::string_view item) {
    if (item == "BL") return "緯度経度（度）で出力します";
    const std::int32_t zone = ZoneOfItem(item);
    if (zone == 0) return {};
    return "平面直角座標系 第" + FormatInt(zone) + "系（" + kZoneRegions[zone - 1] + "）";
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
        if (EndsInXml(path) || IsArchiveName(path) || IsFolder(path)) kept.push_back(std::move(path));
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

namespace {

// The code points of UTF-8 text, each as its bytes; a stray byte is one on its own.
std::vector<std::string_view> CodePoints(std::string_view text) {
    std::vector<std::string_view> points;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        points.push_back(text.substr(i, end - i));
        i = end;
    }
    return points;
}

// `points` with all but `keep` of them taken out of the middle and "…" in their place.
std::string Shortened(const std::vector<std::string_view>& points, std::size_t keep) {
    const std::size_t head = keep / 3;
    const std::size_t tail = keep - head;
    std::string text;
    for (std::size_t i = 0; i < head; ++i) text += points[i];
    text += "…";
    for (std::size_t i = points.size() - tail; i < points.size(); ++i) text += points[i];
    return text;
}

}  // namespace

std::string FitByShortening(std::string_view name, const std::function<std::string(std::string_view)>& compose,
                            const LabelFits& fits) {
    const std::string whole = compose(name);
    if (!fits || fits(whole)) return whole;
    const std::vector<std::string_view> points = CodePoints(name);
    for (std::size_t keep = points.size(); keep-- > 0;) {
        const std::string text = compose(Shortened(points, keep));
        if (fits(text)) return text;
    }
    return compose("…");
}

std::string CurrentFileLabel(std::string_view label, const LabelFits& fits) {
    return FitByShortening(
        label, [](std::string_view name) { return std::string(name); }, fits);
}

std::string StoppingLabel(std::string_view label, const LabelFits& fits) {
    return FitByShortening(
        label, [](std::string_view name) { return Format(Tr("stopping after {0}"), std::string(name)); }, fits);
}

namespace {

// The folder shown for a place: without its trailing separator unless it is a root.
std::string ShownFolder(std::string folder) {
    while (folder.size() > 1 && IsSeparator(folder.back()) && !(folder.size() == 3 && folder[1] == ':')) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

std::string BatchDoneText(const BatchReport& report, const LabelFits& fits) {
    if (report.converted == 0) return {};
    const std::string files = FormatInt(static_cast<std::int64_t>(report.converted));
    const std::string cells = FormatGroupedCount(report.cells);
    if (report.outputPlace.empty()) {
        return Format(report.converted == 1 ? Tr("{0} file converted, {1} cells, beside its input.")
                                            : Tr("{0} files converted, {1} cells, each beside its input."),
                      files, cells);
    }
    const std::string pattern = report.converted == 1 ? Tr("{0} file converted, {1} cells. Output: {2}")
                                                      : Tr("{0} files converted, {1} cells. Output: {2}");
    return FitByShortening(
        MessageText(report.outputPlace),
        [&](std::string_view place) { return Format(pattern, files, cells, std::string(place)); }, fits);
}

// The batch as a dialog hears of it: the file that began last for the label, the bytes read
// across the batch for the bar, and the report with the failures in input order. A mosaic,
// written once every file is read, weighs as much on the bar as all their reading, and its
// writing is told as the label's last "file".
class DialogBatch::Handler final : public BatchEvents {
public:
    Handler(DialogBatch& owner, Events& events, std::string mergePath, bool writesMosaic)
        : owner_(owner), events_(events), writesMosaic_(writesMosaic), mergePath_(std::move(mergePath)) {}

    void Planned(const BatchPlan& plan) override {
        items_ = &plan.items;
        const std::lock_guard<std::mutex> lock(mutex_);
        progress_.fileCount = plan.items.size();
        for (const WorkItem& item : plan.items) readBytes_ += WeightOf(item);
        progress_.totalBytes = writesMosaic_ ? 2 * readBytes_ : readBytes_;
        TellLocked();
    }
    void OutputWriting(const std::string& where, double fraction) override {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            first = !writingTold_;
            writingTold_ = true;
            written_ = static_cast<std::uint64_t>(static_cast<double>(readBytes_) * std::clamp(fraction, 0.0, 1.0));
            TellLocked();
        }
        if (first && events_.fileStarted) {
            const BatchFile file{where, where, Format(Tr("writing {0}"), MessageText(BaseName(where)))};
            events_.fileStarted(file, items_->size(), items_->size());
        }
    }
    void SharedOutput(const SharedCsv& shared) override { report_.sharedCsvs.push_back(SharedCsvText(shared)); }
    void FileStarted(std::size_t index, std::size_t worker) override {
        const WorkItem& item = (*items_)[index];
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (inFlight_.size() <= worker) inFlight_.resize(worker + 1);
            inFlight_[worker] = 0;
        }
        if (item.kind == WorkItem::Kind::Failed) return;
        // the label is shown, never used as a name
        const BatchFile file{item.where, item.outputPath, MessageText(item.label)};
        if (events_.fileStarted) events_.fileStarted(file, index, items_->size());
    }
    void FileRead(std::size_t index, std::size_t worker, std::uint64_t bytesRead, std::uint64_t totalBytes) override {
        const std::uint64_t weight = WeightOf((*items_)[index]);
        // the file may have changed since the batch was planned: its share of what it holds now
        const std::uint64_t share =
            totalBytes == 0 ? std::min(bytesRead, weight)
            : bytesRead >= totalBytes
                ? weight
                : static_cast<std::uint64_t>(static_cast<double>(weight) * static_cast<double>(bytesRead) /
                                             static_cast<double>(totalBytes));
        const std::lock_guard<std::mutex> lock(mutex_);
        if (inFlight_.size() <= worker) inFlight_.resize(worker + 1);
        // a second pass over the input starts again from its beginning: the bar stays
        if (share <= inFlight_[worker]) return;
        inFlight_[worker] = share;
        TellLocked();
    }
    void FileDone(std::size_t index, std::size_t worker, const FileOutcome&) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (worker < inFlight_.size()) inFlight_[worker] = 0;
        done_ += WeightOf((*items_)[index]);
        ++progress_.filesDone;
        TellLocked();
    }
    void FileReported(std::size_t index, const FileOutcome& outcome) override {
        if (outcome.notStarted) {
            ++report_.notConverted;
            return;
        }
        ++report_.fileCount;
        if (outcome.ok) {
            ++report_.converted;
            report_.cells += outcome.cells;
            NoteOutput((*items_)[index].outputPath);
        } else if (!outcome.lostWithMerge) {
            report_.failures.push_back(BatchFailure{(*items_)[index].where, outcome.reason});
        }
    }
    void OutputFailed(const std::string& where, const std::string& reason, std::uint64_t files) override {
        report_.fileCount += files;
        report_.failures.push_back(BatchFailure{where, reason});
    }
    void ConvertedLost() override { report_.converted = 0; }
    void Stopped(std::uint64_t) override { report_.stopped = true; }
    bool StopRequested() override { return owner_.stop_.load(); }

    // After the batch: the bar full unless it was stopped.
    BatchReport Finish() {
        report_.outputPlace = !mergePath_.empty() ? mergePath_ : severalFolders_ ? std::string() : ShownFolder(folder_);
        if (!report_.stopped) {
            const std::lock_guard<std::mutex> lock(mutex_);
            progress_.filesDone = progress_.fileCount;
            done_ = progress_.totalBytes;
            std::fill(inFlight_.begin(), inFlight_.end(), 0);
            TellLocked();
        }
        return std::move(report_);
    }

private:
    // The folder of a converted file's output, for the report's place.
    void NoteOutput(const std::string& outputPath) {
        const std::string folder = FolderOf(outputPath);
        if (report_.converted == 1) {
            folder_ = folder;
        } else if (folder != folder_) {
            severalFolders_ = true;
        }
    }

    void TellLocked() {
        BatchProgress progress = progress_;
        progress.doneBytes = done_;
        for (const std::uint64_t share : inFlight_) progress.doneBytes += share;
        progress.doneBytes += written_;
        progress.doneBytes = std::min(progress.doneBytes, progress.totalBytes);
        // never back: a file that weighs more now than planned moves the bar no further
        progress.doneBytes = std::max(progress.doneBytes, told_);
        told_ = progress.doneBytes;
        owner_.Progressed(progress, events_.progressed);
    }

    DialogBatch& owner_;
    Events& events_;
    const std::vector<WorkItem>* items_ = nullptr;
    std::mutex mutex_;
    BatchProgress progress_;
    std::uint64_t done_ = 0;               // the weights of the items done
    std::vector<std::uint64_t> inFlight_;  // what is read of each worker's item, as weight
    std::uint64_t told_ = 0;
    bool writesMosaic_ = false;
    std::uint64_t readBytes_ = 0;  // the weights of all items
    std::uint64_t written_ = 0;    // how far the mosaic is written, as weight out of readBytes_
    bool writingTold_ = false;
    BatchReport report_;  // on the thread that runs the batch
    std::string mergePath_;
    std::string folder_;  // of the first converted file's output
    bool severalFolders_ = false;
};

// The stop comes before the join, which would otherwise wait for all remaining files. The worker
// uses this object and may still call the events while the destructor waits, so no event handler
// may block on the thread that destroys it.
DialogBatch::~DialogBatch() {
    RequestStop();
    if (worker_.joinable()) worker_.join();
}

Status DialogBatch::Start(BatchOptions options, Events events) {
    if (running_) return Status::Failure(Tr("a batch is already running"));
    if (worker_.joinable()) worker_.join();
    stop_ = false;
    report_ = BatchReport{};
    {
        const std::lock_guard<std::mutex> lock(progressMutex_);
        progress_ = BatchProgress{};
        progressTold_ = false;
    }
    running_ = true;
    try {
        worker_ = std::thread([this, options = std::move(options), events = std::move(events)]() mutable {
            Handler handler(*this, events, options.mergePath,
                            IsRasterFormat(options.format) && !options.mergePath.empty());
            try {
                const BatchSummary summary = RunBatch(options, handler);
                report_ = handler.Finish();
                if (summary.refused) report_.failures.push_back(BatchFailure{std::string(), summary.refusal});
            } catch (const std::bad_alloc&) {
                // what was converted stays; the rest is left out as by a stop
                report_ = handler.Finish();
                report_.stopped = true;
            }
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

// The folder, with its trailing separator, that holds every path of `failures` that names
// one; empty when none does, or when only a root holds them all.
std::string CommonFolder(const std::vector<BatchFailure>& failures) {
    std::optional<std::string> common;
    for (const BatchFailure& failure : failures) {
        if (failure.inputPath.empty()) continue;
        const std::string folder = FolderOf(failure.inputPath);
        if (!common) {
            common = folder;
            continue;
        }
        std::size_t same = 0;
        while (same < common->size() && same < folder.size() && (*common)[same] == folder[same]) ++same;
        // back to the last separator both share
        while (same > 0 && !IsSeparator((*common)[same - 1])) --same;
        common->resize(same);
    }
    if (!common || common->empty()) return {};
    std::size_t separators = 0;
    for (const char c : *common) separators += IsSeparator(c) ? 1 : 0;
    return separators > 1 ? *common : std::string();
}

SummaryLines FailureSummaryLines(const BatchReport& report) {
    SummaryLines lines;
    if (report.stopped && report.notConverted > 0) {
        lines.first = Format(report.notConverted == 1 ? Tr("interrupted: {0} file left unconverted")
                                                      : Tr("interrupted: {0} files left unconverted"),
                             FormatInt(static_cast<std::int64_t>(report.notConverted)));
    }
    if (!report.failures.empty()) {
        const std::size_t count = report.failures.size();
        const std::string folder = CommonFolder(report.failures);
        const std::string counted = FormatInt(static_cast<std::int64_t>(count));
        if (!lines.first.empty()) lines.first += '\n';
        lines.first +=
            folder.empty()
                ? Format(count == 1 ? Tr("{0} file was not converted:") : Tr("{0} files were not converted:"), counted)
                : Format(count == 1 ? Tr("{0} file in {1} was not converted:")
                                    : Tr("{0} files in {1} were not converted:"),
                         counted, MessageText(ShownFolder(folder)));
        for (const BatchFailure& failure : report.failures) {
            const std::string_view path = failure.inputPath;
            const std::string_view below = folder.empty() || path.empty() ? path : path.substr(folder.size());
            lines.rest.push_back(MessageText(below) + ": " + MessageText(failure.reason));
        }
    }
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
    if (lines.rest.size() > listedLines) {
        text += '\n';
        text += Format(Tr(kMoreFailuresText), FormatInt(static_cast<std::int64_t>(lines.rest.size() - listedLines)));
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
