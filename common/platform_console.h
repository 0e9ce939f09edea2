#pragma once
// The program's standard streams and command line, on every platform.

#include <cstdio>
#include <string>
#include <vector>

namespace quorlin {

// True when the stream (stdin, stdout or stderr) is a terminal or console, not a file or pipe.
bool IsTerminal(std::FILE* stream);

// Makes the stream pass its bytes unchanged: on Windows no CR is added before LF on the way
// out and none taken away on the way in; elsewhere streams always do so, and nothing is done.
void SetBinaryMode(std::FILE* stream);

// The arguments after the program name, as UTF-8. On Windows they are taken from the wide
// command line, so that paths arrive intact whatever the code page; argv is used when the
// system does not give it.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace quorlin
