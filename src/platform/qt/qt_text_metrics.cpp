#include "platform/qt/qt_text_metrics.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <cmath>

namespace tovalo::qt {
QFont QtTextMetrics::fontFor(const FontSpec& spec) {
    QFont font = spec.role == FontRole::menu ? QApplication::font("QMenu") : QApplication::font();
    if (spec.pointSize > 0)
        font.setPointSizeF(spec.pointSize);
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
