#include "app/win32/main_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/win32/about_dialog.h"
#include "app/win32/dialog_layout.h"
#include "app/win32/file_selection.h"
#include "app/win32/output_registry.h"
#include "app/win32/resource.h"
#include "common/executable_path.h"
#include "common/interrupt_cleanup.h"
#include "common/message_catalogue.h"
#include "common/platform_text.h"

namespace quorlin {
namespace {

// posted by the worker: a file starts (its label waits in the dialog); the
// batch has ended
constexpr UINT kMsgBatchFileStarted = WM_APP + 1;
constexpr UINT kMsgBatchFinished = WM_APP + 2;
// posted when the lists are filled, so that the message comes over the dialog, not before it
constexpr UINT kMsgSettingsProblem = WM_APP + 3;
// posted after that, so that the files of the command line wait for the message to be read
constexpr UINT kMsgStartFiles = WM_APP + 4;
// posted by the worker when the batch's progress has moved; the dialog takes the latest
constexpr UINT kMsgBatchProgress = WM_APP + 5;
// the timer that takes the refusal's tip away again
constexpr UINT_PTR kRefusalTimer = 1;
constexpr UINT kRefusalShownMs = 5000;

// template 102 in creation order; the labels are measured in the dialog's font
const std::vector<TemplateControl> kMainTemplate = {
    {65, 65, 38, 16},
    {104, 65, 39, 16},
    {35, 31, 32, 72},
    {8, 9, 136, 21, TemplateControl::Text::Wrapped},
    {115, 31, 29, 77},
    {81, 33, 31, 8, TemplateControl::Text::OneLine},
    {9, 33, 25, 8, TemplateControl::Text::OneLine},
    // the output row under the lists
    {9, 50, 31, 8, TemplateControl::Text::OneLine},
    {41, 48, 50, 40},
    {104, 47, 40, 14},
};
// the template's 151 x 67 grown by the output row
constexpr int kMainWidth = 151;
constexpr int kMainHeight = 84;

// the terrain formats need libpng, which the Windows raster writer is built without: greyed too
bool FormatAvailable(OutputFormat format) {
    return (!IsRasterFormat(format) || Cquorlin2Dlg::kRastersAvailable) && !IsTerrainFormat(format);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0) return {};
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

// The text of the list's edit field and its items.
ListInput InputOf(HWND combo) {
    ListInput input;
    input.editText = Utf8FromWide(WindowText(combo));
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text(static_cast<std::size_t>(length == CB_ERR ? 0 : length) + 1, L'\0');
        const LRESULT copied =
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
        text.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
        input.items.push_back(Utf8FromWide(text));
    }
    return input;
}

INT_PTR CALLBACK DetailsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // an edit control breaks lines at CR LF only
            std::wstring text;
            for (wchar_t c : *reinterpret_cast<const std::wstring*>(lParam)) {
                if (c == L'\n') text += L'\r';
                text += c;
            }
            SetDlgItemTextW(window, IDC_EDIT_DETAILS, text.c_str());
            SetWindowTextW(window, WideFromUtf8(kMainDialogCaption).c_str());
            CentreWindow(window, GetWindow(window, GW_OWNER));
            // the focus in the list with the caret at its start: the dialog manager would select
            // it all and show its end
            HWND edit = GetDlgItem(window, IDC_EDIT_DETAILS);
            SetFocus(edit);
            SendMessageW(edit, EM_SETSEL, 0, 0);
            SendMessageW(edit, EM_SCROLLCARET, 0, 0);
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// The failure summary's batch and, once the summary is cut to fit the screen, the whole list
// behind its second button (empty when nothing was cut).
struct SummaryBox {
    const BatchReport* report = nullptr;
    std::wstring whole;
};

// Flags of a left-aligned static with SS_EDITCONTROL as it draws its text, for measuring it.
constexpr UINT kSummaryTextFlags = DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX | DT_EXPANDTABS;

// The widest the summary's text may grow: half the work area, less the icon and margins, as a
// message box keeps to.
int SummaryTextWidth(const PixelRect& work) { return std::max(200, work.width / 2 - 80); }

SIZE TextSize(HWND control, const std::wstring& text, UINT flags, int width) {
    HDC dc = GetDC(control);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | flags);
    SelectObject(dc, before);
    ReleaseDC(control, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Lays the summary out for its text, as a message box does: the icon, the text beside it no
// wider than it needs, and under them OK and the list's button on the right; then centres it
// on its owner. The text was cut to fit the work area; a taller one is cut off at its bottom.
void LayOutSummary(HWND box, bool withDetails) {
    HWND icon = GetDlgItem(box, IDC_SUMMARY_ICON);
    HWND text = GetDlgItem(box, IDC_SUMMARY_TEXT);
    HWND ok = GetDlgItem(box, IDOK);
    HWND details = GetDlgItem(box, IDC_SHOW_DETAILS);
    RECT units{7, 7, 50, 14};
    MapDialogRect(box, &units);
    const int margin = units.left;
    const int gap = units.top / 2;
    const PixelRect work = WorkAreaOf(GetWindow(box, GW_OWNER) != nullptr ? GetWindow(box, GW_OWNER) : box);
    const int iconSize = GetSystemMetrics(SM_CXICON);

    const std::wstring shown = [&] {
        std::wstring t(static_cast<std::size_t>(GetWindowTextLengthW(text)) + 1, L'\0');
        t.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(text, t.data(), static_cast<int>(t.size())))));
        return t;
    }();
    SIZE needed = TextSize(text, shown, kSummaryTextFlags, SummaryTextWidth(work));
    const int buttonHeight = units.bottom;
    int detailsWidth = 0;
    if (withDetails) {
        const std::wstring label = WideFromUtf8(Tr("Show &Details..."));
        SetWindowTextW(details, label.c_str());
        detailsWidth = std::max<int>(units.right, TextSize(details, label, DT_SINGLELINE, 0).cx + 2 * margin);
    }
    ShowWindow(details, withDetails ? SW_SHOW : SW_HIDE);
    RECT frameOnly{0, 0, 0, 0};
    AdjustWindowRectEx(&frameOnly, static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(box, GWL_EXSTYLE)));
    const int chrome = (frameOnly.bottom - frameOnly.top) + 3 * margin + buttonHeight;
    needed.cy = std::min<LONG>(needed.cy, std::max(0, work.height - chrome));

    const int textX = margin + iconSize + margin;
    const int buttonsWidth = units.right + (withDetails ? gap + detailsWidth : 0);
    const int width = std::max<int>(textX + needed.cx + margin, margin + buttonsWidth + margin);
    const int buttonY = margin + std::max<int>(iconSize, needed.cy) + margin;
    const int height = buttonY + buttonHeight + margin;
    SetWindowPos(icon, nullptr, margin, margin, iconSize, iconSize, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(text, nullptr, textX, margin, needed.cx, needed.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    const int okX = width - margin - buttonsWidth;
    SetWindowPos(ok, nullptr, okX, buttonY, units.right, buttonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(details, nullptr, okX + units.right + gap, buttonY, detailsWidth, buttonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(box, nullptr, 0, 0, width + (frameOnly.right - frameOnly.left),
                 height + (frameOnly.bottom - frameOnly.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreWindow(box, GetWindow(box, GW_OWNER));
}

INT_PTR CALLBACK SummaryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            auto* summary = reinterpret_cast<SummaryBox*>(lParam);
            // measured as its static wraps it, in its own font
            HWND control = GetDlgItem(window, IDC_SUMMARY_TEXT);
            const PixelRect work =
                WorkAreaOf(GetWindow(window, GW_OWNER) != nullptr ? GetWindow(window, GW_OWNER) : window);
            const std::string fits = FailureSummaryThatFits(*summary->report, work.height, [&](const std::string& t) {
                return static_cast<int>(
                    TextSize(control, WideFromUtf8(t), kSummaryTextFlags, SummaryTextWidth(work)).cy);
            });
            if (const std::string whole = FailureSummaryText(*summary->report); whole != fits) {
                summary->whole = WideFromUtf8(whole);
            }
            SetDlgItemTextW(window, IDC_SUMMARY_TEXT, WideFromUtf8(fits).c_str());
            SendDlgItemMessageW(window, IDC_SUMMARY_ICON, STM_SETICON,
                                reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_WARNING)), 0);
            LayOutSummary(window, !summary->whole.empty());
            MessageBeep(MB_ICONWARNING);
            SetFocus(GetDlgItem(window, IDOK));
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_SHOW_DETAILS && HIWORD(wParam) == BN_CLICKED) {
                const auto* summary = reinterpret_cast<const SummaryBox*>(GetWindowLongPtrW(window, DWLP_USER));
                DialogBoxParamW(reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE)),
                                MAKEINTRESOURCEW(IDD_FAILURE_DETAILS), window, DetailsProc,
                                reinterpret_cast<LPARAM>(&summary->whole));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

void FillList(HWND combo, const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        const std::wstring text = WideFromUtf8(item);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, kInitialListSelection, 0);
}

