// quorlin2-cli: converts DEM XML tiles to CSV point files for scripts and large batches.

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/batch_run.h"
#include "cli/cli_options.h"
#include "common/executable_path.h"

namespace {

constexpr const char* kProgram = "quorlin2-cli";

void PrintLine(std::FILE* stream, const std::string& text) {
    // one whole line per write, so that nothing else can come between its parts
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    quorlin::CliOptions options;
    std::string error;
    if (!quorlin::ParseCliOptions(args, options, error)) {
        PrintLine(stderr, std::string(kProgram) + ": " + error);
        PrintLine(stderr, std::string("Try '") + kProgram + " --help' for more information.");
        return 2;
    }
    if (options.showHelp) {
        std::fputs(quorlin::CliUsage().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::fputs("quorlin2-cli 1.0\n", stdout);
        return 0;
    }
    const std::string settingsPath =
        options.settingsPath.empty() ? quorlin::DefaultSettingsPath() : options.settingsPath;
    return quorlin::RunCliBatch(options, settingsPath, StderrIsTerminal());
}
