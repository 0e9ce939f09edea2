/*
 * Runs a modal dialog in which the user picks where converted output goes and how empty values are
 * treated, and returns the new choices or nothing. The working state lives on the caller's stack:
 * its address goes through the dialog's creation parameter into the window's user slot, where each
 * later message finds it. While the dialog is open the controls hold the user's edits, and only an
 * accepted OK writes them back into the state. The browse buttons go to the caller's choosers
 * where these are set, else to the shell's folder browser or the system's save dialog.
 */
#include "app/win32/output_dialog.h"

#include <objbase.h>
#include <commdlg.h>
#include <shlobj.h>

#include <utility>
#include <vector>

#include "app/dialog_core.h"
#include "app/win32/dialog_layout.h"
#include "app/win32/resource.h"
#include "common/platform_text.h"

namespace quorlin {
namespace {

// template 105 in creation order; the group captions and the example are measured in the
// dialog's font
const std::vector<TemplateControl> kOutputTemplate = {
    {7, 4, 216, 88, TemplateControl::Text::OneLine},
    {14, 16, 200, 10},
    {14, 30, 200, 10},
    {26, 42, 150, 13},
    {180, 42, 36, 13},
    {14, 60, 200, 10},
    {26, 72, 150, 13},
    {180, 72, 36, 13},
    {7, 97, 216, 42, TemplateControl::Text::OneLine},
    {14, 109, 200, 10},
    {14, 123, 88, 10},
    {104, 122, 44, 13},
    {152, 124, 64, 8, TemplateControl::Text::OneLine},
    {119, 145, 50, 14},
    {173, 145, 50, 14},
};

// Holds the current choices on opening and the accepted ones after OK. The calls are borrowed,
// which suffices because the dialog is modal and ends before the caller's reference does.
struct OutputDialogState {
    OutputChoices choices;
    const OutputDialogCalls* calls = nullptr;
};

std::string ItemText(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    // One more than the text length, because GetWindowTextW counts the closing zero in the size it
    // is given: "abc" needs 4, is reported as 3 characters and is cut back to 3.
    std::wstring text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(item))) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(std::max(0, GetWindowTextW(item, text.data(), static_cast<int>(text.size())))));
    return Utf8FromWide(text);
}

void SetItemText(HWND dialog, int id, const std::string& text) {
    SetDlgItemTextW(dialog, id, WideFromUtf8(text).c_str());
}

bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// One of the three places checked; the edits and browse buttons between them are no radio
// buttons, so CheckRadioButton's range would reach them too.
void CheckPlace(HWND dialog, int id) {
    for (int place : {IDC_BESIDE_INPUTS, IDC_CHOSEN_FOLDER, IDC_MERGED_FILE}) {
        CheckDlgButton(dialog, place, place == id ? BST_CHECKED : BST_UNCHECKED);
    }
}

// Derives the enabled fields from the check marks alone, so it has to run after every change of
// them. A disabled field keeps its text, which comes back into use when its choice is checked
// again.
void EnableEdits(HWND dialog) {
    const bool folder = Checked(dialog, IDC_CHOSEN_FOLDER);
    const bool merge = Checked(dialog, IDC_MERGED_FILE);
    EnableWindow(GetDlgItem(dialog, IDC_FOLDER_EDIT), folder);
    EnableWindow(GetDlgItem(dialog, IDC_FOLDER_BROWSE), folder);
    EnableWindow(GetDlgItem(dialog, IDC_MERGE_EDIT), merge);
    EnableWindow(GetDlgItem(dialog, IDC_MERGE_BROWSE), merge);
    EnableWindow(GetDlgItem(dialog, IDC_FILL_EDIT), Checked(dialog, IDC_FILL));
}

