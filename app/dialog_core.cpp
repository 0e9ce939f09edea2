#include "app/dialog_core.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "common/number_text.h"
#include "convert/archive_input.h"
#include "convert/source_conversion.h"
#include "settings/settings_file.h"

namespace quorlin {

std::vector<std::string> CoordinateListItems(const std::string& settingsPath) {
    std::vector<std::string> items{"BL"};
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
    for (int n = 0; n <= 100; ++n) items.push_back(FormatInt(n));
    return items;
}

std::int32_t ZoneFromListText(std::string_view text) {
    const std::int32_t zone = ParseLeadingInt(text);
    return zone < 0 || zone > 19 ? 0 : zone;
}

BatchChoices ChoicesFromSelection(const std::optional<std::string>& coordinateText,
                                  const std::optional<std::string>& skipText) {
    BatchChoices choices;
    if (!coordinateText) {
        choices.reason = "no coordinate system is selected in the list";
        return choices;
    }
    if (!skipText) {
        choices.reason = "no skip count is selected in the list";
        return choices;
    }
    choices.ok = true;
    choices.zone = ZoneFromListText(*coordinateText);
    choices.skipCount = ParseLeadingInt(*skipText);
    return choices;
}

bool EndsInXml(std::string_view path) {
    const std::string_view tail = path.size() < 3 ? path : path.substr(path.size() - 3);
    return tail == "xml" || tail == "XML";
}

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
    return BatchFile{std::string(inputPath), OutputPathFor(inputPath, style),
                     OutputLabelFor(inputPath, style)};
}

BatchReport RunConversionBatch(const BatchRequest& request, const BatchFileStarted& onFileStarted,
                               const FileConverter& convert) {
    BatchReport report;
    // the files go one after another, each with every core
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t total = request.inputPaths.size();
    std::size_t done = 0;
    auto record = [&](const std::string& where, const ConversionResult& result) {
        ++done;
        if (result.ok()) {
            ++report.converted;
        } else {
            report.failures.push_back(BatchFailure{where, result.reason()});
        }
    };
    for (const std::string& inputPath : request.inputPaths) {
        if (!IsArchiveName(inputPath)) {
            const BatchFile file = PlanBatchFile(inputPath, request.pathStyle);
            if (onFileStarted) onFileStarted(file, done, total);
            record(file.inputPath,
                   convert ? convert(file.inputPath, file.outputPath, request.settingsPath, request.zone,
                                     request.skipCount)
                           : ConvertDemFile(file.inputPath, file.outputPath, request.settingsPath,
                                            request.zone, request.skipCount, threads));
            continue;
        }
        const std::string folder = FolderOf(inputPath, request.pathStyle);
        VisitArchive(
            inputPath,
            [&](const ArchiveMember& member, ByteSource& source) {
                BatchFile file;
                file.inputPath = member.where;
                file.outputPath = OutputPathFor(folder + member.fileName, request.pathStyle);
                file.label = OutputLabelFor(member.fileName, request.pathStyle);
                if (onFileStarted) onFileStarted(file, done, total);
                record(file.inputPath, ConvertDemSource(source, file.outputPath, request.settingsPath,
                                                        request.zone, request.skipCount));
            },
            [&](const std::string& where, const std::string& reason) {
                record(where, ConversionResult::Failure(reason));
            },
            [&](const std::string&, std::uint64_t demMembers, std::uint64_t nestedArchives) {
                // the archive's place in the count goes to what it holds
                total = total - 1 + static_cast<std::size_t>(demMembers + nestedArchives);
            });
    }
    report.fileCount = done;
    return report;
}

std::string FailureSummaryText(const BatchReport& report) {
    if (report.failures.empty()) return {};
    const std::size_t count = report.failures.size();
    std::string text = FormatInt(static_cast<std::int64_t>(count));
    text += count == 1 ? " file was" : " files were";
    text += " not converted:";
    for (const BatchFailure& failure : report.failures) {
        text += '\n';
        text += failure.inputPath;
        text += ": ";
        text += failure.reason;
    }
    return text;
}

}  // namespace quorlin
