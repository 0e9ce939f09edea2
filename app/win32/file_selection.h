#pragma once
// The two ways the user names input files: the multi-select open dialog and dropped files.

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorlin {

// The open dialog's result buffer, in characters; a choice that does not fit gives nothing.
inline constexpr std::size_t kOpenResultChars = 26000;

// Runs the multi-select open dialog over owner and appends the chosen full paths (UTF-8) to
// paths, in the order the dialog reports them; appends nothing when it is cancelled or the
// choice does not fit. filter is "description|pattern||", one "|"-separated pair per file
// type. The chosen files need not exist.
void SelectInputFiles(HWND owner, std::string_view filter, std::vector<std::string>& paths);

// The full paths in an explorer-style open-dialog result: either one full path, or the folder
// followed by the names, each ended by a zero, the whole ended by another zero. fileOffset is
// where the (first) name starts, as the dialog reports it.
std::vector<std::string> PathsFromOpenResult(std::wstring_view result, std::size_t fileOffset);

// Every dropped path, in drop order, whatever its length; the drop handle stays open.
std::vector<std::string> DroppedPaths(HDROP drop);

}  // namespace quorlin
