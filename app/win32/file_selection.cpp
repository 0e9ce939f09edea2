#include "app/win32/file_selection.h"

#include <commdlg.h>

#include "common/platform_text.h"

namespace quorlin {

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
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (std::size_t i = 1; i < parts.size(); ++i) paths.push_back(Utf8FromWide(folder + parts[i]));
    return paths;
}

void SelectInputFiles(HWND owner, std::string_view filter, std::vector<std::string>& paths) {
    // the dialog wants each description and pattern ended by a zero, and one more at the end
    std::wstring filterText = WideFromUtf8(filter);
    for (wchar_t& c : filterText) {
        if (c == L'|') c = L'\0';
    }
    filterText.push_back(L'\0');

    std::wstring result(kOpenResultChars, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filterText.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = result.data();
    dialog.nMaxFile = static_cast<DWORD>(result.size());
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog)) return;
    for (std::string& path : PathsFromOpenResult(result, dialog.nFileOffset)) {
        paths.push_back(std::move(path));
    }
}

std::vector<std::string> DroppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    // the number of dropped files is never asked: the list ends at the first index without one
    for (UINT i = 0;; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) break;
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        if (copied == 0) break;
        path.resize(copied);
        paths.push_back(Utf8FromWide(path));
    }
    return paths;
}

}  // namespace quorlin
