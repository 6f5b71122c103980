#pragma once

// What the window picker's widgets share during a selection. Without a compositing manager no
// window can show what lies beneath it, so the capture widgets draw a picture of the screen
// taken when the selection started, and the outline is drawn by the capture widgets themselves
// (between the dimming and the HUD) instead of by a translucent window of its own. Owned by
// QtSelectionSurfaces and held by every surface it made. Main thread.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/qt_selection_capture_widget.h"
#include "platform/selection_surface_state.h"

namespace tovalo::qt {

struct QtSelectionScene {
    // Whether a compositing manager blended windows when the surface was made.
    bool composites = false;
    // Every capture widget still open, the closing ones of an earlier selection included.
    std::vector<QPointer<QtSelectionCaptureWidget>> captureWidgets;
    // The outline the capture widgets draw when nothing composites; absent while none shows.
    std::optional<SelectionOutlineSurfaceState> outline;

    // The picture of the screen area `area` (Qt desktop coordinates), reusing one a widget
    // still open on that area holds (an earlier selection's panels fade out over the screen,
    // and a fresh picture would show them).
    std::shared_ptr<const QImage> pictureOf(const QRect& area);
    // Asks every capture widget to redraw where the outline was and is now.
    void outlineChanged(const std::optional<SelectionOutlineSurfaceState>& previous);
};

}  // namespace tovalo::qt
