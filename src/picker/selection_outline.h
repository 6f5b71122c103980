#pragma once

// The outline around the candidate: a surface 6 points larger than the window on every side,
// holding a rounded rectangle 3 points inside its edge, blue for a window that can be picked,
// grey for an excluded one.

#include "base/geometry.h"
#include "platform/selection_surface_state.h"

namespace tovalo {

// `candidateFrame` in screen coordinates.
SelectionOutlineSurfaceState outlineAround(const Rect& candidateFrame, bool isExcluded);

// `shown` made invisible where it is.
SelectionOutlineSurfaceState hiddenOutline(SelectionOutlineSurfaceState shown);

}  // namespace tovalo
