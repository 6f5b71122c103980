/*
 * A radio button that paints itself: a ring in the colour that radioButtonLook gives for its
 * palette and checked state, an optional dot at the ring's centre, then the label. It is checkable
 * and auto-exclusive, so a group of them keeps one checked. sizeHint and paintEvent use the same
 * left offset of 1 + ring diameter + spacing for the label, so the hint fits what is drawn.
 */
#include "platform/qt/qt_radio_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

#include "platform/qt/qt_control_look.h"
#include "screens/radio_button_look.h"

namespace tovalo::qt {

using Look = RadioButtonLook;

QtRadioButton::QtRadioButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), look_(lightControlLook()), spacing_(Look::kSpacing) {
    setText(label);
    setCheckable(true);
    setAutoExclusive(true);
    // Sets the font's pixel size, which also calls updateGeometry.
    setLabelPixelSize(static_cast<int>(Look::kLabelFontSize));
}

void QtRadioButton::setLook(const ThemedLook& look) {
    if (!(look == look_)) {
        look_ = look;
        update();
    }
}

void QtRadioButton::setLabelPixelSize(int size) {
    QFont labelFont = font();
    labelFont.setPixelSize(size);
    setFont(labelFont);
    // The size hint depends on the font, so layouts are told to ask for it again.
    updateGeometry();
}

void QtRadioButton::setLabelSpacing(double spacing) {
    spacing_ = spacing;
    updateGeometry();
    // Both the size hint and where the label is drawn change with the spacing.
    update();
}

QSize QtRadioButton::sizeHint() const {
    const QFontMetrics metrics(font());
    // Rounded up so the label is never cut off; the 2 covers the 1 px left of the ring, where
    // ringRect starts, and 1 px on the right.
    const int width = static_cast<int>(std::ceil(Look::kRingDiameter + spacing_)) +
                      metrics.horizontalAdvance(text()) + 2;
    // Tall enough for both the ring with 1 px above and below and a line of text.
    const int height = std::max(static_cast<int>(Look::kRingDiameter) + 2, metrics.height());
    return {width, height};
}

QRectF QtRadioButton::ringRect() const {
    // The ellipse is inset by half the line width, so the stroke stays inside the ring's diameter;
    // with a 2 px line the path runs 1 px in.
    const double inset = Look::kRingLineWidth / 2;
    return QRectF(1 + inset, (height() - Look::kRingDiameter) / 2 + inset,
                  Look::kRingDiameter - 2 * inset, Look::kRingDiameter - 2 * inset);
}

void QtRadioButton::paintEvent(QPaintEvent* /*event*/) {
    const auto look = radioButtonLook(look_.palette, isChecked());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = ringRect();
    painter.setPen(QPen(controlColor(look.ring, look_), Look::kRingLineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // The look gives a dot only for a checked button.
    if (look.dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(controlColor(*look.dot, look_));
        painter.drawEllipse(ring.center(), Look::kDotDiameter / 2, Look::kDotDiameter / 2);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // The label starts where sizeHint reserved room for it, after the ring and the spacing.
    const double labelLeft = 1 + Look::kRingDiameter + spacing_;
    painter.drawText(QRectF(labelLeft, 0, width() - labelLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace tovalo::qt
