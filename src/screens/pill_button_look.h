#pragma once

// The look of selectable buttons drawn as pills (display buttons, settings tabs), in the current
// desktop look: a capsule filled and stroked with the accent colour when selected, the secondary
// background with the card border otherwise, a soft shadow, and the selected one slightly larger.

#include "prefs/color.h"
#include "prefs/palette.h"

namespace tovalo {

struct PillButtonLook {
    // The background is a capsule (corners of half the height).
    static constexpr bool kCapsule = true;
    static constexpr double kStrokeWidth = 1;
    static constexpr double kStrokeOpacity = 1.0;

    Color label;
    Color fill;
    Color stroke;
    Color shadow;
    double shadowOpacity = 0;
    double shadowRadius = 0;
    double shadowOffsetY = 1;
    double scale = 1.0;

    friend bool operator==(const PillButtonLook&, const PillButtonLook&) = default;
};

PillButtonLook pillButtonLook(const Palette& palette, bool isSelected);

}  // namespace tovalo
