#pragma once
// Where the running program lies, so that it finds the settings file beside it.

#include <string>

namespace quorlin {

// The folder of the running executable with its trailing separator, as UTF-8 (on Windows the
// programs run with UTF-8 as their code page); empty when the system does not tell.
std::string ExecutableDirectory();

// ExecutableDirectory() + "quorlin.ini"; empty when the folder is unknown.
std::string DefaultSettingsPath();

}  // namespace quorlin