// One item of an owner-drawn list as the system draws its own: the highlight of the chosen
// item, grey text for one that cannot be chosen, and the focus rectangle.
void DrawListItem(const DRAWITEMSTRUCT& item, const std::wstring& text, bool highlighted, bool grey) {
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(highlighted ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(grey ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT box = item.rcItem;
    box.left += 2;
    DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
}

}  // namespace

Cquorlin2Dlg::Cquorlin2Dlg(HINSTANCE instance) : Cquorlin2Dlg(instance, Options{}) {}

Cquorlin2Dlg::Cquorlin2Dlg(HINSTANCE instance, Options options) : m_instance(instance), m_options(std::move(options)) {
    m_hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME));
}

Cquorlin2Dlg::~Cquorlin2Dlg() {
    m_batch.RequestStop();
    static_cast<void>(m_batch.Finish());
}

INT_PTR Cquorlin2Dlg::DoModal() {
    return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_QUORLIN2_DIALOG), nullptr, &Cquorlin2Dlg::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK Cquorlin2Dlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Cquorlin2Dlg* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<Cquorlin2Dlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_window.store(window);
    } else {
        dialog = reinterpret_cast<Cquorlin2Dlg*>(GetWindowLongPtrW(window, DWLP_USER));
    }
    if (message == WM_MEASUREITEM && OnMeasureItem(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam))) {
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    if (dialog == nullptr) return FALSE;
    return dialog->HandleMessage(message, wParam, lParam);
}

