/*
 * Measures the Euclidean distance from the point to each window's rectangle in screen coordinates
 * and keeps the closest, returning early for a rectangle that contains the point.
 */
#include "picker/nearest_window.h"

#include <cmath>

namespace tovalo {

namespace {

// Distance outside [min, max] along one axis, 0 inside; e.g. value 5 with range 10..20 gives 5.
double axisGap(double value, double min, double max) {
    if (value < min) {
        return min - value;
    }
    if (value > max) {
        return value - max;
    }
    return 0;
}

}  // namespace

double distanceToRect(Point point, const Rect& rect) {
    return std::hypot(axisGap(point.x, rect.minX(), rect.maxX()),
                      axisGap(point.y, rect.minY(), rect.maxY()));
}

std::optional<NearestWindow> nearestWindow(Point point, const std::vector<SCWindow>& windows,
                                           const SelectionScreenLayout& layout) {
    std::optional<NearestWindow> best;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const Rect frame = layout.toScreen(windows[index].frame);
        const Screen* screen = layout.screenFor(frame);
        // A window on no known screen is skipped entirely.
        if (screen == nullptr) {
            continue;
        }
        const double distance = distanceToRect(point, frame);
        NearestWindow candidate{index, frame, *screen, distance};
        if (distance == 0) {
            return candidate;
        }
        const double area = frame.width() * frame.height();
        // A tie in distance goes to the smaller area. A full tie keeps the earlier window because
        // the comparison is strict.
        if (!best || distance < best->distance ||
            (distance == best->distance && area < best->frame.width() * best->frame.height())) {
            best = candidate;
        }
    }
    if (best && best->distance < kNearestWindowReach) {
        return best;
    }
    return std::nullopt;
}

}  // namespace tovalo
