/*
 * Lays out a template dialog again with base units fitted to its texts, and places windows within
 * a monitor's work area. FitDialogToTexts measures the texts in the dialog's own font, keeps the
 * resulting units as window properties, and resizes the frame and controls if the units changed.
 * DialogUnitsOf reads those properties back until ForgetDialogUnits removes them. CentreWindow
 * uses the frame as it stands, so it belongs after the fitting.
 */
#include "app/win32/dialog_layout.h"

#include <string>

namespace quorlin {
namespace {

// the units belong to one dialog window and go with it
constexpr const wchar_t* kUnitsX = L"quorlin2.dialogUnitsX";
constexpr const wchar_t* kUnitsY = L"quorlin2.dialogUnitsY";

// The reported length may exceed the real one, so the string is cut to the count actually copied.
// The extra character leaves room for the terminating null.
std::wstring TextOf(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

DialogBaseUnits ManagerUnits(HWND dialog) {
    // A box of 4 by 8 dialog units maps to exactly one base unit each way: with base units 6 and
    // 13, right becomes 4 * 6 / 4 = 6 and bottom 8 * 13 / 8 = 13.
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    return DialogBaseUnits{units.right, units.bottom};
}

}  // namespace

DialogBaseUnits FitDialogToTexts(HWND dialog, int width, int height, const std::vector<TemplateControl>& controls) {
    std::vector<HWND> windows;
    // Children are matched to `controls` purely by position, so the caller must list them in the
    // order this walk meets them.
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr && windows.size() < controls.size();
         child = GetWindow(child, GW_HWNDNEXT)) {
        windows.push_back(child);
    }
    const DialogBaseUnits managed = ManagerUnits(dialog);
    // With too few children nothing is moved or stored, and DialogUnitsOf then falls back to these
    // same units.
    if (windows.size() != controls.size()) return managed;

    std::vector<TemplateTextBox> boxes;
    std::vector<std::wstring> texts;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TemplateControl& c = controls[i];
        // Skipped controls leave no gap, so the callback's index counts texts, not controls: in a
        // list of icon, line and button, the line is text 0 but control 1.
        if (c.text == TemplateControl::Text::None) continue;
        boxes.push_back({c.width, c.height, c.text == TemplateControl::Text::Wrapped});
        texts.push_back(TextOf(windows[i]));
    }
    HDC dc = GetDC(dialog);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    // A dialog that reports no font is measured with the device context's default one.
    HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
    // measured as a static control draws its text: left-aligned statics break at words
    const DialogBaseUnits units = FitDialogUnits(managed, boxes, [&](std::size_t index, int wrapWidth) {
        // DT_CALCRECT draws nothing and only adjusts the rectangle to the text. A wrap width of 0
        // measures one line, with a right edge far enough out not to limit it.
        RECT r{0, 0, wrapWidth == 0 ? 1 << 20 : wrapWidth, 0};
        const UINT flags = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (wrapWidth == 0 ? DT_SINGLELINE : DT_WORDBREAK);
        DrawTextW(dc, texts[index].c_str(), static_cast<int>(texts[index].size()), &r, flags);
        return PixelRect{0, 0, r.right - r.left, r.bottom - r.top};
    });
    if (before != nullptr) SelectObject(dc, before);
    ReleaseDC(dialog, dc);

    // Stored before the early return, so the units can be read back even when the layout stays as
    // it was.
    SetPropW(dialog, kUnitsX, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(units.x)));
    SetPropW(dialog, kUnitsY, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(units.y)));
    if (units.x == managed.x && units.y == managed.y) return units;

    const PixelRect client = DialogRectToPixels(units, 0, 0, width, height);
    // The units give the client area, but SetWindowPos takes the outer size. The adjusted
    // rectangle grows around the origin, its left and top usually turning negative, hence the
    // differences below.
    RECT frame{0, 0, client.width, client.height};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TemplateControl& c = controls[i];
        const PixelRect r = DialogRectToPixels(units, c.x, c.y, c.width, c.height);
        // A control that keeps its size is moved only; SWP_NOSIZE makes the call ignore the width
        // and height.
        SetWindowPos(windows[i], nullptr, r.x, r.y, r.width, r.height,
                     SWP_NOZORDER | SWP_NOACTIVATE | (c.keepsSize ? SWP_NOSIZE : 0));
    }
    return units;
}

PixelRect WorkAreaOf(HWND window) {
    MONITORINFO info{};
    // GetMonitorInfoW needs the size filled in beforehand. If it fails, the primary monitor's work
    // area is used.
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        const RECT& r = info.rcWork;
        return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
    }
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return PixelRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

DialogBaseUnits DialogUnitsOf(HWND dialog) {
    // A missing property reads as null and so as 0, which the check below treats as not stored.
    const auto x = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(dialog, kUnitsX)));
    const auto y = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropW(dialog, kUnitsY)));
    if (x > 0 && y > 0) return DialogBaseUnits{x, y};
    return ManagerUnits(dialog);
}

void ForgetDialogUnits(HWND dialog) {
    RemovePropW(dialog, kUnitsX);
    RemovePropW(dialog, kUnitsY);
}

void CentreWindow(HWND window, HWND owner) {
    RECT frame;
    if (!GetWindowRect(window, &frame)) return;
    // The owner's monitor decides the area. Without an owner, or if its frame can't be read, the
    // window is centred on the work area itself.
    const PixelRect area = WorkAreaOf(owner != nullptr ? owner : window);
    PixelRect on = area;
    RECT ownerFrame;
    if (owner != nullptr && GetWindowRect(owner, &ownerFrame)) {
        on = PixelRect{ownerFrame.left, ownerFrame.top, ownerFrame.right - ownerFrame.left,
                       ownerFrame.bottom - ownerFrame.top};
    }
    const PixelRect placed = CentredOn(on, area, frame.right - frame.left, frame.bottom - frame.top);
    SetWindowPos(window, nullptr, placed.x, placed.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace quorlin
