/*
 * Runs a modal box from a dialog template. The dialog procedure fits the layout to its texts and
 * centres the box while it is being initialised, and drops the stored units when the window is
 * destroyed. The id handed to EndDialog is what DoModal returns.
 */
#include "app/win32/about_dialog.h"

#include "app/win32/dialog_layout.h"
#include "app/win32/resource.h"

namespace quorlin {

INT_PTR CAboutDlg::DoModal(HWND owner) {
    return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, &CAboutDlg::DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            // template 100 in creation order: the icon, the version line, OK
            FitDialogToTexts(window, 235, 55,
                             {{11, 17, 20, 20, TemplateControl::Text::None, true},
                              {40, 10, 119, 8, TemplateControl::Text::OneLine},
                              {178, 7, 50, 16}});
            // Has to follow the fitting, because centring reads the window's current size.
            CentreWindow(window, GetWindow(window, GW_OWNER));
            return TRUE;
        case WM_DESTROY:
            // Window properties must be removed before their window is gone.
            ForgetDialogUnits(window);
            return FALSE;
        case WM_COMMAND:
            // OK, Escape and the close box end the box
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(window, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace quorlin
