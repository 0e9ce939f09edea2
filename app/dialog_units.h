#pragma once
// Dialog templates are laid out in dialog units: a quarter of the font's average character
// width across, an eighth of its height down. These turn them into pixels for a Qt font, with
// the rounding the Windows dialog manager uses, so both dialogs keep their proportions.

#include <QFont>
#include <QRect>
#include <QString>

#include <vector>

#include "app/dialog_core.h"

namespace quorlin {

// The dialogs' font: a Japanese sans-serif face at 9 points.
QFont DialogFont();

// The average width of the 52 Latin letters, rounded as Windows does, and the line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// A static text of a template and its box in dialog units; `wraps` for a multi-line text.
struct TemplateText {
    QString text;
    int width = 0;
    int height = 0;
    bool wraps = false;
};

// `units` fitted to the texts in `font`, as FitDialogUnits does.
DialogBaseUnits FitTexts(DialogBaseUnits units, const QFont& font, const std::vector<TemplateText>& texts);

// A rectangle given in dialog units, in pixels.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height);

}  // namespace quorlin
