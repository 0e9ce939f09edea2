#pragma once
// Runs a command through the shell and keeps what it wrote (POSIX only).

#include <string>

#include "tests/support/temp_dir.h"

namespace quorlin::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The text in single quotes for the shell.
std::string Quote(const std::string& s);

// Runs `command` (a shell command line; it may hold pipes and redirections of its standard
// input) with its standard output and error caught in files of `dir`.
CliRun RunShell(const std::string& command, const TempDir& dir);

#ifdef QUORLIN_CLI
// quorlin2-cli (the path the test executable was built with) with `args`, already quoted for
// the shell as needed.
inline CliRun RunCli(const std::string& args, const TempDir& dir) {
    return RunShell(Quote(QUORLIN_CLI) + " " + args, dir);
}
#endif

}  // namespace quorlin::testing
