#include "app/qt_translations.h"

#include <QLibraryInfo>
#include <QString>

bool LoadQtTranslations(QTranslator& translator, const QLocale& locale) {
    // "qtbase_" holds the widgets' texts; the locale's UI languages are tried in order, so
    // ja_JP finds qtbase_ja
    return translator.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
