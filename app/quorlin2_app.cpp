#include "app/quorlin2_app.h"

#include <QIcon>

#include "app/main_dialog.h"

Cquorlin2App::Cquorlin2App(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("quorlin2"));
    setApplicationVersion(QStringLiteral("1.0"));
    // ties the window to the desktop entry, so the desktop shows its icon and name
    setDesktopFileName(QStringLiteral("quorlin2"));
    setWindowIcon(QIcon(QStringLiteral(":/quorlin2.png")));
}

Cquorlin2App::~Cquorlin2App() = default;

bool Cquorlin2App::InitInstance() {
    Cquorlin2Dlg dialog;
    dialog.exec();
    return false;
}
