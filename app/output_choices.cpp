/*
 * Builds an OutputChoices from kept texts or from the output dialog's answer, and turns one back
 * into texts, a label or batch options. Text from outside is checked on the way in:
 * ChoicesFromTexts drops what it can't use, while ChoicesFromAnswer fails with a message for the
 * user. Nothing is held between calls. One rule runs through the code: a merged file, when set,
 * outranks a folder, and PlaceOf, TextsOf, ChoicesFromTexts and ApplyOutputChoices must keep
 * agreeing on it.
 */
#include "app/output_choices.h"

#include <cmath>
#include <utility>

#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/number_text.h"

namespace quorlin {
namespace {

const char* ShownName(OutputFormat format) { return kOutputFormatItems[OutputFormatIndex(format)].shown; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The label from `pattern` and then `shortPattern` with the whole path, then the short one with
// ever less of the path until it fits; the shortest when nothing does.
std::string FittedLabel(const char* pattern, const char* shortPattern, const std::string& format,
                        const std::string& path, const LabelFits& fits) {
    // The long pattern gets one try with the whole path; only when it is too long does the short
    // pattern come in, and from then on just the path shrinks. An empty `fits` ends it here, since
    // calling an empty std::function would throw.
    const std::string whole = Format(pattern, format, path);
    if (!fits || fits(whole)) return whole;
    return FitByShortening(
        path, [&](std::string_view shown) { return Format(shortPattern, format, std::string(shown)); }, fits);
}

}  // namespace

std::size_t OutputFormatIndex(OutputFormat format) {
    for (std::size_t i = 0; i < std::size(kOutputFormatItems); ++i) {
        if (kOutputFormatItems[i].format == format) return i;
    }
    // A format that is not in the table counts as the first item, CSV, so callers can index the
    // table with the result unchecked.
    return 0;
}

OutputChoiceTexts TextsOf(const OutputChoices& choices) {
    OutputChoiceTexts texts;
    texts.format = kOutputFormatItems[OutputFormatIndex(choices.format)].stored;
    texts.merge = choices.merge;
    // A folder set beside a merged file is not kept: merge "/a/m.csv" with folder "/b" gives an
    // empty folder text.
    if (choices.merge.empty()) texts.folder = choices.folder;
    if (choices.fill) texts.fill = FillValueText(*choices.fill);
    return texts;
}

OutputChoices ChoicesFromTexts(const OutputChoiceTexts& texts, PathStyle style) {
    OutputChoices choices;
    for (const OutputFormatItem& item : kOutputFormatItems) {
        // No match leaves the default format, CSV; the comparison is exact, so "COG" is not taken
        // for "cog".
        if (texts.format == item.stored) choices.format = item.format;
    }
    // The merged file is tried first, and a merge text that is no full path does not hide a good
    // folder: "m.csv" with folder "/home/user/dem" gives the folder.
    if (IsFullPath(texts.merge, style)) {
        choices.merge = texts.merge;
    } else if (IsFullPath(texts.folder, style)) {
        choices.folder = texts.folder;
    }
    if (!texts.fill.empty()) {
        // A fill that can't be read leaves the optional empty, so the cells are left out rather
        // than filled with 0.
        if (const Result<double> fill = FillValueFromText(texts.fill); fill.ok()) choices.fill = fill.value();
    }
    return choices;
}

Result<double> FillValueFromText(std::string_view text) {
    double value = 0.0;
    // Blanks are trimmed for parsing only, so " -9999 " reads as -9999 while the message quotes
    // the text as typed.
    if (!ParseElevationText(TrimBlanks(text), value)) {
        return Result<double>::Failure(Format(kBadFillValueText, MessageText(text)));
    }
    return value;
}

std::string FillValueText(double value) { return FormatShortest(value); }

std::string MergePathForFormat(const std::string& path, OutputFormat format, PathStyle style) {
    const std::string name = BaseName(path, style);
    const std::string_view wanted = format == OutputFormat::Csv       ? ".csv"
                                    : format == OutputFormat::MBTiles ? ".mbtiles"
                                                                      : ".tif";
    // Looks for an extension of another format and swaps just that: "/home/u/m.csv" for GeoTIFF
    // loses its last 4 of 13 characters and becomes "/home/u/m.tif". A name already ending in the
    // wanted extension falls through unchanged.
    for (const std::string_view known :
         {std::string_view(".csv"), std::string_view(".tif"), std::string_view(".mbtiles")}) {
        if (known != wanted && HasExtension(name, known, style)) {
            return path.substr(0, path.size() - known.size()) + std::string(wanted);
        }
    }
    return path;
}

OutputPlace PlaceOf(const OutputChoices& choices) {
    if (!choices.merge.empty()) return OutputPlace::MergedFile;
    if (!choices.folder.empty()) return OutputPlace::Folder;
    return OutputPlace::BesideInputs;
}

Result<OutputChoices> ChoicesFromAnswer(const OutputChoices& current, const OutputDialogAnswer& answer,
                                        PathStyle style) {
    // Starts from empty choices and takes over the format alone, so an earlier folder, merged file
    // or fill value is gone unless the answer chooses it again.
    OutputChoices choices;
    choices.format = current.format;
    const char* example = style == PathStyle::Windows ? "D:\\DEM\\out" : "/home/user/dem";
    if (answer.place != OutputPlace::BesideInputs) {
        const bool merged = answer.place == OutputPlace::MergedFile;
        // Trimmed before the checks, so a path of blanks counts as missing and the kept path has
        // no blanks around it.
        const std::string path(TrimBlanks(merged ? answer.mergeText : answer.folderText));
        if (path.empty()) return Result<OutputChoices>::Failure(merged ? kNoMergedFileText : kNoFolderText);
        if (!IsFullPath(path, style)) {
            return Result<OutputChoices>::Failure(Format(kNotFullPathText, MessageText(path), example));
        }
        (merged ? choices.merge : choices.folder) = path;
    }
    if (answer.fill) {
        const Result<double> fill = FillValueFromText(answer.fillText);
        if (!fill.ok()) return Result<OutputChoices>::Failure(fill.reason());
        choices.fill = fill.value();
    }
    return choices;
}

std::string InstructionLabelText(const OutputChoices& choices, const LabelFits& fits) {
    const std::string format = ShownName(choices.format);
    switch (PlaceOf(choices)) {
        case OutputPlace::BesideInputs:
            if (!IsRasterFormat(choices.format)) return kInstructionText;
            return Format(kInstructionBesideText, format);
        case OutputPlace::Folder:
            return FittedLabel(kInstructionFolderText, kInstructionFolderShortText, format, MessageText(choices.folder),
                               fits);
        case OutputPlace::MergedFile:
            // The raster label names the format through {0}; the CSV patterns below have no {0},
            // but get the format too so that the path stays {1}.
            if (IsRasterFormat(choices.format)) {
                return FittedLabel(kInstructionMosaicText, kInstructionMosaicShortText, format,
                                   MessageText(choices.merge), fits);
            }
            return FittedLabel(kInstructionMergeText, kInstructionMergeShortText, format, MessageText(choices.merge),
                               fits);
    }
    return kInstructionText;
}

void ApplyOutputChoices(const OutputChoices& choices, BatchOptions& options) {
    options.format = choices.format;
    // Both places are cleared first, so options used before can't carry an old folder or merged
    // file into this batch; at most one of the two is set afterwards.
    options.outputDir.clear();
    options.mergePath.clear();
    if (!choices.merge.empty()) {
        options.mergePath = choices.merge;
    } else {
        options.outputDir = choices.folder;
    }
    options.fillNoData = choices.fill;
}

Result<BatchOptions> BatchOptionsFor(std::vector<std::string> inputs, std::string settingsPath, std::int32_t zone,
                                     std::int32_t skipCount, const OutputChoices& choices, PathStyle style) {
    // With a raster format a skip count of 0 is the one accepted: GeoTIFF with 3 is refused, CSV
    // with 3 goes on.
    if (IsRasterFormat(choices.format) && skipCount != 0) {
        return Result<BatchOptions>::Failure(Format(kRasterSkipText, FormatInt(skipCount), ShownName(choices.format)));
    }
    // An empty text means the fill value suits the format; otherwise the text itself becomes the
    // failure's message.
    if (std::string problem = FillValueProblem(choices.format, choices.fill); !problem.empty()) {
        return Result<BatchOptions>::Failure(std::move(problem));
    }
    BatchOptions options;
    options.inputs = std::move(inputs);
    options.settingsPath = std::move(settingsPath);
    options.zone = zone;
    options.skipCount = skipCount;
    options.pathStyle = style;
    ApplyOutputChoices(choices, options);
    return options;
}

}  // namespace quorlin
