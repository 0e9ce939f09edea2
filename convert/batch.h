#pragma once
// Where each input's CSV goes: the input's own folder, the file name cut before its first
// dot, plus ".csv". Shared by the dialog and the command line.

#include <string>
#include <string_view>

namespace quorlin {

enum class PathStyle {
    Posix,    // "/" separates folders; a backslash is an ordinary character of a name
    Windows,  // "\" and "/" both separate folders
#ifdef _WIN32
    Native = Windows,
#else
    Native = Posix,
#endif
};

// "D:\dem\tile.old.xml" -> "D:\dem\tile.csv"; a name without a dot is taken whole, and dots
// in folder names do not count.
std::string OutputPathFor(std::string_view inputPath, PathStyle style = PathStyle::Native);

// The folder part of a path up to and including its last separator ("D:\dem\"); empty for
// a bare file name.
std::string FolderOf(std::string_view path, PathStyle style = PathStyle::Native);

// The output's name without folder and extension ("tile"): the input's file name up to its
// first dot.
std::string OutputLabelFor(std::string_view inputPath, PathStyle style = PathStyle::Native);

}  // namespace quorlin
