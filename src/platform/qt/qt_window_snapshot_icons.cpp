/*
 * Draws the window screen's symbols as vector paths on a 24 × 24 design canvas. Each is rendered
 * into a pixmap at twice the requested side and marked with device pixel ratio 2, so each icon
 * measures side logical pixels.
 */
#include "platform/qt/qt_window_snapshot_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace tovalo::qt {
namespace {

// Draws on a 24 × 24 canvas scaled to the icon's size, at twice the pixels.
QIcon drawn(int side, const std::function<void(QPainter&)>& draw) {
    // Example: side 16 gives a 32-pixel bitmap and a scale of 32 / 24 ≈ 1.33 per design unit.
    constexpr int kScale = 2;
    QPixmap pixmap(side * kScale, side * kScale);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side * kScale / 24.0, side * kScale / 24.0);
        draw(painter);
    }
    // Set after painting so the canvas scaling above works in raw pixels; the icon then reports
    // side logical pixels.
    pixmap.setDevicePixelRatio(kScale);
    return QIcon(pixmap);
}

// Rounded caps and joins; 2 design units wide unless given.
QPen stroke(const QColor& colour, qreal width = 2.0) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

QIcon pickerSymbol(const QColor& colour, int side) {
    return drawn(side, [&](QPainter& p) {
        QPen dashed = stroke(colour, 1.6);
        dashed.setDashPattern({2.0, 2.0});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        // A dashed window outline, with the filled pointer drawn over its lower right part.
        p.drawRoundedRect(QRectF(2, 2, 15, 13), 2, 2);
        QPainterPath arrow;
        arrow.moveTo(11, 9);
        arrow.lineTo(22, 14);
        arrow.lineTo(17, 16);
        arrow.lineTo(20, 21);
        arrow.lineTo(18, 22);
        arrow.lineTo(15, 17.5);
        arrow.lineTo(12, 21);
        arrow.closeSubpath();
        p.setPen(stroke(colour, 1.2));
        p.setBrush(colour);
        p.drawPath(arrow);
    });
}

QIcon refreshSymbol(const QColor& colour, int side) {
    return drawn(side, [&](QPainter& p) {
        p.setPen(stroke(colour));
        p.setBrush(Qt::NoBrush);
        const QRectF circle(4, 4, 16, 16);
        // Qt angles are in sixteenths of a degree. Two 140° arcs, from 30° and from 210°, leave
        // two 40° gaps.
        p.drawArc(circle, 30 * 16, 140 * 16);
        p.drawArc(circle, 210 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath heads;
        heads.moveTo(3, 9);
        heads.lineTo(8, 10.5);
        heads.lineTo(3.5, 14);
        heads.closeSubpath();
        heads.moveTo(21, 15);
        heads.lineTo(16, 13.5);
        heads.lineTo(20.5, 10);
        heads.closeSubpath();
        p.drawPath(heads);
    });
}

QIcon displaySymbol(const QColor& colour, int side) {
    return drawn(side, [&](QPainter& p) {
        p.setPen(stroke(colour, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2.5, 3.5, 19, 13), 2, 2);
        p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
    });
}

QIcon emptyGridSymbol(const QColor& colour, int side) {
    return drawn(side, [&](QPainter& p) {
        p.setPen(stroke(colour, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(2, 3, 9, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3, 9, 7), 1.5, 1.5);
        p.drawRoundedRect(QRectF(2, 13, 9, 7), 1.5, 1.5);
        QPen dashed = stroke(colour, 1.6);
        dashed.setDashPattern({1.5, 2.0});
        p.setPen(dashed);
        // Only the fourth cell is dashed.
        p.drawRoundedRect(QRectF(13, 13, 9, 7), 1.5, 1.5);
    });
}

}  // namespace tovalo::qt
