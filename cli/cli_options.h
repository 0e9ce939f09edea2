#pragma once
// The command line of quorlin2-cli, parsed without touching any file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorlin {

struct CliOptions {
    std::int32_t zone = 0;  // 0 = "BL", latitude and longitude
    std::int32_t skipCount = 0;
    std::string settingsPath;  // empty: "quorlin.ini" beside the executable
    std::int32_t jobs = 0;     // files converted side by side; 0: one per core
    std::string outputDir;     // empty: each CSV beside its input
    std::string mergePath;     // not empty: all cells in this one CSV instead
    bool verbose = false;
    bool showHelp = false;
    bool showVersion = false;
    std::vector<std::string> inputs;  // "-" for standard input
};

// The options of argv[1..]; a usage error is the reason.
Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

// One option of quorlin2-cli as --help and the manual page describe it; the parser takes
// exactly the options of CliOptionTable().
struct CliOptionInfo {
    std::string_view name;         // "--jobs"
    std::string_view shortName;    // "-j", or empty
    std::string_view valueName;    // "N", or empty for a switch
    std::string_view meaning;      // broken into lines where --help breaks it
    std::string_view defaultText;  // empty: no default is shown
};

// The options in the order --help lists them.
std::span<const CliOptionInfo> CliOptionTable();

// The prose around the options, shared by --help and the manual page; paragraphs are broken
// into lines where --help breaks them.
struct CliUsageTexts {
    std::string_view program;      // "quorlin2-cli"
    std::string_view synopsis;     // the arguments after the program name
    std::string_view summary;      // one line, for the manual page's NAME
    std::string_view description;  // what the program does with its inputs
    std::string_view notes;        // what it shows while it runs
    std::string_view exitStatus;   // the meaning of each exit status
};
const CliUsageTexts& CliUsageText();

// The English text of --help, made from the table and the texts above.
std::string CliUsageFromTable();

// The text --help prints, in the user's language. The catalogue translates the help as one
// text, so its English key is written out once more; a test holds it to CliUsageFromTable().
std::string CliUsage();

}  // namespace quorlin
