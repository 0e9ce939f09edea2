#pragma once
// Folders by their UTF-8 paths: what a folder holds, whether a path is one, making one, and the
// wildcard patterns that Windows programs expand themselves. On Windows every call reaches the
// system through SystemPath, so folders and names of any length are reached.

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "common/status.h"

namespace quorlin {

struct FolderEntry {
    // UTF-8; a name that UTF-8 cannot carry (on Windows, one holding an unpaired surrogate) is
    // shown with the unit as "\uD800", and nameConverts is false: no path reaches the entry
    std::string name;
    bool nameConverts = true;
    bool isFolder = false;   // also a folder that a link leads to
    bool isLink = false;     // a symbolic link, or on Windows a junction
    std::uint64_t size = 0;  // bytes of a file, as far as the listing tells
};

// The entries of `folder` without "." and "..", in no particular order; a failure says why
// the folder cannot be read.
[[nodiscard]] Result<std::vector<FolderEntry>> ListFolder(const std::string& folder);

// Whether the program expands "*" and "?" in its inputs itself: on Windows, whose shells hand
// them on unexpanded; elsewhere the shell has done it.
#ifdef _WIN32
inline constexpr bool kProgramExpandsWildcards = true;
#else
inline constexpr bool kProgramExpandsWildcards = false;
#endif

// The entries whose names the last name of `pattern` matches ("*" any run of characters, "?"
// one), in any case as Windows compares names, and against the long names alone (the system's
// own search also matches 8.3 short names: "*.xml" would find "a.xml_old"); each entry's name is the
// pattern's folders as written followed by the name found, and empty when nothing matches or
// the folder does not exist. Defined on Windows.
[[nodiscard]] Result<std::vector<FolderEntry>> ListMatches(const std::string& pattern);

// What a path reaches, as the system tells it without opening anything, at any length.
enum class PathKind {
    Nothing,        // no such file or folder, or none the system can tell
    Folder,         // also through a link
    File,           // a regular file, also through a link
    Other,          // a FIFO, a socket or a device (elsewhere than on Windows)
    LinkToNothing,  // a symbolic link whose target is missing
};
PathKind KindOfPath(const std::string& path);

// True when `path` reaches a folder (through links too).
bool IsFolder(const std::string& path);

// The size in bytes of the file `path` reaches; false when it cannot be told.
bool FileSize(const std::string& path, std::uint64_t& size);

// Makes the folder and the folders above it that are missing; success when it is a folder
// afterwards. A failure gives the system's reason.
[[nodiscard]] Status MakeFolders(const std::string& path);

// Removes the folder, which must be empty; false when it is not gone.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace quorlin
