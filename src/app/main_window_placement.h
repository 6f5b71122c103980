#pragma once

// Where the main window opens: the content rectangle stored when it last closed
// ("mainWindowFrame"), or, the first time, 800 × 600 on the main screen (the screen with the
// keyboard focus, else the primary one), centred across and a little above the middle. A stored
// rectangle that cannot be read, has no area, or lies on no screen any more (a monitor was
// unplugged) would open the window where nobody can reach it; the first-time place is used
// instead. Screen coordinates (bottom-left origin, y up).

#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "platform/screens.h"

namespace tovalo {

struct MainWindowPlacement {
    static constexpr Size kDefaultSize{800, 600};
    // Of the room the screen leaves around the window: half on the left, 0.6 below it.
    static constexpr double kHorizontalShare = 0.5;
    static constexpr double kVerticalShare = 0.6;

    // The first-time place on `screen`.
    static Rect defaultContentRect(const Screen& screen);
    // The first-time place on the main screen, else the first; the default size at the origin
    // when there is no screen at all.
    static Rect defaultContentRect(const std::optional<Screen>& mainScreen,
                                   const std::vector<Screen>& screens);
    // The stored rectangle when it is usable on `screens`, else the first-time place.
    static Rect contentRect(const std::optional<std::string>& stored,
                            const std::optional<Screen>& mainScreen,
                            const std::vector<Screen>& screens);
    static Rect contentRect(const std::optional<std::string>& stored, const Screens& screens) {
        return contentRect(stored, screens.mainScreen(), screens.screens());
    }
    // Has an area and shares some of it with one of `screens`.
    static bool isUsable(const Rect& rect, const std::vector<Screen>& screens);
};

}  // namespace tovalo
