/*
 * Runs a shell command with its output caught in two files, which are read back and then deleted.
 */
#include "tests/support/cli_run.h"

#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

#include "tests/support/files.h"

namespace quorlin::testing {

// A quote inside closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q.push_back(c);
    }
    return q + "'";
}

CliRun RunShell(const std::string& command, const TempDir& dir) {
    const std::string outFile = dir.File(".stdout");
    const std::string errFile = dir.File(".stderr");
    // The braces make the redirections cover every command in the line.
    const std::string whole = "{ " + command + " ; } >" + Quote(outFile) + " 2>" + Quote(errFile);
    const int raw = std::system(whole.c_str());
    CliRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadFile(outFile);
    r.err = ReadFile(errFile);
    std::remove(outFile.c_str());
    std::remove(errFile.c_str());
    return r;
}

}  // namespace quorlin::testing