bool Cquorlin2Dlg::OnMeasureItem(HWND window, MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_COMBOBOX || item.CtlID != IDC_COMBO_FORMAT) return false;
    HDC dc = GetDC(window);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    if (before != nullptr) SelectObject(dc, before);
    ReleaseDC(window, dc);
    item.itemHeight = static_cast<UINT>(metrics.tmHeight + 2);
    return true;
}

INT_PTR Cquorlin2Dlg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam), lParam) ? TRUE : FALSE;
        case WM_PAINT:
            return OnPaint() ? TRUE : FALSE;
        case WM_QUERYDRAGICON:
            // one of the few dialog messages whose result is the return value itself
            return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
        case WM_SHOWWINDOW:
            OnShowWindow();
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
                OnProcessButton();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_OUTPUT_PLACE && HIWORD(wParam) == BN_CLICKED) {
                OnOutputButton();
                return TRUE;
            }
            // a choice in the closed list at once; in the dropped one when it closes
            if (LOWORD(wParam) == IDC_COMBO_FORMAT &&
                ((HIWORD(wParam) == CBN_SELCHANGE && !SendMessageW(m_cmbFormat, CB_GETDROPPEDSTATE, 0, 0)) ||
                 HIWORD(wParam) == CBN_CLOSEUP)) {
                OnFormatChosen();
                return TRUE;
            }
            if (LOWORD(wParam) == IDC_COMBO_FORMAT && HIWORD(wParam) == CBN_DROPDOWN) {
                HideRefusal();
                return TRUE;
            }
            return FALSE;
        case WM_DRAWITEM:
            if (!OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return FALSE;
            SetWindowLongPtrW(Window(), DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_TIMER:
            if (wParam != kRefusalTimer) return FALSE;
            HideRefusal();
            return TRUE;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return TRUE;
        case kMsgBatchFileStarted:
            OnBatchFileStarted();
            return TRUE;
        case kMsgBatchFinished:
            OnBatchFinished();
            return TRUE;
        case kMsgBatchProgress:
            OnBatchProgress();
            return TRUE;
        case kMsgSettingsProblem:
            OnSettingsProblem();
            return TRUE;
        case kMsgStartFiles:
            OnStartFiles();
            return TRUE;
        case WM_QUERYENDSESSION:
            // a batch never holds a logoff or a shutdown up: it stops when the session ends
            SetWindowLongPtrW(Window(), DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_ENDSESSION:
            // the system ends the process once this returns: no file in flight may be left
            // half written, and no other is begun
            if (wParam != FALSE && m_batch.Running()) {
                m_batch.RequestStop();
                RemoveTemporaryFiles();
                TerminateProcess(GetCurrentProcess(), 1);
            }
            SetWindowLongPtrW(Window(), DWLP_MSGRESULT, 0);
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        default:
            return FALSE;
    }
}

BOOL Cquorlin2Dlg::OnInitDialog() {
    HWND window = Window();
    m_btnProcess = GetDlgItem(window, IDOK);
    m_btnExit = GetDlgItem(window, IDCANCEL);
    m_cmbCoordinate = GetDlgItem(window, IDC_COMBO_COORDINATE);
    m_cmbSkip = GetDlgItem(window, IDC_COMBO_SKIP);
    m_stcMessage = GetDlgItem(window, IDC_STATIC_MESSAGE);
    m_cmbFormat = GetDlgItem(window, IDC_COMBO_FORMAT);
    m_btnOutput = GetDlgItem(window, IDC_OUTPUT_PLACE);
    m_units = FitDialogToTexts(window, kMainWidth, kMainHeight, kMainTemplate);
    CentreWindow(window, nullptr);
    // under the label's first line, shown only during a batch; last in the tab order
    const PixelRect bar = DialogRectToPixels(m_units, 8, 21, 136, 9);
    m_progress = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, bar.x, bar.y, bar.width, bar.height, window,
                                 reinterpret_cast<HMENU>(IDC_PROGRESS_BATCH), m_instance, nullptr);
    if (m_progress != nullptr) {
        SetWindowPos(m_progress, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }

    if (HMENU systemMenu = GetSystemMenu(window, FALSE); systemMenu != nullptr) {
        // LoadString with a zero length hands out a pointer to the resource text itself
        const wchar_t* text = nullptr;
        const int length = LoadStringW(m_instance, IDS_ABOUTBOX, reinterpret_cast<LPWSTR>(&text), 0);
        if (length > 0) {
            const std::wstring aboutText(text, static_cast<std::size_t>(length));
            AppendMenuW(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuW(systemMenu, MF_STRING, IDM_ABOUTBOX, aboutText.c_str());
        }
    }
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    for (const OutputFormatItem& item : kOutputFormatItems) {
        const std::wstring text = WideFromUtf8(item.shown);
        SendMessageW(m_cmbFormat, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    m_outputChoices = LoadOutputChoices();
    // a format kept by a build that writes rasters is not one this build can write
    if (!FormatAvailable(m_outputChoices.format)) m_outputChoices.format = OutputFormat::Csv;
    if (!kRastersAvailable) AddTips();
    ShowOutputChoices();
    // the focus goes to the first control that takes it
    return TRUE;
}

void Cquorlin2Dlg::AddTips() {
    HWND window = Window();
    m_rasterReason = WideFromUtf8(kRasterUnavailableText);
    const auto makeTip = [&](DWORD style) {
        HWND tip =
            CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | style, CW_USEDEFAULT,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, m_instance, nullptr);
        if (tip != nullptr) {
            SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, DialogRectToPixels(m_units, 0, 0, 150, 8).width);
        }
        return tip;
    };
    m_tips = makeTip(TTS_ALWAYSTIP);
    m_refusal = makeTip(0);
    const auto addTool = [&](HWND tip, UINT flags, UINT_PTR id) {
        if (tip == nullptr) return;
        TOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.uFlags = flags;
        tool.hwnd = window;
        tool.uId = id;
        tool.lpszText = m_rasterReason.data();
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    };
    addTool(m_tips, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(m_cmbFormat));
    // the dropped-down items are a window of their own
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(m_cmbFormat, &info) && info.hwndList != nullptr) {
        addTool(m_tips, TTF_IDISHWND | TTF_SUBCLASS, reinterpret_cast<UINT_PTR>(info.hwndList));
    }
    addTool(m_refusal, TTF_TRACK | TTF_ABSOLUTE, IDC_COMBO_FORMAT);
}

bool Cquorlin2Dlg::OnDrawItem(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType == ODT_COMBOBOX && item.CtlID == IDC_COMBO_COORDINATE) return DrawCoordinateItem(item);
    if (item.CtlType != ODT_COMBOBOX || item.CtlID != IDC_COMBO_FORMAT) return false;
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= std::size(kOutputFormatItems)) return true;
    const bool available = FormatAvailable(kOutputFormatItems[item.itemID].format);
    // an item that cannot be chosen never shows as chosen
    const bool highlighted = (item.itemState & ODS_SELECTED) != 0 && available;
    const bool grey = !available || (item.itemState & ODS_DISABLED) != 0;
    DrawListItem(item, WideFromUtf8(kOutputFormatItems[item.itemID].shown), highlighted, grey);
    return true;
}

