#pragma once
// The INI-like settings file "quorlin.ini": sections opened by a whole-line header such as
// "[constant]", entries "key=value", comments with ";" in the first column. Every call opens,
// scans and closes the file; nothing is cached and nothing is ever written.

#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// Scan states: bit 1 = the header was met, bit 2 = the section is finished.
enum SettingsScanState : int {
    SettingsHeaderNotMet = 0,
    SettingsInSection = 1,
    SettingsFinished = 3,
};

// Looks up `key` in the section whose header line is `sectionHeader` (brackets included).
// fieldIndex < 0 takes the whole value, n >= 0 its comma field n (empty beyond the last).
// `result` is assigned and `matched` set only when an entry with the key was matched; a later
// occurrence of the section that holds the key again overwrites the result. Returns the scan
// state at the end of the file (0 also when the file cannot be read).
int ReadSettingValue(const std::string& path, std::string_view sectionHeader, std::string_view key,
                     int fieldIndex, std::string& result, bool& matched);

// Appends every non-empty entry line of "[coordinate]" (all its occurrences), whole and in file
// order. Returns the scan state at the end of the file.
int ListSectionEntries(const std::string& path, std::vector<std::string>& lines);

// The pieces of `text` for `delimiter`: its maximal runs of other characters. Piece n, counted
// from 0, or an empty view beyond the last.
std::string_view SettingsPiece(std::string_view text, char delimiter, int index);

// Why the settings file cannot be read (missing, a folder, unreadable), or empty when it can.
std::string SettingsFileProblem(const std::string& path);

}  // namespace quorlin
