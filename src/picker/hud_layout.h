#pragma once

// Where the HUD and its parts go on a screen: at most 360 points wide, centred, at least 16
// points from either edge, its top 66 points below the screen's top. Rectangles of the parts
// are in the HUD panel's coordinates (bottom-left origin); the panel's in the screen surface's.

#include "base/geometry.h"

namespace tovalo {

struct HudLayoutInput {
    // The capture surface's size.
    Size bounds;
    // Line heights; the subtitle's is 0 when it has no text.
    double titleLine = 0;
    double subtitleLine = 0;
    double appNameLine = 0;
    double windowTitleLine = 0;
    bool shouldShowAppDetails = false;
    bool detailHasContent = false;
    bool showsIcon = false;
};

struct HudLayout {
    Rect panel;
    Rect title;
    Rect subtitle;
    Rect divider;
    Rect icon;
    Rect appName;
    Rect windowTitle;
    Rect closeButton;

    friend bool operator==(const HudLayout&, const HudLayout&) = default;
};

HudLayout layoutHud(const HudLayoutInput& input);

}  // namespace tovalo
