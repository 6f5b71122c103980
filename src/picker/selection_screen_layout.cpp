/*
 * Flips window-server rectangles into screen coordinates against the first screen's top edge, and
 * assigns a rectangle to the screen that overlaps it most.
 */
#include "picker/selection_screen_layout.h"

#include <utility>

namespace tovalo {

SelectionScreenLayout::SelectionScreenLayout(std::vector<Screen> screens,
                                             std::optional<Screen> mainScreen)
    : screens_(std::move(screens)), mainScreen_(std::move(mainScreen)) {
    // Both spaces share the primary screen's corner, so every screen flips against it.
    if (!screens_.empty()) {
        // The first screen in the list is treated as the primary one. With no screens, toScreen
        // passes rectangles through unchanged.
        primaryMaxY_ = screens_.front().frame.maxY();
    }
}

SelectionScreenLayout::SelectionScreenLayout(const Screens& screens)
    : SelectionScreenLayout(screens.screens(), screens.mainScreen()) {}

Rect SelectionScreenLayout::toScreen(const Rect& windowServerRect) const {
    if (screens_.empty()) {
        return windowServerRect;
    }
    // The top edge measured downwards becomes a bottom edge measured upwards: with primaryMaxY_
    // 900, a rectangle at y 100 and 200 high lands at y 600.
    return Rect(windowServerRect.minX(),
                primaryMaxY_ - windowServerRect.minY() - windowServerRect.height(),
                windowServerRect.width(), windowServerRect.height());
}

const Screen* SelectionScreenLayout::screenFor(const Rect& screenRect) const {
    const Screen* best = nullptr;
    double bestArea = 0;
    for (const auto& screen : screens_) {
        const Rect shared = intersection(screen.frame, screenRect);
        const double area = shared.width() * shared.height();
        // The strict comparison keeps the earlier screen on a tie and skips screens that share no
        // positive area.
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (best != nullptr) {
        return best;
    }
    return mainScreen_ ? &*mainScreen_ : nullptr;
}

}  // namespace tovalo
