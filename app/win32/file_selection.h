#pragma once
// The two ways the user names input files: the multi-select open dialog and dropped files.

#include <windows.h>
#include <shellapi.h>
#include <commdlg.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace quorlin {

// The open dialog's result buffer at first, in characters; a choice that does not fit makes
// it grow to what the dialog asks for.
inline constexpr std::size_t kOpenResultChars = 26000;
// No buffer grows past this (64 MiB of text): a choice that needs more is refused.
inline constexpr std::size_t kOpenResultMaxChars = std::size_t{32} << 20;

// One run of the platform's open dialog (GetOpenFileNameW in the program, a stand-in in a
// test): true when files were chosen, false when not, with CommDlgExtendedError's code in
// `error` (0 when the user cancelled).
using OpenDialogCall = std::function<bool(OPENFILENAMEW& dialog, DWORD& error)>;

// Says something to the user and returns once it is read.
using UserNotice = std::function<void(const std::string& text)>;

// The buffer for the next run after one that reported FNERR_BUFFERTOOSMALL: the size the
// dialog put into the first unit of the buffer, or twice the old size when that says no more
// (the unit is 16 bits and wraps for a long choice); 0 past kOpenResultMaxChars.
std::size_t GrownOpenResultChars(std::size_t oldChars, wchar_t firstUnit);

// Runs the multi-select open dialog over owner and appends the chosen full paths (UTF-8) to
// paths, in the order the dialog reports them; appends nothing when it is cancelled. A choice
// too long for the buffer is not lost in silence: `notice` tells the user to choose again and
// the dialog opens once more with the buffer the dialog asked for. Any other failure of the
// dialog comes back as a reason with its error code. filter is "description|pattern||", one
// "|"-separated pair per file type. The chosen files need not exist. An empty `call` runs
// GetOpenFileNameW.
Status SelectInputFiles(HWND owner, std::string_view filter, std::vector<std::string>& paths, const UserNotice& notice,
                        const OpenDialogCall& call = {});

// The full paths in an explorer-style open-dialog result: either one full path, or the folder
// followed by the names, each ended by a zero, the whole ended by another zero. fileOffset is
// where the (first) name starts, as the dialog reports it.
std::vector<std::string> PathsFromOpenResult(std::wstring_view result, std::size_t fileOffset);

// Every dropped path, in drop order, whatever its length; the drop handle stays open.
std::vector<std::string> DroppedPaths(HDROP drop);

}  // namespace quorlin
