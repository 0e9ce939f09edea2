#pragma once
// The native dialogs' fit to their real font and their place on the screen. Templates are laid
// out for "MS UI Gothic"; the face that stands in for it (another Windows font, or a
// replacement under wine) may be wider, and a clipped label would hide its text.

#include <windows.h>

#include <vector>

#include "app/dialog_core.h"

namespace quorlin {

// A control of a dialog template, in the order the template creates it, in dialog units.
struct TemplateControl {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;  // of a drop-down list: its height dropped down
    enum class Text { None, OneLine, Wrapped } text = Text::None;
    bool keepsSize = false;  // an icon control takes the size of its icon
};

// Widens the dialog units of `dialog`, per axis, just enough that the texts of its static
// controls fit their template boxes in the dialog's own font, and lays the client area
// (width x height dialog units) and `controls` out again in them. Returns the units used.
DialogBaseUnits FitDialogToTexts(HWND dialog, int width, int height, const std::vector<TemplateControl>& controls);

// The units FitDialogToTexts gave `dialog`; those of the dialog manager when it was not called.
DialogBaseUnits DialogUnitsOf(HWND dialog);

// Removes what FitDialogToTexts kept on `dialog`; called when the dialog is destroyed.
void ForgetDialogUnits(HWND dialog);

// The work area of the screen that holds most of `window`.
PixelRect WorkAreaOf(HWND window);

// Moves `window` so that it is centred on `owner`, or on the work area of its screen when
// owner is null, and kept inside that work area.
void CentreWindow(HWND window, HWND owner);

}  // namespace quorlin
