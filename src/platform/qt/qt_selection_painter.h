#pragma once

// Draws the window picker's surfaces exactly as the core's state describes them: the dimming
// with its rounded hole, the HUD, and the outline. The state's rectangles have a bottom-left
// origin; the painter flips them against the height of what it paints. Stateless; used by the
// picker's widgets and by tests that paint into an image.

#include <QImage>
#include <QPainter>
#include <QRectF>

#include "platform/selection_surface_state.h"

namespace tovalo::qt {

class QtSelectionPainter {
  public:
    // `rect` (bottom-left origin) in a box `height` high, as Qt's top-left rectangle.
    static QRectF flipped(const Rect& rect, double height);
    static QColor colorOf(const RgbaColor& color);

    // The dimming over the surface's whole `size`, leaving out the rounded hole when present.
    static void paintDimming(QPainter& painter, const QSizeF& size,
                             const SelectionCaptureSurfaceState& state);
    // The HUD on a surface `surfaceHeight` high; nothing while it is hidden.
    static void paintHud(QPainter& painter, double surfaceHeight, const SelectionHudState& hud);
    // The outline, with its rectangle in the coordinates of a box `height` high whose origin is
    // where the painter's origin is.
    static void paintOutline(QPainter& painter, double height,
                             const SelectionOutlineSurfaceState& state);

    // What the backend's icons hold as a picture; null when it has none.
    static QImage imageOf(const ImageRef& image);
};

}  // namespace tovalo::qt
