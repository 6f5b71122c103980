/*
 * Picks a pill button's colours, shadow and scale from the palette, according to whether it is
 * selected.
 */
#include "screens/pill_button_look.h"

namespace tovalo {

PillButtonLook pillButtonLook(const Palette& palette, bool isSelected) {
    PillButtonLook look;
    if (isSelected) {
        look.label = Color::white();
        look.fill = palette.accentColor;
        look.stroke = palette.accentColor;
        look.shadow = palette.cardHoverShadowColor;
        look.shadowOpacity = 0.55;
        look.shadowRadius = 4;
        look.scale = 1.02;
    } else {
        // Unselected keeps the default scale of 1.0 and a lighter, smaller shadow, so selection
        // reads as slightly raised.
        look.label = palette.secondaryTextColor;
        look.fill = palette.secondaryBackground;
        look.stroke = palette.cardDefaultBorderColor;
        look.shadow = palette.cardShadowColor;
        look.shadowOpacity = 0.35;
        look.shadowRadius = 2;
    }
    return look;
}

}  // namespace tovalo
