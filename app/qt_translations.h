#pragma once
// Qt's own texts in the user's language: the file dialog Qt draws where no desktop theme
// supplies one, and the context menu of the text fields. The program's texts have their own
// catalogue; these come with Qt.

#include <QLocale>
#include <QTranslator>

// Loads Qt's translations for `locale` from the folder Qt was installed with into
// `translator`; false when Qt has none for that language, and its texts stay English.
bool LoadQtTranslations(QTranslator& translator, const QLocale& locale);
