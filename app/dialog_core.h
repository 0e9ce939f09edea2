#pragma once
// What the main dialog decides and does without a window, shared by the Qt dialog on Linux and
// the native dialog on Windows: the contents of its two lists, the batch choices taken from
// their selected items, the filter for dropped names, and the batch run with its failures.
// Plain C++ with no toolkit types; the batch runs on a worker thread while the window stays
// responsive.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch/batch_options.h"
#include "common/message_catalogue.h"
#include "common/result.h"
#include "common/status.h"
#include "convert/output_naming.h"
#include "quorlin_version.h"

namespace quorlin {

// Texts of the main dialog and the About box, as UTF-8.
inline constexpr const char* kMainDialogCaption = "基盤地図情報 数値標高モデル >> CSV";
inline constexpr const char* kInstructionText =
    "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、同じフォルダにCSVが作成されます。";
inline constexpr const char* kCoordinateLabelText = "座標系：";
inline constexpr const char* kSkipLabelText = "スキップ数：";
inline constexpr const char* kProcessButtonText = "処理";
inline constexpr const char* kExitButtonText = "終了";
inline constexpr const char* kAboutMenuText = "バージョン情報 quorlin2(&A)...";
inline constexpr const char* kAboutCaption = "バージョン情報 quorlin2";
// "quorlin2 Version 1.0": MAJOR.MINOR of PROJECT_VERSION
inline constexpr const char* kAboutVersionText = QUORLIN_ABOUT_VERSION_TEXT;
inline constexpr const char* kAboutOkText = "OK";
// The file types the open dialog offers, in this order, and their patterns: DEM files with
// the ZIP archives they come in first, as most tiles arrive zipped; then the XML files alone;
// then every file, for a tile saved under another name.
inline constexpr const char* kOpenFilterArchiveDescription = "DEMファイル (*.xml *.zip)";
inline constexpr const char* kOpenFilterArchivePattern = "*.xml;*.zip";
inline constexpr const char* kOpenFilterDescription = "xmlファイル (*.xml)";
inline constexpr const char* kOpenFilterPattern = "*.xml";
inline constexpr const char* kOpenFilterAllDescription = "すべてのファイル (*.*)";
inline constexpr const char* kOpenFilterAllPattern = "*.*";
// The message when the edit field of a list names none of its items; {0} is the typed text.
inline constexpr const char* kNoCoordinateEntryText = "座標系「{0}」は一覧にありません。一覧から選んでください。";
inline constexpr const char* kNoSkipEntryText =
    "スキップ数「{0}」は一覧にありません。0 から 100 までの一覧から選んでください。";
// The message at start when the settings file cannot be read; {0} its path, {1} the reason.
inline constexpr const char* kSettingsProblemText =
    "設定ファイル {0} を読み込めません（{1}）。\n座標系は BL（緯度経度）だけを選べます。"
    "平面直角座標系を使うには、プログラムと同じフォルダに quorlin.ini を置いてください。";
// The last line of a shortened failure summary; {0} is how many lines were left out of it.
// Marked for the catalogue, as the summary's other lines are, so that it follows the UI's
// language ("ほか {0} 件" in Japanese).
inline constexpr const char* kMoreFailuresText = N_("and {0} more");
// The failure summary's lines shown in its message box at most; the rest are in its details.
inline constexpr std::size_t kSummaryListedLines = 15;

// Whether a text fits the label it goes into, measured in the label's font at its size.
using LabelFits = std::function<bool(const std::string& text)>;

// Pixels of 4 horizontal and of 8 vertical dialog units: a quarter of the font's average
// character width across, an eighth of its height down.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A rectangle given in dialog units, in pixels, with the rounding the Windows dialog manager
// uses: each of the four numbers on its own, rounded half away from zero.
PixelRect DialogRectToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

// A static text of a dialog template: its box in dialog units; `wraps` for a multi-line text.
struct TemplateTextBox {
    int width = 0;
    int height = 0;
    bool wraps = false;
};

// The pixel size of text `index` in the dialog's real font: on one line when wrapWidth is 0,
// else broken at words into lines of at most wrapWidth pixels.
using TextExtent = std::function<PixelRect(std::size_t index, int wrapWidth)>;

// `units`, widened per axis just enough that every one-line text fits its box, then heightened
// so that every wrapped text fits its box at the width that results. The Japanese glyphs of
// the fonts that stand in for the template's font are wider than its own, and a clipped
// label would hide the instructions; positions keep their proportions as all scale alike.
DialogBaseUnits FitDialogUnits(DialogBaseUnits units, const std::vector<TemplateTextBox>& texts,
                               const TextExtent& extent);

// Where a window of `size` goes to be centred on `owner`, moved back inside `area` (the work
// area of the owner's screen) as far as it fits, the top-left corner kept on it when not.
PixelRect CentredOn(const PixelRect& owner, const PixelRect& area, int width, int height);

// The command id of the About item; the system menu uses the low four bits of a command for
// its own purposes, so commands 16 to 31 all mean About.
inline constexpr unsigned kAboutCommand = 16;
inline constexpr bool IsAboutCommand(unsigned command) { return (command & ~0xFu) == kAboutCommand; }

// The item both lists select when they are filled.
inline constexpr int kInitialListSelection = 0;

// The coordinate-system list: "BL", then the key of every "[coordinate]" entry of the settings
// file in file order (the first piece of the line with "=" as delimiter; a line without "=" is
// taken whole). Only "BL" when the file is missing or cannot be read to its end.
std::vector<std::string> CoordinateListItems(const std::string& settingsPath);

// What the dropped-down coordinate-system list shows for an item: "BL（緯度経度）", and a zone
// key with its region, "9（東京都など）"; any other item as it is. Only the shown text: the
// item, and what the batch reads from it, stay the key.
std::string CoordinateItemShown(std::string_view item);

// The tip of a coordinate-system item: what "BL" is, or the zone and its region ("平面直角座標系
// 第9系（東京都など）"); empty for an item that names no zone of the list's.
std::string CoordinateItemTip(std::string_view item);

// The skip-count list: "0", "1", ... "100".
std::vector<std::string> SkipListItems();

// The zone a coordinate-list text stands for: its leading whole number ("BL" gives 0, "7"
// gives 7); anything outside 0..19 gives 0, geographic output.
std::int32_t ZoneFromListText(std::string_view text);

// What one batch runs with, read once from the lists before the first file.
struct BatchChoices {
    std::int32_t zone = 0;       // 0 latitude/longitude, 1..19 a plane rectangular zone
    std::int32_t skipCount = 0;  // 0 keeps every cell
};

// The choices from the texts of the two lists' selected items; std::nullopt for a list with no
// selected item, which fails with a reason naming that list. Text typed into a list's edit
// field is never passed here: only the selected item counts.
Result<BatchChoices> ChoicesFromSelection(const std::optional<std::string>& coordinateText,
                                          const std::optional<std::string>& skipText);

// What a list holds when a batch is asked for: the text of its edit field and its items.
struct ListInput {
    std::string editText;
    std::vector<std::string> items;
};

// The choices of both lists and the items they name.
struct ListChoices {
    BatchChoices choices;
    std::size_t coordinateIndex = 0;
    std::size_t skipIndex = 0;
};

// The index of the first item equal to `text`; std::nullopt when no item is.
std::optional<std::size_t> ItemNamedBy(std::string_view text, const std::vector<std::string>& items);

// The choices from what the lists' edit fields say: each text must equal one of its list's
// items (the front end then selects that item), so that a typed "20" is never converted in
// the zone chosen before, nor as geographic output. Fails with a message naming the list and
// the text when it names no item.
Result<ListChoices> ChoicesFromLists(const ListInput& coordinate, const ListInput& skip);

// The message for a settings file that cannot be read, naming its path and why; empty when
// it can be read.
std::string SettingsProblemMessage(const std::string& settingsPath);

// True when the last three bytes of path are "xml" or "XML" (no dot needed); on Windows, whose
// names ignore their case, "Xml" too (IsDemName).
bool EndsInXml(std::string_view path);

// The dropped paths that end in "xml" or "XML", in their order.
std::vector<std::string> KeepXmlPaths(std::vector<std::string> paths);

// The dropped paths that end in "xml", "XML", "zip" or "ZIP" (ZIP archives of DEM files), in
// their order; the same exact test of the last three bytes. A folder is kept whatever its
// name: the batch converts the DEM files below it, as the command line does.
std::vector<std::string> KeepDroppedPaths(std::vector<std::string> paths);

// One file of a batch: where its CSV goes and what the label shows while it is converted.
struct BatchFile {
    std::string inputPath;
    std::string outputPath;  // same folder, file name up to its first dot, ".csv"
    std::string label;       // the output's name without folder and extension, as shown:
                             // control characters as \xNN (see common/message_text.h)
};

BatchFile PlanBatchFile(std::string_view inputPath, PathStyle style = PathStyle::Native);

struct BatchFailure {
    std::string inputPath;
    std::string reason;
};

struct BatchReport {
    std::size_t fileCount = 0;  // files converted or failed
    std::size_t converted = 0;
    std::vector<BatchFailure> failures;  // in batch order
    bool stopped = false;                // a stop request ended the batch before its last file
    std::size_t notConverted = 0;        // files the stop left out
    // CSVs that more than one input wrote, the later one's kept: SharedCsvText of each
    std::vector<std::string> sharedCsvs;
    std::uint64_t cells = 0;  // the cells the converted files wrote
    // where the output went: the merged file; else the one folder every converted file's output
    // went into; empty when they went into several (each beside its input)
    std::string outputPlace;
};

// What the label says after a batch that converted files: how many, their cells, and where they
// went, the place shortened as FitByShortening does; empty when none was converted.
std::string BatchDoneText(const BatchReport& report, const LabelFits& fits = {});

// Told just before file `index` (from 0) of `count` is converted, on the worker that converts
// it (files go side by side, so several workers may tell at once); a front end shows the
// latest file.label in its label from then on. Archives are opened before the first file to
// list their members, so `count` holds every member from the start. A member's inputPath is
// "archive.zip!member.xml". A mosaic's writing, once every file is read, is told the same
// way, with `index` equal to `count` and a label that names the mosaic being written.
using BatchFileStarted = std::function<void(const BatchFile& file, std::size_t index, std::size_t count)>;

// How far a batch has come: the files before the one in flight, and the bytes of DEM text of
// the files done and what is read of the one in flight, out of the bytes of all its files. A
// file whose size is not known (or a failed one) weighs one byte, so a batch of such files
// still moves file by file. `doneBytes` never goes back and never passes `totalBytes`.
struct BatchProgress {
    std::size_t filesDone = 0;
    std::size_t fileCount = 0;
    std::uint64_t doneBytes = 0;
    std::uint64_t totalBytes = 0;
};

// The steps of a progress bar: bytes would overflow its int range in a batch of a few GB.
inline constexpr int kProgressBarSteps = 1000;

// Where a bar of kProgressBarSteps steps stands for `progress`: its share of the bytes,
// rounded down, so it is full only at the end.
int ProgressBarPosition(const BatchProgress& progress);

// The bar's text: files done out of all, "1 / 3".
std::string ProgressBarText(const BatchProgress& progress);

// `compose(name)`, with `name` (UTF-8) losing characters from its middle ("…") until the text
// fits: a third of what is kept from its start, the rest from its end, where a file's own
// name is. The whole text when it fits or without `fits`; "…" alone in it when nothing fits.
std::string FitByShortening(std::string_view name, const std::function<std::string(std::string_view)>& compose,
                            const LabelFits& fits);

// What the label says of the file in flight: its label, shortened as FitByShortening does.
std::string CurrentFileLabel(std::string_view label, const LabelFits& fits = {});

// What the label says once a stop is asked for: the batch ends after the file `label`,
// shortened as FitByShortening does (the real names of GSI tiles make it wrap).
std::string StoppingLabel(std::string_view label, const LabelFits& fits = {});

// The life of one batch of a dialog, the same for every front end: Start runs it on a worker
// thread; the front end hears of each file and of the end on the batch's threads and hands
// them to its own; a close of the window meanwhile is a stop request, which lets the files in
// flight finish; Finish, on the front end's thread, ends it with the report (failures in input
// order). Start, Running and Finish belong to the front end's thread.
class DialogBatch {
public:
    struct Events {
        BatchFileStarted fileStarted;  // on the worker thread, before each file
        // on the worker thread when the progress has moved since the front end last took it
        // (TakeProgress): once, however often it moves before the front end comes to it
        std::function<void()> progressed;
        std::function<void()> ended;  // on the worker thread, once, after the last file
    };

