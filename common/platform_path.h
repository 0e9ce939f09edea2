#pragma once
// Paths as the system resolves them, beyond their text (path_text.h): the full path of a
// relative one, a file's long name, and on Windows the form in which the platform layer hands
// every path to the system, so that no length and no name is out of reach.

#include <string>
#include <string_view>

namespace quorlin {

// The full path: on Windows resolved against the current folder of its drive, so that
// "X:tile.csv" names a file in X:'s current folder and not one beside the program, with "."
// and ".." taken out. Elsewhere unchanged: a relative path reaches the same file from every
// call there. A path in \\?\ or \\.\ form, and one the system cannot resolve, comes back as it is.
std::string FullPath(const std::string& path);

// The path with its last name as the file system keeps it in full: on Windows an 8.3 short
// name such as FG-G~MJ4.XML becomes the file's long name, the folders as they were written.
// Unchanged when the file cannot be found, and elsewhere.
std::string WithLongFileName(const std::string& path);

// True when both paths reach one existing file: through other spellings, links or hard links
// too; false when either reaches nothing.
bool SameFile(const std::string& a, const std::string& b);

// A text that is equal for the spellings of one path, such as two CSV paths to be told apart
// before either file exists: the full path; on Windows also without a \\?\ (\\?\UNC\) prefix,
// with "\" for every "/" and in upper case as the file system compares names (UpperCaseName). Elsewhere
// the full path resolved through the links that exist, its case kept.
std::string PathKey(const std::string& path);

// The text in upper case as Windows compares file names, without a language's rules: "ä" and
// "Ä", "ａ" and "Ａ" are one name there as "a" and "A" are. Defined on Windows only.
std::wstring UpperCaseName(std::wstring_view text);

// The path as the wide API takes it at any length: full, in extended-length form (\\?\, and
// \\?\UNC\ for \\server\share), UTF-16. Defined on Windows only.
std::wstring SystemPath(const std::string& path);

}  // namespace quorlin
