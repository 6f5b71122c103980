#pragma once

// The primary way the picker finds the window under the pointer: the first window, front to
// back in the window server's list, that is a normal visible window holding the point, is not
// one of the picker's own panels, and is offered. Every other entry is passed over, so a window
// that is not offered never hides the windows beneath it.

#include <optional>
#include <set>

#include "base/geometry.h"
#include "base/value.h"
#include "picker/selection_screen_layout.h"
#include "platform/capture_types.h"

namespace tovalo {

struct WindowListHit {
    WindowID windowID = 0;
    // Screen coordinates.
    Rect frame;
    Screen screen;
    // Window-server coordinates, as listed.
    Rect rawBounds;
};

std::optional<WindowListHit> hitTestWindowList(Point point, const ValueList& windowList,
                                               const std::set<WindowID>& offeredIDs,
                                               const std::set<WindowID>& overlayWindowIDs,
                                               const SelectionScreenLayout& layout);

}  // namespace tovalo
