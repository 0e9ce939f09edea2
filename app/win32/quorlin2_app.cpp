/*
 * Hands the command line's files to the dialog and blocks until it closes.
 */
#include "app/win32/quorlin2_app.h"

#include <commctrl.h>

#include <utility>

#include "app/win32/main_dialog.h"

namespace quorlin {

bool Cquorlin2App::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    // Registers the common control classes, the progress bar's among them, before the dialog can
    // create one.
    InitCommonControlsEx(&controls);

    Cquorlin2Dlg::Options options;
    options.startFiles = std::move(m_files);
    Cquorlin2Dlg dialog(m_instance, std::move(options));
    static_cast<void>(dialog.DoModal());
    return false;
}

}  // namespace quorlin
