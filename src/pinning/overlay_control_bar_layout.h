#pragma once

// Where an overlay's control bar sits and the measures it is drawn with. The bar keeps to the
// corner its button position names, inset from both edges of that corner; it uses the current
// desktop look throughout (larger inset and radius, a nearly opaque white fill with a thin dark
// edge). Coordinates are the overlay's own, origin at its top-left corner, y growing downwards.

#include "base/geometry.h"
#include "prefs/color.h"
#include "prefs/overlay_button_position.h"

namespace tovalo {

struct OverlayControlBarLayout {
    static constexpr double kCornerInset = 12;

    // The row: close, divider, menu button, then divider and countdown while one runs.
    static constexpr double kSpacing = 4;
    static constexpr double kHorizontalPadding = 6;
    static constexpr double kVerticalPadding = 2;
    static constexpr double kButtonWidth = 20;
    static constexpr double kButtonHeight = 24;
    static constexpr double kDividerHeight = 16;
    static constexpr double kChevronFontSize = 8;
    static constexpr double kChevronPadding = 4;
    static constexpr double kCountdownFontSize = 13;
    static constexpr double kCountdownPadding = 2;

    static constexpr double kCornerRadius = 14;
    static constexpr Color kFill = Color::white(0.92);
    static constexpr Color kStroke = Color::black(0.15);
    static constexpr double kStrokeWidth = 1;

    // The bar's top-left corner for a bar of `barSize` in an overlay of `overlaySize`.
    static Point barOrigin(Size overlaySize, Size barSize, OverlayButtonPosition position);
};

// The menu's measures (a popover under the menu button, its arrow on the bar's side).
struct OverlayControlMenuLayout {
    static constexpr double kSpacing = 2;
    static constexpr double kPadding = 14;
    static constexpr double kCornerRadius = 12;
    static constexpr Color kFill = Color::white(0.85);
    static constexpr Color kStroke = Color::white(0.3);
    static constexpr double kSectionSpacing = 4;
    static constexpr double kSectionContentSpacing = 6;
    static constexpr double kHeaderIconWidth = 18;
    static constexpr double kModeRowSpacing = 16;
    static constexpr double kPositionRowSpacing = 10;
    static constexpr double kPositionEntryMinWidth = 110;
    static constexpr double kPositionLabelFontSize = 12;
    static constexpr double kPositionLabelSpacing = 6;
    static constexpr double kOpacityRowSpacing = 8;
    static constexpr double kOpacityPercentWidth = 30;
    static constexpr double kMinutesRowSpacing = 4;
    static constexpr double kMinutesFieldWidth = 40;
    static constexpr double kMinutesFieldCornerRadius = 6;
    static constexpr Color kMinutesFieldFill = Color::white(0.95);
    static constexpr Color kMinutesFieldStroke = Color::black(0.12);
};

}  // namespace tovalo
