#include "platform/qt/qt_text_metrics.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QScreen>
#include <cmath>

namespace tovalo::qt {

QFont QtTextMetrics::fontFor(const FontSpec& spec) {
    QFont font = spec.role == FontRole::menu ? QApplication::font("QMenu") : QApplication::font();
    if (spec.pointSize > 0) {
        // The core lays out in screen points, one to a logical pixel, so its font sizes are in
        // those units too; Qt's point is 1/72 inch, larger at the usual 96 dpi.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(spec.pointSize * 72.0 / (dpi > 0 ? dpi : 96.0));
    }
    font.setBold(spec.bold);
    return font;
}

double QtTextMetrics::lineHeight(const FontSpec& font) const {
    const QFontMetricsF metrics(fontFor(font));
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double QtTextMetrics::width(std::string_view text, const FontSpec& font) const {
    const QFontMetricsF metrics(fontFor(font));
    return metrics.horizontalAdvance(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace tovalo::qt
