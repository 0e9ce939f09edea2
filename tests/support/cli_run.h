#pragma once
// Runs a command through the shell and keeps what it wrote: sh on Linux, cmd.exe on Windows.

#include <string>

#include "tests/support/temp_dir.h"

namespace quorlin::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The text quoted for the shell of RunShell: in single quotes for sh, in double quotes for
// cmd.exe (whose file names hold none).
std::string Quote(const std::string& s);

// Runs `command` (a shell command line; it may hold pipes and redirections of its standard
// input) with its standard output and error caught in files of `dir`.
CliRun RunShell(const std::string& command, const TempDir& dir);

// For the Linux tools a test reads a file back with (GDAL's Python validator): the path as
// they name it, and `command` run in the Linux shell (its words quoted with HostQuote). On
// Linux these are the path itself and RunShell; under wine, wine's Unix name of the path and
// /bin/sh started through wine's "start /unix".
std::string HostPath(const std::string& path);
std::string HostQuote(const std::string& s);
CliRun RunHostShell(const std::string& command, const TempDir& dir);

#ifdef QUORLIN_CLI
// quorlin2-cli (the path the test executable was built with) with `args`, already quoted for
// the shell as needed.
inline CliRun RunCli(const std::string& args, const TempDir& dir) {
    return RunShell(Quote(QUORLIN_CLI) + " " + args, dir);
}
#endif

}  // namespace quorlin::testing
