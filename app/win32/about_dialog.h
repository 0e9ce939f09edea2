#pragma once
// The About box (template 100): the icon, the version line and OK.

#include <windows.h>

namespace quorlin {

class CAboutDlg {
public:
    explicit CAboutDlg(HINSTANCE instance) : m_instance(instance) {}

    // Runs the box modally over owner; returns the id that closed it.
    INT_PTR DoModal(HWND owner);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HINSTANCE m_instance;
};

}  // namespace quorlin
