#include "app/quorlin2_app.h"

#include <QIcon>

#include <utility>

#include "app/main_dialog.h"
#include "common/platform_console.h"
#include "quorlin_version.h"

// QApplication has taken its own options (-platform, -style ...) out of argv by then
Cquorlin2App::Cquorlin2App(int& argc, char** argv)
    : QApplication(argc, argv), m_files(quorlin::CommandLineArguments(argc, argv)) {
    setApplicationName(QStringLiteral("quorlin2"));
    setApplicationVersion(QStringLiteral(QUORLIN_VERSION_TEXT));
    // ties the window to the desktop entry, so the desktop shows its icon and name
    setDesktopFileName(QStringLiteral("quorlin2"));
    setWindowIcon(QIcon(QStringLiteral(":/quorlin2.png")));
}

Cquorlin2App::~Cquorlin2App() = default;

bool Cquorlin2App::InitInstance() {
    Cquorlin2Dlg dialog;
    dialog.SetStartFiles(std::move(m_files));
    dialog.exec();
    return false;
}
