/*
 * Builds a line edit's context menu with Qt's Japanese catalogue installed and again after its
 * removal, and compares the entry texts. Widgets are created, so a QApplication must already
 * exist.
 */
#include "app/qt_translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>

#include <memory>

namespace {

QStringList ContextMenuTexts() {
    QLineEdit edit;
    edit.setText(QStringLiteral("5339-45"));
    // The caller owns the returned menu. Its texts are translated as it is built, so each call
    // reflects the translators installed at that moment.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) texts << action->text();
    }
    return texts;
}

// A Japanese user's text fields offer their menu in Japanese; "元に戻す" (undo) and
// "すべてを選択" (select all) are the texts of Qt's own Japanese catalogue.
TEST(QtTranslations, TheTextFieldsContextMenuIsJapaneseForAJapaneseUser) {
    QTranslator translator;
    ASSERT_TRUE(LoadQtTranslations(translator, QLocale(QLocale::Japanese, QLocale::Japan)))
        << "Qt's Japanese translations are missing: scripts/install-deps.sh installs qt6-translations-l10n";
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString texts = ContextMenuTexts().join(QStringLiteral(" | "));
    // A substring match, since an entry may also carry a mnemonic or a shortcut.
    EXPECT_TRUE(texts.contains(QStringLiteral("元に戻す"))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("すべてを選択"))) << texts.toStdString();
    QCoreApplication::removeTranslator(&translator);
    // Back to the source text, which shows the Japanese came from this translator.
    EXPECT_TRUE(ContextMenuTexts().join(QStringLiteral(" | ")).contains(QStringLiteral("&Undo")));
}

}  // namespace
