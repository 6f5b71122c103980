#pragma once

// The screens as one pointer move of the picker sees them, read once: converts window-server
// rectangles (top-left origin of the primary display, y down) into screen coordinates and
// assigns a rectangle to the screen it is taken to lie on.

#include <optional>
#include <vector>

#include "base/geometry.h"
#include "platform/screens.h"

namespace tovalo {

class SelectionScreenLayout {
  public:
    SelectionScreenLayout(std::vector<Screen> screens, std::optional<Screen> mainScreen);
    explicit SelectionScreenLayout(const Screens& screens);

    // Flipped against the primary screen's top edge, as the pointer's coordinates are.
    Rect toScreen(const Rect& windowServerRect) const;

    // The screen sharing the largest area with `screenRect` (the first in order on a tie); the
    // main screen when none shares any; nullptr when there is no main screen either.
    const Screen* screenFor(const Rect& screenRect) const;

    const std::vector<Screen>& screens() const { return screens_; }

  private:
    std::vector<Screen> screens_;
    std::optional<Screen> mainScreen_;
    double primaryMaxY_ = 0;
};

}  // namespace tovalo
