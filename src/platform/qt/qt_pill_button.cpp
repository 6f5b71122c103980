/*
 * A checkable button that paints itself as a rounded pill, using the colours and metrics that
 * pillButtonLook gives for its palette and checked state. The size hint is the label plus the
 * padding plus a fixed margin on every side for the shadow and the checked scale. Painting scales
 * about the pill's centre, draws the shadow rings, then the stroked and filled pill with the hover
 * highlight, then the label.
 */
#include "platform/qt/qt_pill_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "platform/qt/qt_control_look.h"
#include "screens/pill_button_look.h"

namespace tovalo::qt {

QtPillButton::QtPillButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), look_(lightControlLook()) {
    setText(label);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
}

void QtPillButton::setLook(const ThemedLook& look) {
    // Repaints only when the look actually changes.
    if (!(look == look_)) {
        look_ = look;
        update();
    }
}

void QtPillButton::setPadding(const QMargins& padding) {
    padding_ = padding;
    // The size hint depends on the padding, so layouts are told to ask for it again.
    updateGeometry();
}

QSize QtPillButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // For example, a label 60 by 16 with the default padding becomes 84 by 28, and kShadowRoom on
    // each side makes it 92 by 36.
    return QSize(metrics.horizontalAdvance(text()), metrics.height())
        .grownBy(padding_)
        .grownBy(QMargins(kShadowRoom, kShadowRoom, kShadowRoom, kShadowRoom));
}

QRectF QtPillButton::pillRect() const {
    return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom);
}

void QtPillButton::paintEvent(QPaintEvent* /*event*/) {
    const auto look = pillButtonLook(look_.palette, isChecked());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = pillRect();
    // Translating to the centre, scaling, then translating back makes the checked pill grow about
    // its centre and not about the corner.
    painter.translate(pill.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-pill.center());
    // A radius of half the height makes the ends fully round.
    const double radius = pill.height() / 2;

    // The shadow: rings of the shadow colour fading out to its radius.
    QColor shadow = controlColor(look.shadow, look_);
    // At least one ring is drawn, even when the shadow radius is below 1.
    const int rings = std::max(1, static_cast<int>(look.shadowRadius));
    for (int ring = rings; ring >= 1; --ring) {
        QColor step = shadow;
        // Each ring gets alpha × shadowOpacity / (rings + 1), and the rings overlap. With 4 rings,
        // alpha 1 and opacity 0.5, each ring adds 0.1, so the shadow is darkest near the pill,
        // where all 4 overlap, and fades outward.
        step.setAlphaF(static_cast<float>(static_cast<double>(shadow.alphaF()) *
                                          look.shadowOpacity / (rings + 1)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(step);
        // Ring n reaches n/2 beyond the pill on each side and is shifted down by the shadow's
        // offset.
        const QRectF spread = pill.adjusted(-ring / 2.0, -ring / 2.0 + look.shadowOffsetY,
                                            ring / 2.0, ring / 2.0 + look.shadowOffsetY);
        painter.drawRoundedRect(spread, radius + ring / 2.0, radius + ring / 2.0);
    }

    const bool hovered = underMouse() && isEnabled();
    QColor stroke = controlColor(look.stroke, look_);
    stroke.setAlphaF(
        static_cast<float>(static_cast<double>(stroke.alphaF()) * PillButtonLook::kStrokeOpacity));
    // The outline is inset by half the stroke width, so the whole stroke falls inside the pill.
    const double inset = PillButtonLook::kStrokeWidth / 2;
    painter.setPen(QPen(stroke, PillButtonLook::kStrokeWidth));
    painter.setBrush(hoverHighlighted(controlColor(look.fill, look_), hovered));
    painter.drawRoundedRect(pill.adjusted(inset, inset, -inset, -inset), radius - inset,
                            radius - inset);

    painter.setPen(controlColor(look.label, look_));
    painter.setFont(font());
    // The label is centred in the unscaled pill, and the painter's scale enlarges it with the
    // pill.
    painter.drawText(pill, Qt::AlignCenter, text());
}

}  // namespace tovalo::qt