// The start folder can only be selected once the browser window exists, hence this callback. TRUE
// tells the browser that data is a path string and not an item list.
int CALLBACK BrowseStart(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

std::string ShellFolderChooser(HWND owner, const std::string& start) {
    // the browser is a shell object: it needs COM on this thread
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring caption = WideFromUtf8(kChooseFolderCaption);
    const std::wstring from = WideFromUtf8(start);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = caption.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseStart;
    // Points into the local string, which therefore has to outlive the browse call; zero makes
    // BrowseStart leave the selection alone.
    info.lParam = from.empty() ? 0 : reinterpret_cast<LPARAM>(from.c_str());
    std::string chosen;
    if (PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info); list != nullptr) {
        // Room for a path beyond MAX_PATH, which the Ex call can fill because it takes the
        // buffer's size.
        std::wstring path(32768, L'\0');
        if (SHGetPathFromIDListEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT)) {
            path.resize(path.find(L'\0'));
            chosen = Utf8FromWide(path);
        }
        // The returned item list belongs to the caller, whether or not it could be turned into a
        // path.
        CoTaskMemFree(list);
    }
    // Only a successful CoInitializeEx is balanced, and S_FALSE, for a thread already initialised,
    // counts as one. If the thread already has another threading model the call fails, and
    // uninitialising here would undo somebody else's initialisation.
    if (SUCCEEDED(com)) CoUninitialize();
    return chosen;
}

std::string SaveDialogChooser(HWND owner, const std::string& start, OutputFormat format) {
    const bool raster = IsRasterFormat(format);
    // description, pattern, each ended by a zero, the list by another
    const std::wstring filter =
        raster ? std::wstring(L"GeoTIFF (*.tif)\0*.tif;*.tiff\0", 29) : std::wstring(L"CSV (*.csv)\0*.csv\0", 18);
    std::wstring file(32768, L'\0');
    const std::wstring from = WideFromUtf8(start);
    // copy writes no closing zero; stopping one short of the buffer leaves the last of its initial
    // zeros in place.
    from.copy(file.data(), std::min(from.size(), file.size() - 1));
    const std::wstring caption = WideFromUtf8(kChooseMergedFileCaption);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The explicit lengths keep the zeros inside the literals, and c_str adds the final one. For
    // CSV that is 11 characters, a zero, 5 characters and a zero, 18 in all; a changed text needs
    // its count changed too.
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = caption.c_str();
    dialog.lpstrDefExt = raster ? L"tif" : L"csv";
    // OFN_NOCHANGEDIR keeps browsing from moving the process's current directory, on which
    // relative paths depend.
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // A cancel and a failure both come back as an empty string, which the caller takes as no
    // choice.
    if (!GetSaveFileNameW(&dialog)) return {};
    file.resize(file.find(L'\0'));
    return Utf8FromWide(file);
}

void OnInit(HWND dialog, OutputDialogState& state) {
    FitDialogToTexts(dialog, 230, 166, kOutputTemplate);
    // Centred after the fitting, since that can change the window's size.
    CentreWindow(dialog, GetWindow(dialog, GW_OWNER));
    const OutputChoices& c = state.choices;
    const OutputPlace place = PlaceOf(c);
    CheckPlace(dialog, place == OutputPlace::Folder       ? IDC_CHOSEN_FOLDER
                       : place == OutputPlace::MergedFile ? IDC_MERGED_FILE
                                                          : IDC_BESIDE_INPUTS);
    // The range form serves here, unlike for the places: it clears every button with an id between
    // these two, so no other button's id may come between them.
    CheckRadioButton(dialog, IDC_LEAVE_OUT, IDC_FILL, c.fill ? IDC_FILL : IDC_LEAVE_OUT);
    SetItemText(dialog, IDC_FOLDER_EDIT, c.folder);
    SetItemText(dialog, IDC_MERGE_EDIT, c.merge);
    SetItemText(dialog, IDC_FILL_EDIT, c.fill ? FillValueText(*c.fill) : std::string());
    EnableEdits(dialog);
}

