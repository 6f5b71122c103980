#pragma once

// How a radio button is drawn: a stroked ring, in the accent colour when selected and the
// secondary label colour otherwise, with a filled accent dot inside only when selected, then its
// label in the primary colour.

#include <optional>

#include "prefs/color.h"
#include "prefs/palette.h"

namespace tovalo {

struct RadioButtonLook {
    static constexpr double kRingDiameter = 14;
    static constexpr double kRingLineWidth = 1.5;
    static constexpr double kDotDiameter = 8;
    static constexpr double kSpacing = 5;
    static constexpr double kLabelFontSize = 13;

    Color ring;
    // Absent: no dot.
    std::optional<Color> dot;
};

inline RadioButtonLook radioButtonLook(const Palette& palette, bool isSelected) {
    if (isSelected) {
        return RadioButtonLook{palette.accentColor, palette.accentColor};
    }
    return RadioButtonLook{Color::systemSecondaryLabel(), std::nullopt};
}

}  // namespace tovalo
