#pragma once
// The command line of quorlin2-cli, parsed without touching any file.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_options.h"
#include "common/result.h"

namespace quorlin {

// The batch the arguments ask for (settingsPath as --ini gives it, empty for the default),
// and what only the command line has.
struct CliOptions : BatchOptions {
    bool verbose = false;
    bool encodingGiven = false;  // --encoding, which only a tile pyramid takes
    bool minZoomGiven = false;   // --min-zoom, likewise
    bool formatGiven = false;    // --format was given; else a raster --merge name chooses it
    bool showHelp = false;
    bool showVersion = false;
};

// The options of argv[1..]; a usage error is the reason.
Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

// The exit statuses of quorlin2-cli.
inline constexpr int kExitConverted = 0;      // every file was converted
inline constexpr int kExitFailed = 1;         // a file failed, or stdout lost what it was to show
inline constexpr int kExitUsage = 2;          // an unknown option or a bad value
inline constexpr int kExitInterrupted = 130;  // Ctrl+C stopped the batch, as a shell expects

// One option of quorlin2-cli: what --help and the manual page say of it, and how the parser
// takes it, so that each option is defined in one place. The meaning and the default are
// English, marked for the catalogue; --help shows them translated, the manual page as they are.
struct CliOptionInfo {
    std::string_view name;         // "--jobs"
    std::string_view shortName;    // "-j", or empty
    std::string_view valueName;    // "N", or empty for a switch
    std::string_view meaning;      // broken into short lines; --help fills them again
    std::string_view defaultText;  // empty: no default is shown
    // Takes the option into `options`: its value as written, or none when it was the last
    // argument (a switch always gets none). Returns the reason the option is refused, in the
    // user's language, or the empty text when it was taken.
    std::string (*take)(CliOptions& options, const std::optional<std::string>& value);
};

// The options in the order --help lists them.
std::span<const CliOptionInfo> CliOptionTable();

// One exit status as --help and the manual page describe it.
struct CliExitStatus {
    int code;
    std::string_view meaning;  // broken into short lines; --help fills them again
};

// Every exit status the program can end with, in increasing order.
std::span<const CliExitStatus> CliExitStatusTable();

// The prose around the options, shared by --help and the manual page; paragraphs are broken
// into short lines, which --help and roff fill again to their widths.
struct CliUsageTexts {
    std::string_view program;      // "quorlin2-cli"
    std::string_view synopsis;     // the arguments after the program name
    std::string_view summary;      // one line, for the manual page's NAME; marked for the catalogue
    std::string_view description;  // what the program does with its inputs
    std::string_view notes;        // what it shows while it runs
};
const CliUsageTexts& CliUsageText();

// `text` filled into lines of at most `width` columns as --help fills its paragraphs, the
// lines joined by line ends: for a page in a language whose lines roff cannot break.
std::string FilledText(std::string_view text, std::size_t width);

// The text --help prints, made from the tables and the texts above, each piece in the user's
// language, filled into lines of at most 79 columns (a Japanese character takes two): at
// spaces, and in Japanese between characters too, never inside a word or an option's name.
std::string CliUsage();

}  // namespace quorlin
