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

}  // namespace quorlin::testing
