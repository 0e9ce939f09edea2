#include "app/win32/quorlin2_app.h"

#include <commctrl.h>

#include "app/win32/main_dialog.h"

namespace quorlin {

bool Cquorlin2App::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    Cquorlin2Dlg dialog(m_instance);
    static_cast<void>(dialog.DoModal());
    return false;
}

}  // namespace quorlin
