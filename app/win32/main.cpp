// quorlin2.exe: the native Windows dialog.

#include <windows.h>

#include "app/win32/quorlin2_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // the command line is not used
    quorlin::Cquorlin2App app(instance);
    app.InitInstance();
    return 0;
}
