#include "settings/settings_file.h"

#include <cstring>
#include <optional>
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

// UTF-16 text (what Notepad saves as "Unicode") made UTF-8 block by block: a unit or a
// surrogate pair cut between two blocks waits for the next one.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    // Appends the UTF-8 of `bytes` to `out`; false at a lone surrogate.
    bool Decode(std::string_view bytes, std::string& out) {
        for (const char byte : bytes) {
            if (!haveByte_) {
                byte_ = static_cast<unsigned char>(byte);
                haveByte_ = true;
                continue;
            }
            haveByte_ = false;
            const unsigned next = static_cast<unsigned char>(byte);
            const char32_t unit = bigEndian_ ? (byte_ << 8 | next) : (next << 8 | byte_);
            if (high_ != 0) {
                if (unit < 0xDC00 || unit > 0xDFFF) return false;
                Append(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out);
                high_ = 0;
            } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                high_ = unit;
            } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                return false;
            } else {
                Append(unit, out);
            }
        }
        return true;
    }

    // True when the text ended after a whole character.
    bool Whole() const { return !haveByte_ && high_ == 0; }

private:
    static void Append(char32_t c, std::string& out) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    bool bigEndian_;
    bool haveByte_ = false;
    unsigned byte_ = 0;
    char32_t high_ = 0;
};

std::string NotWholeUtf16() { return Tr("the file is not whole UTF-16 text, as its byte-order mark says it is"); }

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
    std::optional<Utf16Decoder> utf16;
    std::string decoded;
    std::size_t got = 0;
    // checked block by block as the block is kept, so a line far beyond the limit is never
    // held: reading stops within one block of the limit
    while (file.ReadBytes(block.get(), kBlockSize, got)) {
        std::string_view bytes(block.get(), got);
        // the first block holds the whole start of the file (the reader fills its buffer on
        // opening), so a mark is never split between blocks
        if (firstBlock && bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            bytes.remove_prefix(kByteOrderMark.size());
        } else if (firstBlock && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
            utf16.emplace(bytes[0] == '\xFE');
            bytes.remove_prefix(2);
        }
        firstBlock = false;
        if (utf16) {
            decoded.clear();
            if (!utf16->Decode(bytes, decoded)) return Status::Failure(NotWholeUtf16());
            bytes = decoded;
        }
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
    if (utf16 && !utf16->Whole()) return Status::Failure(NotWholeUtf16());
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
