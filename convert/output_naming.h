#pragma once
// Where each input's CSV goes: the input's own folder, the file name cut before its first
// dot, plus ".csv". Shared by the dialog and the command line.

#include <string>
#include <string_view>

// PathStyle (Posix, Windows, Native) and FolderOf come from the platform layer
#include "common/path_text.h"

namespace quorlin {

// "D:\dem\tile.old.xml" -> "D:\dem\tile.csv"; a name without a dot is taken whole, and dots
// in folder names do not count.
std::string OutputPathFor(std::string_view inputPath, PathStyle style = PathStyle::Native);

// The output's name without folder and extension ("tile"): the input's file name up to its
// first dot.
std::string OutputLabelFor(std::string_view inputPath, PathStyle style = PathStyle::Native);

}  // namespace quorlin
