#pragma once
// The command line of quorlin2-cli, parsed without touching any file.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace quorlin {

struct CliOptions {
    std::int32_t zone = 0;          // 0 = "BL", latitude and longitude
    std::int32_t skipCount = 0;
    std::string settingsPath;       // empty: "quorlin.ini" beside the executable
    std::int32_t jobs = 0;          // files converted side by side; 0: one per core
    std::string outputDir;          // empty: each CSV beside its input
    std::string mergePath;          // not empty: all cells in this one CSV instead
    bool verbose = false;
    bool showHelp = false;
    bool showVersion = false;
    std::vector<std::string> inputs;  // "-" for standard input
};

// The options of argv[1..]; a usage error is the reason.
Result<CliOptions> ParseCliOptions(const std::vector<std::string>& args);

// The text --help prints.
std::string CliUsage();

}  // namespace quorlin
