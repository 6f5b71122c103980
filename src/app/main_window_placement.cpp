/*
 * Picks the main window's opening content rectangle. contentRect passes the stored string through
 * isUsable, and any rejection falls back to defaultContentRect, which tries the main screen, then
 * the first listed screen, then the origin.
 */
#include "app/main_window_placement.h"

namespace tovalo {

Rect MainWindowPlacement::defaultContentRect(const Screen& screen) {
    const Rect& frame = screen.frame;
    // The offset starts from the screen's own origin, so secondary screens work too. For example,
    // a frame of (0, 0, 1440, 900) gives x = 640 × 0.5 = 320 and y = 300 × 0.6 = 180, which leaves
    // 120 points above the window.
    return Rect{frame.minX() + (frame.width() - kDefaultSize.width) * kHorizontalShare,
                frame.minY() + (frame.height() - kDefaultSize.height) * kVerticalShare,
                kDefaultSize.width, kDefaultSize.height};
}

Rect MainWindowPlacement::defaultContentRect(const std::optional<Screen>& mainScreen,
                                             const std::vector<Screen>& screens) {
    if (mainScreen) {
        return defaultContentRect(*mainScreen);
    }
    if (!screens.empty()) {
        return defaultContentRect(screens.front());
    }
    return Rect{Point{}, kDefaultSize};
}

bool MainWindowPlacement::isUsable(const Rect& rect, const std::vector<Screen>& screens) {
    if (rect.isEmpty()) {
        return false;
    }
    // Any overlap with any one screen counts, even a sliver. With an empty screen list, nothing is
    // usable.
    for (const auto& screen : screens) {
        if (intersects(rect, screen.frame)) {
            return true;
        }
    }
    return false;
}

Rect MainWindowPlacement::contentRect(const std::optional<std::string>& stored,
                                      const std::optional<Screen>& mainScreen,
                                      const std::vector<Screen>& screens) {
    if (stored) {
        const Rect rect = rectFromString(*stored);
        if (isUsable(rect, screens)) {
            return rect;
        }
    }
    return defaultContentRect(mainScreen, screens);
}

}  // namespace tovalo
