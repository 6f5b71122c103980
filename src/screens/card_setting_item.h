#pragma once

// The card one settings row sits on: padding around the row over the palette's card background,
// rounded corners and a soft shadow below.

#include "prefs/color.h"
#include "prefs/palette.h"

namespace tovalo {

struct CardSettingItem {
    static constexpr double kPadding = 10;
    static constexpr double kCornerRadius = 8;
    static constexpr double kShadowRadius = 6;
    static constexpr double kShadowOffsetX = 0;
    static constexpr double kShadowOffsetY = 2;

    Color background;
    Color shadow;

    static CardSettingItem from(const Palette& palette) {
        return CardSettingItem{palette.settingsCardBackground, palette.cardShadowColor};
    }
};

}  // namespace tovalo
