#pragma once
// quorlin2-cli's side of a batch: the progress line, the messages in input order and the
// closing summary on stderr, the listing of what was written with --verbose, and the exit
// status.

#include <string>

#include "cli/cli_options.h"

namespace quorlin {

// Converts everything the options name (RunBatch); returns the exit status (0 every file
// converted, 1 any failed or standard output lost what it was to show, 2 the format cannot
// be written here, 130 stopped). A standard output that cannot be written is told once,
// before the summary. `settingsPath`
// is the settings file to read; `stderrIsTerminal` turns on the redrawn progress line.
int RunCliBatch(const CliOptions& options, const std::string& settingsPath, bool stderrIsTerminal);

}  // namespace quorlin
