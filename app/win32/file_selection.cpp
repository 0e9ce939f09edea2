/*
 * Collects input paths from the open dialog or from a drop and hands both back as UTF-8. The
 * dialog side runs in a loop: each round offers a buffer, and a round whose choice did not fit
 * sets a larger size for the next. A successful round's buffer is split into full paths and
 * appended to the caller's list. The loop ends on a choice, a cancel, another error or the size
 * limit.
 */
#include "app/win32/file_selection.h"

#include <cderr.h>

#include "common/message_catalogue.h"
#include "common/platform_text.h"

namespace quorlin {

// Collects the zero-ended strings up to the first empty one, so zero padding after the list is
// ignored. With "C:\in", "a.zip" and "b.zip", the offset is 6 and the unit before it is a zero, so
// the first string is a folder and the results are C:\in\a.zip and C:\in\b.zip.
std::vector<std::string> PathsFromOpenResult(std::wstring_view result, std::size_t fileOffset) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start < result.size() && result[start] != L'\0') {
        std::size_t end = result.find(L'\0', start);
        if (end == std::wstring_view::npos) end = result.size();
        parts.emplace_back(result.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::string> paths;
    if (parts.empty()) return paths;
    // one chosen file: its full path stands alone, and its name starts inside it
    if (parts.size() == 1 || fileOffset == 0 || fileOffset > result.size() || result[fileOffset - 1] != L'\0') {
        paths.push_back(Utf8FromWide(parts.front()));
        return paths;
    }
    std::wstring folder = parts.front();
    // A drive root such as "C:\" already ends in a separator and must not get a second.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(Utf8FromWide(folder + parts[i]));
    return paths;
}

// From 26000, an asked size of 30000 is taken as it is, while 5000 gives 52000. The result is thus
// larger than a nonzero old size or 0, which keeps the retry loop finite.
std::size_t GrownOpenResultChars(std::size_t oldChars, wchar_t firstUnit) {
    const std::size_t asked = static_cast<std::size_t>(firstUnit);
    const std::size_t grown = asked > oldChars ? asked : oldChars * 2;
    return grown > kOpenResultMaxChars ? 0 : grown;
}

namespace {

std::string HexCode(DWORD code) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Four digits up to 0xFFFF, eight above: 2 gives "0x0002".
    for (int shift = code > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) text += kDigits[(code >> shift) & 0xF];
    return text;
}

}  // namespace

Status SelectInputFiles(HWND owner, std::string_view filter, std::vector<std::string>& paths, const UserNotice& notice,
                        const OpenDialogCall& call) {
    // the dialog wants each description and pattern ended by a zero, and one more at the end
    std::wstring filterText = WideFromUtf8(filter);
    for (wchar_t& c : filterText) {
        if (c == L'|') c = L'\0';
    }
    filterText.push_back(L'\0');

    std::size_t size = kOpenResultChars;
    for (;;) {
        // Fresh zeros each round: the dialog would take leftover text as the initial file name.
        std::wstring result(size, L'\0');
        OPENFILENAMEW dialog{};
        dialog.lStructSize = sizeof dialog;
        dialog.hwndOwner = owner;
        dialog.lpstrFilter = filterText.c_str();
        dialog.nFilterIndex = 1;
        dialog.lpstrFile = result.data();
        dialog.nMaxFile = static_cast<DWORD>(result.size());
        dialog.Flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_EXPLORER;
        DWORD error = 0;
        bool chosen = false;
        if (call) {
            chosen = call(dialog, error);
        } else {
            chosen = GetOpenFileNameW(&dialog) != FALSE;
            if (!chosen) error = CommDlgExtendedError();
        }
        if (chosen) {
            for (std::string& path : PathsFromOpenResult(result, dialog.nFileOffset)) {
                paths.push_back(std::move(path));
            }
            return Status::Success();
        }
        // A cancel counts as success and leaves paths untouched.
        if (error == 0) return Status::Success();
        if (error != FNERR_BUFFERTOOSMALL) {
            return Status::Failure(Format(Tr("the open dialog failed with common dialog error {0}"), HexCode(error)));
        }
        // Grown before the notice, so a refused size never invites another choice.
        size = GrownOpenResultChars(size, result.empty() ? L'\0' : result[0]);
        if (size == 0) {
            return Status::Failure(
                Tr("too many files were chosen at once for the open dialog; choose fewer at a time, or drop them "
                   "onto the dialog"));
        }
        // the dialog hands back nothing of a choice that did not fit, so it is made again
        if (notice) {
            notice(
                Tr("The list of chosen files was too long for the open dialog's answer. The dialog opens "
                   "again: please choose the files once more; this time they fit."));
        }
    }
}

std::vector<std::string> DroppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    // the number of dropped files is never asked: the list ends at the first index without one
    for (UINT i = 0;; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) break;
        // The reported length leaves out the closing zero, which needs one unit more; the resize
        // below drops it again.
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        if (copied == 0) break;
        path.resize(copied);
        paths.push_back(Utf8FromWide(path));
    }
    return paths;
}

}  // namespace quorlin
