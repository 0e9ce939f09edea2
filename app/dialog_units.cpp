/*
 * Computes dialog base units from Qt font metrics and turns template rectangles into pixels.
 * BaseUnitsOf measures a font, FitTexts adjusts that result to the texts a dialog holds, and
 * DialogUnitsToPixels applies the units to one box at a time.
 */
#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace quorlin {

QFont DialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"), QStringLiteral("IPAGothic"),
                      QStringLiteral("VL Gothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    // Halving the 26-letter average with 1 added rounds to the nearest pixel: 364 pixels give 14,
    // then 15 / 2 = 7, while 390 give 15, then 16 / 2 = 8.
    units.x = (letters / 26 + 1) / 2;
    units.y = metrics.height();
    return units;
}

DialogBaseUnits FitTexts(DialogBaseUnits units, const QFont& font, const std::vector<TemplateText>& texts) {
    const QFontMetrics metrics(font);
    std::vector<TemplateTextBox> boxes;
    // Kept in the order of `texts`, since the callback's index looks up the text there.
    for (const TemplateText& t : texts) boxes.push_back({t.width, t.height, t.wraps});
    return FitDialogUnits(units, boxes, [&](std::size_t index, int wrapWidth) {
        const QRect bounds =
            wrapWidth == 0 ? metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, texts[index].text)
                           : metrics.boundingRect(QRect(0, 0, wrapWidth, 1 << 20), Qt::TextWordWrap, texts[index].text);
        return PixelRect{0, 0, bounds.width(), bounds.height()};
    });
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    const PixelRect r = DialogRectToPixels(units, x, y, width, height);
    return QRect(r.x, r.y, r.width, r.height);
}

}  // namespace quorlin
