/*
 * Builds a fixed-size About dialog with an icon, a version text and an OK button. The constructor
 * derives base units from the dialog font, has them fitted to the version text, then converts the
 * positions, given in dialog units, to pixels. The font must therefore be set before any
 * measuring.
 */
#include "app/about_dialog.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_core.h"
#include "app/dialog_units.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QString::fromUtf8(quorlin::kAboutCaption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(quorlin::DialogFont());
    // The 119 by 8 box is the one the version label gets below; change both together.
    const quorlin::DialogBaseUnits units = quorlin::FitTexts(
        quorlin::BaseUnitsOf(font()), font(), {{QString::fromUtf8(quorlin::kAboutVersionText), 119, 8, false}});
    setFixedSize(quorlin::DialogUnitsToPixels(units, 0, 0, 235, 55).size());

    // an icon control takes the size of its icon, whatever the template says
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/quorlin2.png")).pixmap(32, 32));
    icon->setGeometry(QRect(quorlin::DialogUnitsToPixels(units, 11, 17, 20, 20).topLeft(), QSize(32, 32)));

    auto* version = new QLabel(QString::fromUtf8(quorlin::kAboutVersionText), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    // Plain text keeps QLabel from reading markup into the string.
    version->setTextFormat(Qt::PlainText);
    version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    version->setGeometry(quorlin::DialogUnitsToPixels(units, 40, 10, 119, 8));

    auto* ok = new QPushButton(QString::fromUtf8(quorlin::kAboutOkText), this);
    ok->setObjectName(QStringLiteral("aboutOk"));
    // As the default button it is also pressed by Enter.
    ok->setDefault(true);
    ok->setGeometry(quorlin::DialogUnitsToPixels(units, 178, 7, 50, 16));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;
