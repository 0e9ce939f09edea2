// quorlin2.exe: the native Windows dialog.
//   quorlin2.exe [FILE...]   files dropped on the icon, "Send to" and "Open with" arrive here,
//                            and are converted as a drop onto the dialog would be

#include <windows.h>

#include <cstdlib>

#include "app/win32/quorlin2_app.h"
#include "common/message_catalogue.h"
#include "common/platform_console.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    quorlin::ChooseUserLanguage();
    quorlin::Cquorlin2App app(instance, quorlin::CommandLineArguments(__argc, __argv));
    app.InitInstance();
    return 0;
}
