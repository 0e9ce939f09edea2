// quorlin2.exe: the native Windows dialog.

#include <windows.h>

#include "app/win32/quorlin2_app.h"
#include "common/message_catalogue.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorlin::ChooseUserLanguage();
    // the command line is not used
    quorlin::Cquorlin2App app(instance);
    app.InitInstance();
    return 0;
}
