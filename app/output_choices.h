#pragma once
// What the dialogs' output row and output dialog choose: the format, where the files go (beside
// their inputs, into a folder, or all into one file) and what becomes of the cells without
// data. Each front end keeps the choices per user as four texts (the Qt dialog in the
// "[output]" group of quorlin2.conf, the Windows one as values of a registry key); this reads
// them from and writes them to those texts, says them in the instruction label and turns them
// into a batch's options. Plain C++ with no toolkit types.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_core.h"
#include "batch/batch_options.h"
#include "common/path_text.h"
#include "common/result.h"

namespace quorlin {

// Texts of the output row under the two lists, as UTF-8.
inline constexpr const char* kOutputFormatLabelText = "出力形式：";
inline constexpr const char* kOutputPlaceButtonText = "出力先...";

// Texts of the output dialog.
inline constexpr const char* kOutputDialogCaption = "出力先";
inline constexpr const char* kOutputPlaceGroupText = "出力先";
inline constexpr const char* kBesideInputsText = "入力ファイルと同じフォルダ";
inline constexpr const char* kChosenFolderText = "次のフォルダ";
inline constexpr const char* kMergedFileText = "1つのファイルにまとめる（ラスターはモザイク）";
inline constexpr const char* kBrowseText = "参照...";
inline constexpr const char* kNoDataGroupText = "データのないセル";
inline constexpr const char* kLeaveOutText = "出力しない";
inline constexpr const char* kFillText = "次の値で埋める：";
inline constexpr const char* kFillExampleText = "（例：海は 0）";
inline constexpr const char* kOutputOkText = "OK";
inline constexpr const char* kOutputCancelText = "キャンセル";
// The captions of the choosers behind the two browse buttons.
inline constexpr const char* kChooseFolderCaption = "出力先のフォルダを選んでください";
inline constexpr const char* kChooseMergedFileCaption = "まとめるファイル";

// Why the output dialog refuses its answer; {0} is the text as typed.
inline constexpr const char* kBadFillValueText =
    "埋める値「{0}」は数値ではありません。0 や -9999 のように、半角の数字で入力してください。";
inline constexpr const char* kNoFolderText = "出力先のフォルダを入力するか、「参照...」で選んでください。";
inline constexpr const char* kNoMergedFileText = "まとめるファイルの名前を入力するか、「参照...」で選んでください。";
inline constexpr const char* kNotFullPathText =
    "「{0}」はフォルダから始まるパスではありません。{1} のように、完全なパスで入力してください。";
// The choices could not be kept for the next start; {0} is the file or key they go to.
inline constexpr const char* kChoicesNotKeptText =
    "出力の設定を {0} に保存できません。次の起動では元の設定に戻ります。";
// Why a batch is refused: {0} the skip count, {1} the format's name.
inline constexpr const char* kRasterSkipText =
    "スキップ数「{0}」は CSV の点を間引くためのものです。{1} はすべてのセルを書き出すので、スキップ数 0 "
    "を選んでください。";
// Why a Windows dialog built without the raster writer offers no raster format, shown on its
// format list.
inline constexpr const char* kRasterUnavailableText =
    "Windows 版はまだ GeoTIFF・COG を書き出せません。CSV を選んでください。";

// The instruction label when the output is not CSVs beside the inputs: {0} the format's name,
// {1} the folder or the merged file. The short forms leave the first clause out, for a path
// that does not fit otherwise.
inline constexpr const char* kInstructionBesideText =
    "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、同じフォルダに{0}が作成されます。";
inline constexpr const char* kInstructionFolderText =
    "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、{0}が作成されます。出力先: {1}";
inline constexpr const char* kInstructionFolderShortText =
    "XMLファイルを処理ボタンまたはドロップ後、{0}が作成されます。出力先: {1}";
inline constexpr const char* kInstructionMergeText =
    "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、1つのファイル {1} にまとめます。";
inline constexpr const char* kInstructionMergeShortText =
    "XMLファイルを処理ボタンまたはドロップ後、1つのファイル {1} にまとめます。";
inline constexpr const char* kInstructionMosaicText =
    "座標系を選択して、XMLファイルを処理ボタンまたはドロップ後、1つの{0}モザイク {1} にまとめます。";
inline constexpr const char* kInstructionMosaicShortText =
    "XMLファイルを処理ボタンまたはドロップ後、1つの{0}モザイク {1} にまとめます。";

// The group and keys under which the choices are kept.
inline constexpr const char* kOutputGroup = "output";
inline constexpr const char* kFormatKey = "format";
inline constexpr const char* kFolderKey = "folder";
inline constexpr const char* kMergeKey = "merge";
inline constexpr const char* kFillKey = "fill";

struct OutputChoices {
    OutputFormat format = OutputFormat::Csv;
    std::string folder;          // empty: each file beside its input
    std::string merge;           // not empty: every input into this one file (CSV, or a raster mosaic)
    std::optional<double> fill;  // the elevation (metres) of the cells without data; none: left out
};

// The choices as they are kept: "csv", "geotiff" or "cog"; the folder; the merged file; the
// fill value as decimal text. An empty text is the default of its key.
struct OutputChoiceTexts {
    std::string format;
    std::string folder;
    std::string merge;
    std::string fill;
};

// An item of the format list, in list order: what it shows and what is kept for it.
struct OutputFormatItem {
    OutputFormat format;
    const char* shown;
    const char* stored;
};
inline constexpr OutputFormatItem kOutputFormatItems[] = {
    {OutputFormat::Csv, "CSV", "csv"},
    {OutputFormat::GeoTiff, "GeoTIFF", "geotiff"},
    {OutputFormat::Cog, "COG", "cog"},
    {OutputFormat::TerrainRgb, "Terrain-RGB (GeoTIFF)", "terrain-rgb"},
    {OutputFormat::MBTiles, "タイル (MBTiles)", "mbtiles"},
};

// The index of `format` in kOutputFormatItems.
std::size_t OutputFormatIndex(OutputFormat format);

// The kept texts of `choices`; the folder is left empty when a merged file is chosen, so that
// the texts name one place.
OutputChoiceTexts TextsOf(const OutputChoices& choices);

// The choices the kept texts name. A text that names nothing (a format of another program, a
// fill that is no finite number, a path that is no full path) gives its key's default, so a
// garbled file never converts to a format or a place nobody chose.
OutputChoices ChoicesFromTexts(const OutputChoiceTexts& texts, PathStyle style = PathStyle::Native);

// The fill value a user typed: a finite decimal number, blanks around it allowed. Fails with a
// message that names the text.
Result<double> FillValueFromText(std::string_view text);

// The fill value as the output dialog shows it and as it is kept: the shortest text that reads
// back as the same number.
std::string FillValueText(double value);

// `path` with its extension swapped for the format's when it has another format's (".csv",
// ".tif", ".mbtiles"), so that a merged file chosen for CSV becomes a GeoTIFF mosaic beside it when the
// format changes; any other name stays as it is.
std::string MergePathForFormat(const std::string& path, OutputFormat format, PathStyle style = PathStyle::Native);

// What the output dialog's choice of place is.
enum class OutputPlace { BesideInputs, Folder, MergedFile };

OutputPlace PlaceOf(const OutputChoices& choices);

// What the output dialog holds when OK is pressed.
struct OutputDialogAnswer {
    OutputPlace place = OutputPlace::BesideInputs;
    std::string folderText;
    std::string mergeText;
    bool fill = false;
    std::string fillText;
};

// The choices of an answer, the format kept from `current`; the texts of the places not
// chosen are not looked at. Fails with a message naming what is missing or wrong: a chosen
// place without a path or with a path that is not full, a fill text that is no number.
Result<OutputChoices> ChoicesFromAnswer(const OutputChoices& current, const OutputDialogAnswer& answer,
                                        PathStyle style = PathStyle::Native);

// The instruction label's text for the choices: kInstructionText for CSVs beside their inputs;
// otherwise what is made and where ("…出力先: D:\out", "…1つのファイル m.csv にまとめます。"). A
// path too long for the label loses characters from its middle ("…") until it fits; without
// `fits`, the whole text.
std::string InstructionLabelText(const OutputChoices& choices, const LabelFits& fits = {});

// `options` with the output choices: format, output folder, merged file and fill value.
void ApplyOutputChoices(const OutputChoices& choices, BatchOptions& options);

// The options of a dialog's batch: its inputs in order, the settings file, the zone and skip
// count of the lists, and the output choices. Fails with a message when they do not go
// together (a skip count with a raster format, which keeps every cell).
Result<BatchOptions> BatchOptionsFor(std::vector<std::string> inputs, std::string settingsPath, std::int32_t zone,
                                     std::int32_t skipCount, const OutputChoices& choices,
                                     PathStyle style = PathStyle::Native);

}  // namespace quorlin