bool Cquorlin2Dlg::DrawCoordinateItem(const DRAWITEMSTRUCT& item) const {
    if (item.itemID == static_cast<UINT>(-1)) return true;
    // the item is the key; the list shows its region beside it
    const LRESULT length = SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, item.itemID, 0);
    std::wstring key(static_cast<std::size_t>(length == CB_ERR ? 0 : length) + 1, L'\0');
    const LRESULT copied = SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(key.data()));
    key.resize(copied == CB_ERR ? 0 : static_cast<std::size_t>(copied));
    DrawListItem(item, WideFromUtf8(CoordinateItemShown(Utf8FromWide(key))), (item.itemState & ODS_SELECTED) != 0,
                 false);
    return true;
}

void Cquorlin2Dlg::WidenCoordinateList() {
    HDC dc = GetDC(m_cmbCoordinate);
    HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_cmbCoordinate, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& item : InputOf(m_cmbCoordinate).items) {
        const std::wstring text = WideFromUtf8(CoordinateItemShown(item));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    SelectObject(dc, before);
    ReleaseDC(m_cmbCoordinate, dc);
    // the text, its margins and the list's scroll bar
    const int width = widest + 8 + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
    RECT combo;
    GetWindowRect(m_cmbCoordinate, &combo);
    SendMessageW(m_cmbCoordinate, CB_SETDROPPEDWIDTH, std::max<int>(width, combo.right - combo.left), 0);
}

