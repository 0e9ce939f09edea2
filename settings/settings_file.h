#pragma once
// The INI-like settings file "quorlin.ini": sections opened by a whole-line header such as
// "[constant]", entries "key=value", comments with ";" in the first column. The file is read
// once into a snapshot that every lookup scans; nothing is ever written.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/text_line_reader.h"

namespace quorlin {

// Scan states: bit 1 = the header was met, bit 2 = the section is finished.
enum SettingsScanState : int {
    SettingsHeaderNotMet = 0,
    SettingsInSection = 1,
    SettingsFinished = 3,
};

// No line of a settings file is longer than this (bytes, without its line end): the file holds
// a few dozen short lines, so a longer one is a mistake, and refusing it keeps the memory a
// snapshot takes near the file's real content.
inline constexpr std::size_t kMaxSettingsLineLength = kMaxLineLength;

// The bytes of one settings file as they were when it was read, a leading UTF-8 byte-order
// mark left out; a file in UTF-16 with its byte-order mark (little or big endian, as Notepad
// saves "Unicode") is held as the same text in UTF-8. Never changed once read, so the conversions of a batch share one snapshot
// across threads and a file changed mid-batch is not seen.
struct SettingsSnapshot {
    std::string path;  // as given, for messages
    std::string text;
};

// Reads the settings file once. Fails with the reason (not naming the file) when it cannot be
// read, is a folder or not a regular file, is UTF-16 cut inside a character, or has a line
// longer than kMaxSettingsLineLength (counted in UTF-8 bytes);
// memory stays bounded however long that line is.
[[nodiscard]] Result<std::shared_ptr<const SettingsSnapshot>> ReadSettingsSnapshot(const std::string& path);

// Looks up `key` in the section whose header line is `sectionHeader` (brackets included).
// fieldIndex < 0 takes the whole value, n >= 0 its comma field n (empty beyond the last).
// `result` is assigned and `matched` set only when an entry with the key was matched; a later
// occurrence of the section that holds the key again overwrites the result. Returns the scan
// state at the end of the file.
int ReadSettingValue(const SettingsSnapshot& settings, std::string_view sectionHeader, std::string_view key,
                     int fieldIndex, std::string& result, bool& matched);

// Appends every non-empty entry line of "[coordinate]" (all its occurrences), whole and in file
// order. Returns the scan state at the end of the file.
int ListSectionEntries(const SettingsSnapshot& settings, std::vector<std::string>& lines);

// The same lookups on the file at `path`, read for this call alone; a file that cannot be
// read gives state 0 and leaves `result` and `lines` as they were.
int ReadSettingValue(const std::string& path, std::string_view sectionHeader, std::string_view key, int fieldIndex,
                     std::string& result, bool& matched);
int ListSectionEntries(const std::string& path, std::vector<std::string>& lines);

// The pieces of `text` for `delimiter`: its maximal runs of other characters. Piece n, counted
// from 0, or an empty view beyond the last.
std::string_view SettingsPiece(std::string_view text, char delimiter, int index);

// Why the settings file cannot be read (missing, a folder, unreadable, a line too long), or
// empty when it can.
std::string SettingsFileProblem(const std::string& path);

}  // namespace quorlin