    DialogBatch() = default;
    // Stops a batch still running after its file in flight and waits for it.
    ~DialogBatch();
    DialogBatch(const DialogBatch&) = delete;
    DialogBatch& operator=(const DialogBatch&) = delete;

    // Runs the batch `options` asks for (RunBatch: its files side by side on the cores) on a
    // worker thread; fails while a batch is running (from Start to Finish).
    Status Start(BatchOptions options, Events events);
    // The batch stops after the file in flight; from any thread, also when none is running.
    void RequestStop();
    bool Running() const { return running_; }
    bool StopRequested() const { return stop_.load(); }
    // After `ended`: waits for the worker and hands over the report; the next batch may start.
    BatchReport Finish();
    // The latest progress, from any thread; the next move tells `progressed` again.
    BatchProgress TakeProgress();

private:
    class Handler;
    void Progressed(const BatchProgress& progress, const std::function<void()>& tell);

    std::atomic<bool> stop_{false};
    std::mutex progressMutex_;
    BatchProgress progress_;     // the latest, under progressMutex_
    bool progressTold_ = false;  // `progressed` was called and TakeProgress has not come since
    bool running_ = false;
    BatchReport report_;  // written by the worker, read after it is joined
    std::thread worker_;
};

// The message shown after a batch with failures or a stop: how many files a stop left out;
// then a line with how many files were not converted and the folder that holds them all, then
// one line "<path>: <reason>" per failure, the path below that folder; then the CSVs that more
// than one input wrote, one line each. Control characters show as \xNN so that no name can
// break or forge a line. Empty when nothing failed, nothing was left out and every CSV had one
// input.
std::string FailureSummaryText(const BatchReport& report);

// The failure summary for a message box, which must stay on the screen: the first line, at
// most `listedLines` of the lines under it and, when some are left out, "and N more" with N the
// lines left out. Equal to FailureSummaryText when nothing is left out.
std::string FailureSummaryShortText(const BatchReport& report, std::size_t listedLines = kSummaryListedLines);

// The pixel height of a summary text as its box wraps it, in the box's font.
using SummaryHeight = std::function<int(const std::string& text)>;

// The failure summary for a box on a work area `areaHeight` pixels high: FailureSummaryShortText
// with as many of its kSummaryListedLines as keep the text within half that height (long paths
// wrap), at least one.
std::string FailureSummaryThatFits(const BatchReport& report, int areaHeight, const SummaryHeight& height);

}  // namespace quorlin
