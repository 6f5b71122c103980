#pragma once

// The picker's fallback when no listed window holds the pointer: the offered window closest to
// it, if closer than kNearestWindowReach. Nearer wins, then the smaller area, then the earlier
// window; a window holding the point (or touching it) is taken at once.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/geometry.h"
#include "picker/selection_screen_layout.h"
#include "platform/capture_types.h"

namespace tovalo {

inline constexpr double kNearestWindowReach = 160;

struct NearestWindow {
    // Into the windows searched.
    std::size_t index = 0;
    // Screen coordinates.
    Rect frame;
    Screen screen;
    double distance = 0;
};

// 0 when `point` lies in or on `rect`.
double distanceToRect(Point point, const Rect& rect);

std::optional<NearestWindow> nearestWindow(Point point, const std::vector<SCWindow>& windows,
                                           const SelectionScreenLayout& layout);

}  // namespace tovalo
