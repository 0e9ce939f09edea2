#include "settings/settings_file.h"

#include "common/status.h"
#include "common/text_line_reader.h"

namespace quorlin {
namespace {

// One pass of the section state machine over the file; `entry` sees each entry line of the
// open section and returns true when the lookup is satisfied for this occurrence.
template <typename EntryFn>
int ScanSection(const std::string& path, std::string_view header, EntryFn&& entry) {
    TextLineReader file;
    if (!file.Open(path).ok()) return SettingsHeaderNotMet;
    int state = SettingsHeaderNotMet;
    std::string_view line;
    while (file.ReadLine(line)) {
        if (state == SettingsInSection) {
            if (!line.empty() && line[0] == '[') {
                state = SettingsFinished;
            } else if (!line.empty() && line[0] == ';') {
                // comment
            } else if (!line.empty()) {
                if (entry(line)) state = SettingsFinished;
            }
        }
        // a repeated header opens the section again, even on the line that just ended it
        if (state != SettingsInSection && line == header) state = SettingsInSection;
    }
    return state;
}

}  // namespace

std::string_view SettingsPiece(std::string_view text, char delimiter, int index) {
    std::size_t at = 0;
    for (int n = 0;; ++n) {
        while (at < text.size() && text[at] == delimiter) ++at;
        if (at >= text.size()) return {};
        std::size_t end = text.find(delimiter, at);
        if (end == std::string_view::npos) end = text.size();
        if (n == index) return text.substr(at, end - at);
        at = end;
    }
}

int ReadSettingValue(const std::string& path, std::string_view sectionHeader, std::string_view key,
                     int fieldIndex, std::string& result, bool& matched) {
    matched = false;
    return ScanSection(path, sectionHeader, [&](std::string_view line) {
        if (SettingsPiece(line, '=', 0) != key) return false;
        const std::string_view value = SettingsPiece(line, '=', 1);
        result.assign(fieldIndex < 0 ? value : SettingsPiece(value, ',', fieldIndex));
        matched = true;
        return true;
    });
}

int ListSectionEntries(const std::string& path, std::vector<std::string>& lines) {
    return ScanSection(path, "[coordinate]", [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
}

std::string SettingsFileProblem(const std::string& path) {
    if (path.empty()) return "the settings file's location is unknown";
    TextLineReader file;
    const Status opened = file.Open(path);
    return opened.ok() ? std::string() : opened.reason();
}

}  // namespace quorlin
