// quorlin2-cli: converts DEM XML tiles to CSV point files for scripts and large batches.

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_options.h"
#include "common/executable_path.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/message_text.h"
#include "common/platform_console.h"
#include "common/platform_process.h"
#include "common/status.h"
#include "quorlin_version.h"

namespace {

constexpr const char* kProgram = "quorlin2-cli";

void PrintLine(std::FILE* stream, const std::string& text) {
    // one whole line per write, so that nothing else can come between its parts
    quorlin::ConsoleText(stream).Write(text + "\n");
}

// The exit status of --help and --version, made 1 when what stdout was asked to show did not
// arrive (a full disk, a closed pipe), so that a script does not take a lost text for success.
int Finish(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) return status;
    // the system's reason when the last write tells it; an earlier failure left only the flag
    const int error = !flushed ? errno : 0;
    PrintLine(stderr, std::string(kProgram) + ": " +
                          (error != 0 ? quorlin::Format(quorlin::Tr("cannot write to standard output: {0}"),
                                                        quorlin::SystemErrorText(error))
                                      : quorlin::Tr("cannot write to standard output")));
    return status == quorlin::kExitConverted ? quorlin::kExitFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
    quorlin::ChooseUserLanguage();
    quorlin::OpenMissingStandardStreams();
    // the first Ctrl+C lets the conversions in flight finish and the batch tell what was left
    quorlin::InstallInterruptCleanup(quorlin::FirstInterrupt::AsksToStop);
    std::vector<std::string> args = quorlin::CommandLineArguments(argc, argv);
    const quorlin::Result<quorlin::CliOptions> parsed = quorlin::ParseCliOptions(args);
    if (!parsed.ok()) {
        // the reason may repeat an argument, which may hold anything
        PrintLine(stderr, std::string(kProgram) + ": " + quorlin::MessageText(parsed.reason()));
        PrintLine(stderr, quorlin::Format(quorlin::Tr("Try '{0} --help' for more information."), kProgram));
        return quorlin::kExitUsage;
    }
    const quorlin::CliOptions& options = parsed.value();
    if (options.showHelp) {
        quorlin::ConsoleText(stdout).Write(quorlin::CliUsage());
        return Finish(quorlin::kExitConverted);
    }
    if (options.showVersion) {
        std::fputs("quorlin2-cli " QUORLIN_VERSION_TEXT "\n", stdout);
        return Finish(quorlin::kExitConverted);
    }
    const std::string settingsPath =
        options.settingsPath.empty() ? quorlin::DefaultSettingsPath() : options.settingsPath;
    // the batch tells a standard output it could not write itself, once, before its summary
    return quorlin::RunCliBatch(options, settingsPath, quorlin::IsTerminal(stderr));
}
