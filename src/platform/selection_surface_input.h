#pragma once

// What the window picker's surfaces forward, untouched, to the core: pointer moves and presses
// in screen coordinates (bottom-left origin of the primary display, y up, points) and the Escape
// key. The core decides what each means (the HUD's close button, a click on the HUD, an excluded
// window). Main thread.

#include "base/geometry.h"

namespace tovalo {

class SelectionSurfaceInput {
  public:
    virtual ~SelectionSurfaceInput() = default;

    // Every pointer motion over a capture surface, with or without a button held.
    virtual void pointerMoved(Point screenPoint) = 0;
    // The primary button went down over a capture surface.
    virtual void pointerPressed(Point screenPoint) = 0;
    // Escape, from whichever surface or keyboard capture saw it; once per key press (a second
    // delivery could end a selection the first one's outcome started).
    virtual void escapePressed() = 0;
};

}  // namespace tovalo
