#pragma once
// A shared module loaded while the program runs (POSIX dlopen, a Windows DLL): what a program
// needs only for some runs, with heavy libraries of its own, is loaded when such a run asks for it.

#include <string>

#include "common/result.h"

namespace quorlin {

// The address of `entry` in the module at `path`, which stays loaded until the process ends;
// or the loader's reason why there is none.
Result<void*> LoadModuleEntry(const std::string& path, const char* entry);

}  // namespace quorlin
