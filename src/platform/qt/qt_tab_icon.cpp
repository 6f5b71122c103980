/*
 * Draws the tab icons as outlines scaled to the given box. `paintTabIcon` picks a helper by symbol
 * name and gives it a round-capped pen whose width grows with the box. It restores the painter
 * afterwards, so the caller's pen, brush and hints are unchanged. Each helper places its shapes as
 * fractions of the box's width and height, so one drawing serves every size.
 */
#include "platform/qt/qt_tab_icon.h"

#include <QPainterPath>
#include <QPen>
#include <cmath>
#include <numbers>

namespace tovalo::qt {

namespace {

void paintWindows(QPainter& painter, const QRectF& box, const QPen& pen) {
    const double w = box.width();
    const double h = box.height();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The corner radius is 8% of the width, so it scales with the rectangles.
    const double r = w * 0.08;
    // In a 24 x 24 box this first rectangle spans x 1.2 to 13.2 and y 1.92 to 11.04.
    painter.drawRoundedRect(QRectF(box.left() + w * 0.05, box.top() + h * 0.08, w * 0.5, h * 0.38),
                            r, r);
    painter.drawRoundedRect(QRectF(box.left() + w * 0.62, box.top() + h * 0.18, w * 0.33, h * 0.28),
                            r, r);
    painter.drawRoundedRect(QRectF(box.left() + w * 0.2, box.top() + h * 0.56, w * 0.62, h * 0.36),
                            r, r);
}

void paintGear(QPainter& painter, const QRectF& box, const QPen& pen) {
    const QPointF c = box.center();
    const double outer = box.width() * 0.48;
    const double inner = box.width() * 0.36;
    constexpr int kTeeth = 8;
    QPainterPath gear;
    // The loop walks 32 points, four per tooth. The half-step offset puts the first point at 5.625
    // degrees, which keeps teeth symmetric about the axes.
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: out, out, in, in around the circle.
        const double angle = (static_cast<double>(i) + 0.5) * std::numbers::pi * 2 / (kTeeth * 4);
        // Indices 0 and 1 of every four sit on the outer radius and 2 and 3 on the inner one,
        // giving flat-topped teeth.
        const double radius = (i % 4 < 2) ? outer : inner;
        const QPointF p(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0) {
            gear.moveTo(p);
        } else {
            gear.lineTo(p);
        }
    }
    gear.closeSubpath();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(gear);
    // The centre hole's radius is 14% of the width, inside the 36% root circle.
    const double hole = box.width() * 0.14;
    painter.drawEllipse(c, hole, hole);
}

void paintInfo(QPainter& painter, const QRectF& box, const QPen& pen) {
    const QPointF c = box.center();
    const double radius = box.width() * 0.45;
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(c, radius, radius);
    // The stem runs from just above the centre to half the radius below it.
    painter.drawLine(QPointF(c.x(), c.y() - radius * 0.1), QPointF(c.x(), c.y() + radius * 0.5));
    // The dot is filled in the pen's colour with no outline, 0.7 pen widths in radius, set 42% of
    // the radius above the centre.
    painter.setPen(Qt::NoPen);
    painter.setBrush(pen.color());
    const double dot = pen.widthF() * 0.7;
    painter.drawEllipse(QPointF(c.x(), c.y() - radius * 0.42), dot, dot);
}

}  // namespace

void paintTabIcon(QPainter& painter, const QRectF& box, std::string_view symbolName,
                  const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The pen width is a twelfth of the box width, but at least 1.2. A 24-wide box gives 2.0, and
    // a 12-wide box gives 1.2.
    QPen pen(color, std::max(1.2, box.width() / 12.0));
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    if (symbolName == "rectangle.3.offgrid") {
        paintWindows(painter, box, pen);
    } else if (symbolName == "gearshape") {
        paintGear(painter, box, pen);
    } else if (symbolName == "info.circle") {
        paintInfo(painter, box, pen);
    } else {
        painter.setPen(pen);
        painter.drawEllipse(box.center(), box.width() * 0.4, box.height() * 0.4);
    }
    painter.restore();
}

}  // namespace tovalo::qt