void Cquorlin2Dlg::OnFormatChosen() {
    if (m_batch.Running()) return;
    const LRESULT index = SendMessageW(m_cmbFormat, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kOutputFormatItems)) return;
    const OutputFormat format = kOutputFormatItems[index].format;
    if (!FormatAvailable(format)) {
        SendMessageW(m_cmbFormat, CB_SETCURSEL, OutputFormatIndex(m_outputChoices.format), 0);
        ShowRefusal();
        return;
    }
    if (format == m_outputChoices.format) return;
    OutputChoices choices = m_outputChoices;
    choices.format = format;
    choices.merge = MergePathForFormat(choices.merge, format);
    SetOutputChoices(choices);
}

void Cquorlin2Dlg::ShowRefusal() {
    if (m_refusal == nullptr) return;
    RECT list;
    GetWindowRect(m_cmbFormat, &list);
    SendMessageW(m_refusal, TTM_TRACKPOSITION, 0, MAKELPARAM(list.left, list.bottom + 2));
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = Window();
    tool.uId = IDC_COMBO_FORMAT;
    SendMessageW(m_refusal, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
    SetTimer(Window(), kRefusalTimer, kRefusalShownMs, nullptr);
}

void Cquorlin2Dlg::HideRefusal() {
    KillTimer(Window(), kRefusalTimer);
    if (m_refusal == nullptr) return;
    TOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = Window();
    tool.uId = IDC_COMBO_FORMAT;
    SendMessageW(m_refusal, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void Cquorlin2Dlg::OnOutputButton() {
    if (m_batch.Running()) return;
    HideRefusal();
    if (const std::optional<OutputChoices> chosen =
            RunOutputDialog(m_instance, Window(), m_outputChoices, m_options.outputCalls)) {
        SetOutputChoices(*chosen);
    }
}

void Cquorlin2Dlg::SetOutputChoices(const OutputChoices& choices) {
    m_outputChoices = choices;
    ShowOutputChoices();
    const Status kept = SaveOutputChoices(m_outputChoices);
    if (!kept.ok()) ShowMessage(kept.reason(), MB_ICONWARNING);
}

void Cquorlin2Dlg::ShowOutputChoices() {
    SendMessageW(m_cmbFormat, CB_SETCURSEL, OutputFormatIndex(m_outputChoices.format), 0);
    const std::string text = InstructionLabelText(m_outputChoices, LabelFitsItsBox());
    SetWindowTextW(m_stcMessage, WideFromUtf8(text).c_str());
}

LabelFits Cquorlin2Dlg::LabelFitsItsBox() const {
    // measured as the static draws its text, within the box it has now: one line over the bar
    // during a batch, the template's box otherwise
    RECT client{};
    GetClientRect(m_stcMessage, &client);
    HWND label = m_stcMessage;
    return [label, client](const std::string& candidate) {
        HDC dc = GetDC(label);
        HGDIOBJ before = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
        const std::wstring wide = WideFromUtf8(candidate);
        RECT needed{0, 0, client.right, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &needed,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, before);
        ReleaseDC(label, dc);
        return needed.right - needed.left <= client.right && needed.bottom - needed.top <= client.bottom;
    };
}

bool Cquorlin2Dlg::OnSysCommand(UINT id, LPARAM) {
    if (!IsAboutCommand(id)) return false;
    CAboutDlg about(m_instance);
    about.DoModal(Window());
    return true;
}

bool Cquorlin2Dlg::OnPaint() {
    HWND window = Window();
    if (!IsIconic(window)) return false;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, m_hIcon);
    EndPaint(window, &paint);
    return true;
}

HICON Cquorlin2Dlg::OnQueryDragIcon() const { return m_hIcon; }

void Cquorlin2Dlg::OnShowWindow() {
    // the lists are filled once, however often the dialog is shown
    if (m_listsFilled) return;
    m_szIniPath = DefaultSettingsPath();
    if (m_szIniPath.empty()) return;
    m_listsFilled = true;
    FillList(m_cmbCoordinate, CoordinateListItems(m_szIniPath));
    WidenCoordinateList();
    FillList(m_cmbSkip, SkipListItems());
    PostMessageW(Window(), kMsgSettingsProblem, 0, 0);
}

void Cquorlin2Dlg::OnSettingsProblem() {
    // said once, at start: without the file only "BL" is offered, and the user should know why
    const std::string problem = SettingsProblemMessage(m_szIniPath);
    if (!problem.empty()) ShowMessage(problem, MB_ICONWARNING);
    if (!m_options.startFiles.empty()) PostMessageW(Window(), kMsgStartFiles, 0, 0);
}

void Cquorlin2Dlg::OnStartFiles() { OnFilesGiven(std::exchange(m_options.startFiles, {})); }

void Cquorlin2Dlg::OnProcessButton() {
    if (m_batch.Running()) return;
    // a typed text that names no item is told before the user spends time choosing files
    if (!OptionsFor({})) return;
    std::vector<std::string> paths;
    const std::string filter = std::string(kOpenFilterArchiveDescription) + "|" + kOpenFilterArchivePattern + "|" +
                               kOpenFilterDescription + "|" + kOpenFilterPattern + "|" + kOpenFilterAllDescription +
                               "|" + kOpenFilterAllPattern + "||";
    const Status selected = SelectInputFiles(
        Window(), filter, paths, [this](const std::string& text) { ShowMessage(text, MB_ICONINFORMATION); },
        m_options.openDialog);
    if (!selected.ok()) ShowMessage(selected.reason(), MB_ICONERROR);
    // also when nothing was chosen; the dialog stays open
    RunBatch(std::move(paths));
}

void Cquorlin2Dlg::OnCancel() {
    if (m_batch.Running()) {
        // the file in flight is finished, so no CSV is left half written; then the dialog closes
        m_closeRequested = true;
        m_batch.RequestStop();
        ShowCurrentLabel();
        return;
    }
    EndDialog(Window(), IDCANCEL);
}

void Cquorlin2Dlg::OnDropFiles(HDROP drop) {
    std::vector<std::string> paths = DroppedPaths(drop);
    DragFinish(drop);
    OnFilesGiven(std::move(paths));
}

void Cquorlin2Dlg::OnFilesGiven(std::vector<std::string> paths) {
    // a drop while a batch runs is not taken: conversions never overlap
    if (m_batch.Running()) return;
    paths = KeepDroppedPaths(std::move(paths));
    if (!paths.empty()) RunBatch(std::move(paths));
}

std::optional<BatchChoices> Cquorlin2Dlg::ChoicesFromLists() {
    const Result<ListChoices> choices = quorlin::ChoicesFromLists(InputOf(m_cmbCoordinate), InputOf(m_cmbSkip));
    if (!choices.ok()) {
        ShowMessage(choices.reason(), MB_ICONERROR);
        return std::nullopt;
    }
    SendMessageW(m_cmbCoordinate, CB_SETCURSEL, static_cast<WPARAM>(choices->coordinateIndex), 0);
    SendMessageW(m_cmbSkip, CB_SETCURSEL, static_cast<WPARAM>(choices->skipIndex), 0);
    return choices->choices;
}

std::optional<BatchOptions> Cquorlin2Dlg::OptionsFor(std::vector<std::string> paths) {
    const std::optional<BatchChoices> choices = ChoicesFromLists();
    if (!choices) return std::nullopt;
    Result<BatchOptions> options =
        BatchOptionsFor(std::move(paths), m_szIniPath, choices->zone, choices->skipCount, m_outputChoices);
    if (!options.ok()) {
        ShowMessage(options.reason(), MB_ICONERROR);
        return std::nullopt;
    }
    return std::move(options.value());
}

void Cquorlin2Dlg::RunBatch(std::vector<std::string> paths) {
    std::optional<BatchOptions> options = OptionsFor(std::move(paths));
    if (!options || options->inputs.empty()) return;

    {
        const std::lock_guard<std::mutex> lock(m_progressMutex);
        m_currentLabel.clear();
    }

    HWND window = Window();
    DialogBatch::Events events;
    events.fileStarted = [this, window, observer = m_options.observeFile](const BatchFile& file, std::size_t index,
                                                                          std::size_t count) {
        {
            const std::lock_guard<std::mutex> lock(m_progressMutex);
            m_currentLabel = file.label;
        }
        PostMessageW(window, kMsgBatchFileStarted, 0, 0);
        // after the label is on its way, so that a worker held here shows its file
        if (observer) observer(file, index, count);
    };
    events.progressed = [window] { PostMessageW(window, kMsgBatchProgress, 0, 0); };
    events.ended = [window] {
        // the dialog stays busy until this arrives, so a full message queue is waited out
        while (!PostMessageW(window, kMsgBatchFinished, 0, 0) && IsWindow(window)) Sleep(10);
    };
    m_closeRequested = false;
    m_focusBeforeBatch = GetFocus();
    if (Status started = m_batch.Start(std::move(*options), std::move(events)); !started.ok()) {
        m_focusBeforeBatch = nullptr;
        ShowMessage(started.reason(), MB_ICONERROR);
        return;
    }
    SetInputsEnabled(false);
    ShowProgress(true);
}

void Cquorlin2Dlg::OnBatchFileStarted() {
    if (!m_batch.Running()) return;
    ShowCurrentLabel();
    // also when a post of the progress was lost to a full queue: the next move posts again
    OnBatchProgress();
}

void Cquorlin2Dlg::OnBatchProgress() {
    if (!m_batch.Running() || m_progress == nullptr) return;
    const int position = ProgressBarPosition(m_batch.TakeProgress());
    // the bytes of a batch only grow, but a posted message may come late
    if (position > static_cast<int>(SendMessageW(m_progress, PBM_GETPOS, 0, 0))) {
        SendMessageW(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

void Cquorlin2Dlg::ShowCurrentLabel() {
    std::string label;
    {
        const std::lock_guard<std::mutex> lock(m_progressMutex);
        label = m_currentLabel;
    }
    if (label.empty()) return;
    // the file in flight is still named, so the user knows what is being waited for, on the
    // label's one line over the bar
    const LabelFits fits = LabelFitsItsBox();
    const std::wstring text =
        WideFromUtf8(m_batch.StopRequested() ? StoppingLabel(label, fits) : CurrentFileLabel(label, fits));
    SetWindowTextW(m_stcMessage, text.c_str());
}

void Cquorlin2Dlg::ShowProgress(bool shown) {
    const PixelRect label = DialogRectToPixels(m_units, 8, 9, 136, shown ? 11 : 21);
    SetWindowPos(m_stcMessage, nullptr, label.x, label.y, label.width, label.height, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_progress == nullptr) return;
    if (shown) {
        SendMessageW(m_progress, PBM_SETRANGE32, 0, kProgressBarSteps);
        SendMessageW(m_progress, PBM_SETPOS, 0, 0);
    }
    ShowWindow(m_progress, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
}

void Cquorlin2Dlg::OnBatchFinished() {
    if (!m_batch.Running()) return;
    const BatchReport report = m_batch.Finish();
    ShowProgress(false);
    // what was done, where no click is needed; the instructions again when nothing was
    const std::string done = BatchDoneText(report, LabelFitsItsBox());
    if (done.empty()) {
        ShowOutputChoices();
    } else {
        SetWindowTextW(m_stcMessage, WideFromUtf8(done).c_str());
    }
    SetInputsEnabled(true);
    if (m_focusBeforeBatch != nullptr && IsWindowEnabled(m_focusBeforeBatch)) SetFocus(m_focusBeforeBatch);
    m_focusBeforeBatch = nullptr;
    ShowSummary(report);
    if (m_closeRequested) EndDialog(Window(), IDCANCEL);
}

void Cquorlin2Dlg::ShowSummary(const BatchReport& report) {
    if (FailureSummaryText(report).empty()) return;
    SummaryBox box;
    box.report = &report;
    DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_FAILURE_SUMMARY), Window(), SummaryProc,
                    reinterpret_cast<LPARAM>(&box));
}

void Cquorlin2Dlg::OnDestroy() {
    ForgetDialogUnits(Window());
    KillTimer(Window(), kRefusalTimer);
    // the tips are windows of their own, owned by the dialog
    if (m_tips != nullptr) DestroyWindow(m_tips);
    if (m_refusal != nullptr) DestroyWindow(m_refusal);
    m_tips = m_refusal = nullptr;
    m_batch.RequestStop();
    static_cast<void>(m_batch.Finish());
    m_window.store(nullptr);
}

void Cquorlin2Dlg::SetInputsEnabled(bool enabled) {
    const BOOL state = enabled ? TRUE : FALSE;
    EnableWindow(m_btnProcess, state);
    // "終了" stays: during a batch it asks the batch to stop, and the dialog closes after it
    EnableWindow(m_cmbCoordinate, state);
    EnableWindow(m_cmbSkip, state);
    EnableWindow(m_cmbFormat, state);
    EnableWindow(m_btnOutput, state);
    DragAcceptFiles(Window(), state);
}

void Cquorlin2Dlg::ShowMessage(const std::string& text, UINT icon) const {
    const std::wstring caption = WideFromUtf8(kMainDialogCaption);
    MessageBoxW(Window(), WideFromUtf8(text).c_str(), caption.c_str(), MB_OK | icon);
}

}  // namespace quorlin
