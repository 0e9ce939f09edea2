// quorlin2: the dialog that converts DEM XML tiles to CSV point files.

#include "app/quorlin2_app.h"

int main(int argc, char** argv) {
    Cquorlin2App app(argc, argv);
    // the command line is not used: the dialog is the whole program
    static_cast<void>(app.InitInstance());
    return 0;
}
