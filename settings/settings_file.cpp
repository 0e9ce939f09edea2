#include "settings/settings_file.h"

#include <cstring>
#include <utility>

#include "common/message_catalogue.h"
#include "common/number_text.h"
#include "common/status.h"
#include "common/text_line_reader.h"

namespace quorlin {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// the lines of a settings file are those of any text input
static_assert(kMaxSettingsLineLength == kMaxLineLength);

// The lines of a snapshot as the line reader gives them: a CR directly before the LF goes
// with the terminator, and a last line without one keeps a lone CR.
template <typename LineFn>
void ForEachLine(std::string_view text, LineFn&& lineFn) {
    for (std::size_t at = 0; at < text.size();) {
        const LineEnd end = FindLineEnd(text.data() + at, text.size() - at);
        lineFn(text.substr(at, end.length));
        at += end.next;
    }
}

// One pass of the section state machine over the snapshot; `entry` sees each entry line of
// the open section and returns true when the lookup is satisfied for this occurrence.
template <typename EntryFn>
int ScanSection(const SettingsSnapshot& settings, std::string_view header, EntryFn&& entry) {
    int state = SettingsHeaderNotMet;
    ForEachLine(settings.text, [&](std::string_view line) {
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
    });
    return state;
}

std::string LineTooLong(std::uint64_t lineNumber) { return LineTooLongReason(lineNumber); }

}  // namespace

Result<std::shared_ptr<const SettingsSnapshot>> ReadSettingsSnapshot(const std::string& path) {
    if (path.empty()) return Status::Failure(Tr("the settings file's location is unknown"));
    TextLineReader file;
    if (Status opened = file.Open(path); !opened.ok()) return opened;

    auto snapshot = std::make_shared<SettingsSnapshot>();
    snapshot->path = path;
    std::string& text = snapshot->text;
    constexpr std::size_t kBlockSize = 64 * 1024;
    const auto block = std::make_unique<char[]>(kBlockSize);
    std::uint64_t lineNumber = 1;
    std::size_t lineStart = 0;  // of the current line in text
    bool firstBlock = true;
    std::size_t got = 0;
    // checked block by block as the block is kept, so a line far beyond the limit is never
    // held: reading stops within one block of the limit
    while (file.ReadBytes(block.get(), kBlockSize, got)) {
        std::string_view bytes(block.get(), got);
        // the first block holds the whole start of the file (the reader fills its buffer on
        // opening), so a mark is never split between blocks
        if (firstBlock && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            bytes.remove_prefix(kByteOrderMark.size());
        }
        firstBlock = false;
        std::size_t at = text.size();
        text.append(bytes);
        for (;;) {
            const LineEnd end = FindLineEnd(text.data() + at, text.size() - at);
            if (!end.fed) {
                if (ExceedsLineLimitWhateverFollows(text.size() - lineStart)) {
                    return Status::Failure(LineTooLong(lineNumber));
                }
                break;
            }
            // the line may have begun in an earlier block, and that block may end in its CR
            const std::size_t toFeed = at + end.next - 1 - lineStart;
            if (ExceedsLineLimit(LengthBeforeFeed(text.data() + lineStart, toFeed))) {
                return Status::Failure(LineTooLong(lineNumber));
            }
            ++lineNumber;
            at += end.next;
            lineStart = at;
        }
    }
    if (!file.ReadError().empty()) return Status::Failure(Format(Tr("cannot read: {0}"), file.ReadError()));
    // the last line has no line end, so a CR at its end is part of it
    if (ExceedsLineLimit(text.size() - lineStart)) return Status::Failure(LineTooLong(lineNumber));
    return std::shared_ptr<const SettingsSnapshot>(std::move(snapshot));
}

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

int ReadSettingValue(const SettingsSnapshot& settings, std::string_view sectionHeader, std::string_view key,
                     int fieldIndex, std::string& result, bool& matched) {
    matched = false;
    return ScanSection(settings, sectionHeader, [&](std::string_view line) {
        if (SettingsPiece(line, '=', 0) != key) return false;
        const std::string_view value = SettingsPiece(line, '=', 1);
        result.assign(fieldIndex < 0 ? value : SettingsPiece(value, ',', fieldIndex));
        matched = true;
        return true;
    });
}

int ListSectionEntries(const SettingsSnapshot& settings, std::vector<std::string>& lines) {
    return ScanSection(settings, "[coordinate]", [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
    });
}

int ReadSettingValue(const std::string& path, std::string_view sectionHeader, std::string_view key, int fieldIndex,
                     std::string& result, bool& matched) {
    matched = false;
    const auto settings = ReadSettingsSnapshot(path);
    if (!settings.ok()) return SettingsHeaderNotMet;
    return ReadSettingValue(*settings.value(), sectionHeader, key, fieldIndex, result, matched);
}

int ListSectionEntries(const std::string& path, std::vector<std::string>& lines) {
    const auto settings = ReadSettingsSnapshot(path);
    if (!settings.ok()) return SettingsHeaderNotMet;
    return ListSectionEntries(*settings.value(), lines);
}

std::string SettingsFileProblem(const std::string& path) {
    const auto settings = ReadSettingsSnapshot(path);
    return settings.ok() ? std::string() : settings.reason();
}

}  // namespace quorlin
