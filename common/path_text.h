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

// The folder part of a path up to and including its last separator ("D:\dem\"), in the
// Windows style also a drive without one ("D:" of "D:tile.xml", its current folder); empty
// for a bare file name.
std::string FolderOf(std::string_view path, PathStyle style = PathStyle::Native);

// The part after the last separator ("tile.xml"); the whole path when it has none, empty when
// it ends with a separator.
std::string BaseName(std::string_view path, PathStyle style = PathStyle::Native);

// The folder ending with a separator: unchanged when it already ends with one or is empty, and
// in the Windows style when it is a drive alone ("D:", the current folder of drive D:, which a
// name joins as "D:t.csv").
std::string WithTrailingSeparator(std::string folder, PathStyle style = PathStyle::Native);

// folder + name, with the preferred separator between them unless the folder ends with one
// or is a drive alone; the name alone when the folder is empty.
std::string JoinPath(std::string_view folder, std::string_view name, PathStyle style = PathStyle::Native);

// The text a file name compares by in the style: with its ASCII letters in lower case on
// Windows, whose file names ignore their case; unchanged on POSIX.
std::string FoldNameCase(std::string text, PathStyle style = PathStyle::Native);

// True for a path in extended-length (\\?\) or device (\\.\) form: Windows hands the rest to
// the file system as it is, without making it full or normal.
bool HasSystemPrefix(std::string_view path);

// The extended-length form of a full Windows path, which the wide API takes at any length and
// without changing its names: C:\a becomes \\?\C:\a and \\server\share\a becomes
// \\?\UNC\server\share\a, with every "/" made "\" (that form normalises nothing). A path in
// that form already, a device path (\\.\) and a path that is not full come back unchanged.
std::string ExtendedLengthPath(std::string_view fullPath);

// True when the text holds "*" or "?" outside an extended-length or device prefix: a pattern
// for the programs that expand one themselves.
bool HasWildcard(std::string_view text);

// True when a name of the path (its folders' too) ends in a space or a dot and is not "." or
// "..", in the Windows style: Windows drops those characters when it makes a file or folder
// through a plain path, and the programs that users open them with cannot reach such a name.
// Always false in the POSIX style, whose names hold any character.
bool HasTrimmedName(std::string_view path, PathStyle style = PathStyle::Native);

// True when the name ends in `extension` (ASCII in lower case, such as "xml" or ".zip"):
// compared exactly with its lower- and upper-case forms in the POSIX style, and in any mix of
// cases in the Windows style, whose file names ignore their case ("T.Xml" is an XML file).
bool HasExtension(std::string_view name, std::string_view extension, PathStyle style = PathStyle::Native);

// True when Windows takes the file name for a device rather than a file: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9 (also with the superscript digits 1, 2 and 3), in any case,
// with any extension and with spaces before it ("nul .csv", "COM1.tar.gz"). Such a name opens
// the device in every folder, so no file of that name can be written or read. Never true
// for the POSIX style.
bool IsDeviceName(std::string_view name, PathStyle style = PathStyle::Native);

// True when the path names its place without a current folder: from "/" in the POSIX style;
// from a drive and its separator ("D:\out", "D:/out") or a server ("\\server\share") in the
// Windows style, where "D:out" and "\out" still lean on the current drive's folder.
bool IsFullPath(std::string_view path, PathStyle style = PathStyle::Native);

}  // namespace quorlin
