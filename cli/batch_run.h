#pragma once
// One run of quorlin2-cli over its inputs: folders expanded, archives walked, standard input
// to standard output, CSVs beside the inputs, in another folder or merged into one, files
// side by side, messages in input order, progress and the closing summary on stderr.

#include <string>

#include "cli/cli_options.h"

namespace quorlin {

// Converts everything the options name; returns the exit status (0 every file converted,
// 1 any failed). `stderrIsTerminal` turns on the redrawn progress line.
int RunCliBatch(const CliOptions& options, const std::string& settingsPath, bool stderrIsTerminal);

}  // namespace quorlin
