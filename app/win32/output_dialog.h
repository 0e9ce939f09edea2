#pragma once
// The output dialog behind "出力先..." (template 105): where the files go (beside their inputs,
// into a folder, or all into one file) and what becomes of the cells without data. OK keeps
// the answer only when it names a place and a number; otherwise a message says why and the
// dialog stays open.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "app/output_choices.h"

namespace quorlin {

// Asks for a folder over `owner`, starting at `start` (UTF-8); empty when cancelled.
using FolderChooserCall = std::function<std::string(HWND owner, const std::string& start)>;
// Asks for the name of a file to write for `format`, starting at `start`; empty when cancelled.
using SaveFileChooserCall = std::function<std::string(HWND owner, const std::string& start, OutputFormat format)>;

struct OutputDialogCalls {
    FolderChooserCall chooseFolder;  // empty: the shell's folder browser
    SaveFileChooserCall chooseFile;  // empty: GetSaveFileNameW
};

// Runs the output dialog modally over `owner`; the choices when OK took them, else none.
std::optional<OutputChoices> RunOutputDialog(HINSTANCE instance, HWND owner, const OutputChoices& current,
                                             const OutputDialogCalls& calls);

}  // namespace quorlin
