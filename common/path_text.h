#pragma once
// Paths as text, in either platform's style, without asking the file system: which
// characters separate folders, a path's file name and its folder, and joining them again.

#include <string>
#include <string_view>

namespace quorlin {

enum class PathStyle {
    Posix,    // "/" separates folders; a backslash is an ordinary character of a name
    Windows,  // "\" and "/" both separate folders; "\" is the one written
#if defined(_WIN32)
    Native = Windows,
#else
    Native = Posix,
#endif
};

// True for the characters that separate folders in the style.
bool IsSeparator(char c, PathStyle style = PathStyle::Native);

// The separator the style writes: '\' on Windows, '/' on POSIX.
char PreferredSeparator(PathStyle style = PathStyle::Native);

// The folder part of a path up to and including its last separator ("D:\dem\"); empty for
// a bare file name.
std::string FolderOf(std::string_view path, PathStyle style = PathStyle::Native);

// The part after the last separator ("tile.xml"); the whole path when it has none, empty when
// it ends with a separator.
std::string BaseName(std::string_view path, PathStyle style = PathStyle::Native);

// The folder ending with a separator: unchanged when it already ends with one or is empty.
std::string WithTrailingSeparator(std::string folder, PathStyle style = PathStyle::Native);

// folder + name, with the preferred separator between them unless the folder ends with one;
// the name alone when the folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = PathStyle::Native);

// The text a file name compares by in the style: with its ASCII letters in lower case on
// Windows, whose file names ignore their case; unchanged on POSIX.
std::string FoldNameCase(std::string text, PathStyle style = PathStyle::Native);

}  // namespace quorlin
