#pragma once

// The symbols of the overlay's control bar and menu, drawn from the program's own SVGs in the
// bar's fixed look: "xmark", "cursorarrow.rays", "cursorarrow.click", "lock.slash" and
// "chevron.down". Each is read once and kept. Main thread.

#include <QRectF>
#include <string>

class QPainter;

namespace tovalo::qt {

// Whether `name` is one of the symbols above.
bool hasOverlaySymbol(const std::string& name);
// Draws `name` centred in `box` at its own aspect ratio, as large as fits; an unknown name draws
// nothing.
void drawOverlaySymbol(QPainter& painter, const QRectF& box, const std::string& name);

}  // namespace tovalo::qt