// True when the dialog may close with the answer taken.
bool OnOk(HWND dialog, OutputDialogState& state) {
    OutputDialogAnswer answer;
    answer.place = Checked(dialog, IDC_CHOSEN_FOLDER) ? OutputPlace::Folder
                   : Checked(dialog, IDC_MERGED_FILE) ? OutputPlace::MergedFile
                                                      : OutputPlace::BesideInputs;
    answer.folderText = ItemText(dialog, IDC_FOLDER_EDIT);
    answer.mergeText = ItemText(dialog, IDC_MERGE_EDIT);
    answer.fill = Checked(dialog, IDC_FILL);
    answer.fillText = ItemText(dialog, IDC_FILL_EDIT);
    // The state is replaced only on success, so a refused answer leaves the earlier choices intact
    // while the dialog stays open.
    const Result<OutputChoices> choices = ChoicesFromAnswer(state.choices, answer);
    if (choices.ok()) {
        state.choices = choices.value();
        return true;
    }
    MessageBoxW(dialog, WideFromUtf8(choices.reason()).c_str(), WideFromUtf8(kMainDialogCaption).c_str(),
                MB_OK | MB_ICONERROR);
    // the field that needs mending takes the focus, its text selected
    const int field = answer.fill && !FillValueFromText(answer.fillText).ok() ? IDC_FILL_EDIT
                      : answer.place == OutputPlace::Folder                   ? IDC_FOLDER_EDIT
                                                                              : IDC_MERGE_EDIT;
    // A bad fill value comes before the place: with both the fill text and the folder wrong, the
    // fill field is chosen. WM_NEXTDLGCTL is used rather than SetFocus because it also selects the
    // text and keeps the default button right.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, field)), TRUE);
    return false;
}

INT_PTR CALLBACK OutputProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before OnInit, whose changes to the controls can send notifications back into
        // this procedure.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        OnInit(dialog, *reinterpret_cast<OutputDialogState*>(lParam));
        return TRUE;
    }
    auto* state = reinterpret_cast<OutputDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when the slot is still zero.
    if (state == nullptr) return FALSE;
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (HIWORD(wParam) == BN_CLICKED &&
                (id == IDC_BESIDE_INPUTS || id == IDC_CHOSEN_FOLDER || id == IDC_MERGED_FILE)) {
                CheckPlace(dialog, id);
                EnableEdits(dialog);
                return TRUE;
            }
            if (HIWORD(wParam) == BN_CLICKED && (id == IDC_LEAVE_OUT || id == IDC_FILL)) {
                CheckRadioButton(dialog, IDC_LEAVE_OUT, IDC_FILL, id);
                EnableEdits(dialog);
                return TRUE;
            }
            if (HIWORD(wParam) == BN_CLICKED && id == IDC_FOLDER_BROWSE) {
                const std::string start = ItemText(dialog, IDC_FOLDER_EDIT);
                const std::string chosen = state->calls->chooseFolder ? state->calls->chooseFolder(dialog, start)
                                                                      : ShellFolderChooser(dialog, start);
                // An empty answer means the chooser was cancelled or failed, and the typed text
                // stays.
                if (!chosen.empty()) SetItemText(dialog, IDC_FOLDER_EDIT, chosen);
                return TRUE;
            }
            if (HIWORD(wParam) == BN_CLICKED && id == IDC_MERGE_BROWSE) {
                const std::string start = ItemText(dialog, IDC_MERGE_EDIT);
                // The format comes from the state because no control here changes it; it decides
                // the save dialog's filter and default extension.
                const OutputFormat format = state->choices.format;
                const std::string chosen = state->calls->chooseFile ? state->calls->chooseFile(dialog, start, format)
                                                                    : SaveDialogChooser(dialog, start, format);
                if (!chosen.empty()) SetItemText(dialog, IDC_MERGE_EDIT, chosen);
                return TRUE;
            }
            // Reached by Enter as well as by the button. A refused answer leaves the dialog open.
            if (id == IDOK) {
                if (OnOk(dialog, *state)) EndDialog(dialog, IDOK);
                return TRUE;
            }
            // Escape arrives here too; edits still in the controls are dropped with the window.
            if (id == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        case WM_DESTROY:
            ForgetDialogUnits(dialog);
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

std::optional<OutputChoices> RunOutputDialog(HINSTANCE instance, HWND owner, const OutputChoices& current,
                                             const OutputDialogCalls& calls) {
    OutputDialogState state{current, &calls};
    const INT_PTR closed = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_OUTPUT_CHOICES), owner, OutputProc,
                                           reinterpret_cast<LPARAM>(&state));
    // Covers a cancel and also a dialog that could not be created, for which DialogBoxParamW
    // returns 0 or -1.
    if (closed != IDOK) return std::nullopt;
    return state.choices;
}

}  // namespace quorlin
