#pragma once
// The command line of quorlin2-cli, parsed without touching any file.

#include <cstdint>
#include <string>
#include <vector>

namespace quorlin {

struct CliOptions {
    std::int32_t zone = 0;          // 0 = "BL", latitude and longitude
    std::int32_t skipCount = 0;
    std::string settingsPath;       // empty: "quorlin.ini" beside the executable
    std::int32_t jobs = 0;          // files converted side by side; 0: one per core
    bool verbose = false;
    bool showHelp = false;
    bool showVersion = false;
    std::vector<std::string> inputs;
};

// Fills options from argv[1..]; on a usage error returns false with the reason in `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The text --help prints.
std::string CliUsage();

}  // namespace quorlin
