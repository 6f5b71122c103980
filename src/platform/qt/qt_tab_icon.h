#pragma once

// The tab bar's icons, drawn with QPainter so they look the same on every desktop whatever icon
// theme it has: three offset rectangles (windows), a gear (settings), an "i" in a circle (about).
// Unknown names draw a plain circle. Main thread.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <string_view>

namespace tovalo::qt {

void paintTabIcon(QPainter& painter, const QRectF& box, std::string_view symbolName,
                  const QColor& color);

}  // namespace tovalo::qt
