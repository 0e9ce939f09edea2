// quorlin2: the dialog that converts DEM XML tiles to CSV point files.

#include <QLocale>
#include <QTranslator>

#include "app/qt_translations.h"
#include "app/quorlin2_app.h"
#include "common/message_catalogue.h"
#include "common/platform_process.h"

int main(int argc, char** argv) {
    // a converted file must never take the number of a closed stderr and receive Qt's messages
    quorlin::OpenMissingStandardStreams();
    // before the application object, which starts threads of its own
    quorlin::ChooseUserLanguage();
    Cquorlin2App app(argc, argv);
    QTranslator qtTexts;
    if (LoadQtTranslations(qtTexts, QLocale::system())) app.installTranslator(&qtTexts);
    // files on the command line are converted as a drop of them; the dialog stays open
    static_cast<void>(app.InitInstance());
    return 0;
}
