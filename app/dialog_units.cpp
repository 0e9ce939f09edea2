#include "app/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace quorlin {
namespace {

// a * b / c rounded half away from zero, without overflow for dialog sizes
int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

QFont DialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                      QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    units.x = (letters / 26 + 1) / 2;
    units.y = metrics.height();
    return units;
}

DialogBaseUnits FitTexts(DialogBaseUnits units, const QFont& font,
                         const std::vector<TemplateText>& texts) {
    const QFontMetrics metrics(font);
    for (const TemplateText& t : texts) {
        if (t.wraps) continue;
        const QSize needed = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, t.text).size();
        while (MulDiv(t.width, units.x, 4) < needed.width()) ++units.x;
        while (MulDiv(t.height, units.y, 8) < needed.height()) ++units.y;
    }
    for (const TemplateText& t : texts) {
        if (!t.wraps) continue;
        const int width = MulDiv(t.width, units.x, 4);
        const int needed =
            metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, t.text).height();
        while (MulDiv(t.height, units.y, 8) < needed) ++units.y;
    }
    return units;
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int width, int height) {
    return QRect(MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(width, units.x, 4),
                 MulDiv(height, units.y, 8));
}

}  // namespace quorlin
