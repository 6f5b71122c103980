#pragma once

// The symbols of the overlay's control bar and menu, drawn from the program's own SVGs in the
// bar's fixed look: "xmark", "cursorarrow.rays", "cursorarrow.click", "lock.slash",
// "chevron.down", "clock", and the menu's "macwindow", "arrow.up.right",
// "rectangle.on.rectangle", "square.grid.2x2", "circle.lefthalf.filled" and "timer". Each is read
// once and kept. Main thread.

#include <QPixmap>
#include <QRectF>
#include <string>

#include "platform/symbol_lookup.h"

class QPainter;

namespace tovalo::qt {

// The symbols above, for choosing the first one of several that exists.
class QtOverlaySymbolLookup final : public SymbolLookup {
  public:
    bool hasSymbol(std::string_view name) const override;
};

// Whether `name` is one of the symbols above.
bool hasOverlaySymbol(const std::string& name);
// Draws `name` centred in `box` at its own aspect ratio, as large as fits; an unknown name draws
// nothing.
void drawOverlaySymbol(QPainter& painter, const QRectF& box, const std::string& name);
// `name` drawn into a transparent square of `size` logical pixels at `ratio` device pixels each.
QPixmap overlaySymbolPixmap(const std::string& name, int size, qreal ratio);

}  // namespace tovalo::qt
