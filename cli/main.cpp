// quorlin2-cli: converts DEM XML tiles to CSV point files for scripts and large batches.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/jobs.h"
#include "common/executable_path.h"
#include "common/number_text.h"
#include "convert/batch.h"
#include "convert/converter.h"

namespace {

constexpr const char* kProgram = "quorlin2-cli";

void PrintLine(std::FILE* stream, const std::string& text) {
    // one whole line per write, so that nothing else can come between its parts
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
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

    const std::vector<std::string>& inputs = options.inputs;
    std::vector<std::string> outputs;
    for (const std::string& input : inputs) outputs.push_back(quorlin::OutputPathFor(input));
    std::vector<quorlin::ConversionResult> results(inputs.size());
    const unsigned jobs = options.jobs > 0 ? static_cast<unsigned>(options.jobs) : quorlin::DefaultJobCount();

    int failures = 0;
    quorlin::RunSideBySide(
        quorlin::SequentialGroups(inputs, outputs), jobs,
        [&](std::size_t i) {
            results[i] = quorlin::ConvertDemFile(inputs[i], outputs[i], settingsPath, options.zone,
                                                 options.skipCount);
        },
        [&](std::size_t i) {
            // messages in the order of the files, whichever finished first
            const quorlin::ConversionResult& result = results[i];
            if (!result.ok) {
                ++failures;
                PrintLine(stderr, std::string(kProgram) + ": " + inputs[i] + ": " + result.reason);
            } else if (options.verbose) {
                PrintLine(stdout, outputs[i] + " (" +
                                      quorlin::FormatInt(static_cast<std::int64_t>(result.cellsWritten)) +
                                      " points)");
            }
        });
    return failures == 0 ? 0 : 1;
}
