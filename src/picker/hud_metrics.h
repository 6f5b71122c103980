/*
 * The spacings feed layoutHud's vertical stacking, windowTitleCutLength and white() feed the HUD
 * texts, and the durations and spring drive HudPresentation.
 */
#pragma once

// The HUD's fixed sizes (points), colours and timings.

#include <chrono>

#include "base/clock.h"
#include "picker/animation_curves.h"
#include "platform/selection_surface_state.h"
#include "platform/text_metrics.h"

namespace tovalo::hud {

// Distance from the top of the screen surface to the panel's top edge; layoutHud subtracts it
// together with the panel height.
inline constexpr double topMargin = 66;
inline constexpr double horizontalPadding = 20;
inline constexpr double verticalPaddingTop = 14;
inline constexpr double verticalPaddingBottom = 14;
inline constexpr double titleSubtitleSpacing = 6;
inline constexpr double subtitleDividerSpacing = 12;
inline constexpr double dividerHeight = 1;
inline constexpr double dividerAppSpacing = 14;
inline constexpr double iconTextSpacing = 10;
inline constexpr double textStackSpacing = 2;
inline constexpr double appIconSize = 28;
inline constexpr double screenMargin = 16;
// The panel width, unless the screen minus two screenMargin is narrower.
inline constexpr double preferredWidth = 360;
inline constexpr double closeButtonSize = 18;
// Gap between the text column and the close button. The title and subtitle are narrowed by this
// plus closeButtonSize.
inline constexpr double closeButtonSpacing = 12;
inline constexpr double cornerRadius = 12;
inline constexpr double appIconCornerRadius = 6;
inline constexpr double closeButtonIconSize = 14;
inline constexpr const char* closeButtonIconName = "xmark.circle.fill";
// The window-title row keeps its line even when hidden, so the HUD does not jump.
inline constexpr bool keepAppSectionVisible = true;
// Titles this long or longer are cut to one character less and "…".
inline constexpr std::size_t windowTitleCutLength = 49;

inline constexpr Duration showAnimationDuration = std::chrono::milliseconds(280);
inline constexpr Duration hideAnimationDuration = std::chrono::milliseconds(200);
inline constexpr Duration closeTintAnimationDuration = std::chrono::milliseconds(150);
// The appearing HUD scales from this factor to 1 as the spring position goes from 0 to 1. A spring
// overshoot above 1 pushes the scale past 1.
inline constexpr double springInScale = 0.94;
inline constexpr SpringParameters springIn{
    .damping = 18, .mass = 1, .stiffness = 220, .initialVelocity = 0.8};
// Cap on the spring's run: HudPresentation uses the shorter of this and the computed settling
// time, after which the scale is 1.
inline constexpr Duration springInMaxDuration = std::chrono::milliseconds(350);

inline constexpr FontSpec titleFont{FontRole::interface, 15, false};
inline constexpr FontSpec subtitleFont{FontRole::interface, 12, false};
inline constexpr FontSpec detailFont{FontRole::interface, 13, false};

// White with the given alpha; the text tints, the divider and the close-button tints are built
// from it.
constexpr RgbaColor white(double alpha) {
    return RgbaColor{1, 1, 1, alpha};
}

inline constexpr RgbaColor background{38 / 255.0, 36 / 255.0, 34 / 255.0, 0.9};
inline constexpr RgbaColor shadowColor{0, 0, 0, 0.18};
inline constexpr double shadowRadius = 14;
inline constexpr Point shadowOffset{0, -6};
inline constexpr RgbaColor dividerColor = white(0.08);
inline constexpr RgbaColor closeNormalTint = white(0.5);
inline constexpr RgbaColor closeHoverTint = white(0.9);

// The screen's dimming around the hole.
inline constexpr RgbaColor dimColor{0, 0, 0, 0.35};
inline constexpr double holeCornerRadius = 12;

}  // namespace tovalo::hud
