// quorlin2-cli: converts DEM XML tiles to CSV point files for scripts and large batches.

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cli/batch_run.h"
#include "cli/cli_options.h"
#include "common/executable_path.h"
#include "common/status.h"
#include "quorlin_version.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

constexpr const char* kProgram = "quorlin2-cli";

void PrintLine(std::FILE* stream, const std::string& text) {
    // one whole line per write, so that nothing else can come between its parts
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

// The exit status, made 1 when what stdout was asked to show did not arrive (a full disk, a
// closed pipe), so that a script does not take a lost listing for success.
int Finish(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) return status;
    // the system's reason when the last write tells it; an earlier failure left only the flag
    const int error = !flushed ? errno : 0;
    PrintLine(stderr, std::string(kProgram) + ": cannot write to standard output" +
                          (error != 0 ? ": " + quorlin::SystemErrorText(error) : std::string()));
    return status == 0 ? 1 : status;
}

// The arguments after the program name, as UTF-8. On Windows they are taken from the wide
// command line, so that paths reach the converter intact whatever the code page.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) {
            const int length = static_cast<int>(wcslen(wide[i]));
            const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], length, nullptr, 0, nullptr, nullptr);
            std::string arg(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
            if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], length, arg.data(), bytes, nullptr, nullptr);
            args.push_back(std::move(arg));
        }
        LocalFree(wide);
        return args;
    }
#endif
    return std::vector<std::string>(argv + 1, argv + argc);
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
    std::vector<std::string> args = Arguments(argc, argv);
    quorlin::CliOptions options;
    std::string error;
    if (!quorlin::ParseCliOptions(args, options, error)) {
        PrintLine(stderr, std::string(kProgram) + ": " + error);
        PrintLine(stderr, std::string("Try '") + kProgram + " --help' for more information.");
        return 2;
    }
    if (options.showHelp) {
        std::fputs(quorlin::CliUsage().c_str(), stdout);
        return Finish(0);
    }
    if (options.showVersion) {
        std::fputs("quorlin2-cli " QUORLIN_VERSION_TEXT "\n", stdout);
        return Finish(0);
    }
    const std::string settingsPath =
        options.settingsPath.empty() ? quorlin::DefaultSettingsPath() : options.settingsPath;
    return Finish(quorlin::RunCliBatch(options, settingsPath, StderrIsTerminal()));
}
