#pragma once

// What the window picker's surfaces show, as plain values the core computes in full: every text
// (already in the interface language), rectangle, colour, and the current frame of every
// animation. The front draws exactly this and decides nothing.
//
// Coordinates: unless a field says otherwise, a rectangle is in the coordinates of the surface
// (or HUD panel) that holds it: origin at its bottom-left corner, y up, points. The front flips
// y for its toolkit.

#include <optional>
#include <string>

#include "base/geometry.h"
#include "platform/image.h"
#include "platform/text_metrics.h"

namespace tovalo {

// sRGB components and opacity, 0..1.
struct RgbaColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

// One line of text in the HUD. A text wider than its frame is cut at the tail by the front
// ("…"); nothing wraps.
struct SelectionLabelState {
    std::string text;
    // In the HUD panel's coordinates.
    Rect frame;
    FontSpec font;
    RgbaColor color;
    bool isHidden = true;

    friend bool operator==(const SelectionLabelState&, const SelectionLabelState&) = default;
};

// The information panel near the top of each screen.
struct SelectionHudState {
    // Hidden: draw no part of the HUD and let every click through.
    bool isHidden = true;
    // The whole panel's opacity, shadow included (fades in and out).
    double opacity = 0;
    // Scale of the panel about its centre (a short spring when it appears); 1 at rest.
    double scale = 1;

    // The panel in the surface's coordinates; every other rectangle below is inside it.
    Rect panelFrame;
    double cornerRadius = 12;
    RgbaColor background;
    RgbaColor shadowColor;
    double shadowRadius = 0;
    // y up: a negative y puts the shadow below the panel.
    Point shadowOffset;

    SelectionLabelState title;
    SelectionLabelState subtitle;
    SelectionLabelState appName;
    SelectionLabelState windowTitle;

    Rect dividerFrame;
    RgbaColor dividerColor;
    bool isDividerHidden = true;

    // Drawn scaled to fit its frame, keeping proportions, clipped to a rounded rectangle.
    ImageRef appIcon;
    Rect appIconFrame;
    double appIconAlpha = 1;
    double appIconCornerRadius = 0;
    bool isAppIconHidden = true;

    // The close button: a themed icon (by name) drawn in `closeButtonTint` at
    // `closeButtonIconSize` points, centred in its frame. The core decides hover and presses.
    Rect closeButtonFrame;
    std::string closeButtonIconName;
    double closeButtonIconSize = 0;
    RgbaColor closeButtonTint;

    friend bool operator==(const SelectionHudState&, const SelectionHudState&) = default;
};

// One full-screen capture surface: the screen dimmed with `dimColor` everywhere except a rounded
// hole over the candidate window (on the screen that holds it), and the HUD above the dimming.
struct SelectionCaptureSurfaceState {
    RgbaColor dimColor;
    // Absent: the whole screen is dimmed.
    std::optional<Rect> hole;
    double holeCornerRadius = 0;
    SelectionHudState hud;

    friend bool operator==(const SelectionCaptureSurfaceState&,
                           const SelectionCaptureSurfaceState&) = default;
};

// The click-through outline around the candidate.
struct SelectionOutlineSurfaceState {
    // The surface's frame in screen coordinates (bottom-left origin of the primary display).
    Rect frame;
    // The whole surface's opacity: 1 while a candidate is outlined, 0 otherwise.
    double alpha = 0;
    // A rounded rectangle in the surface's coordinates, filled, then stroked centred on its edge.
    Rect outlineRect;
    double cornerRadius = 0;
    double lineWidth = 0;
    RgbaColor fill;
    RgbaColor stroke;

    friend bool operator==(const SelectionOutlineSurfaceState&,
                           const SelectionOutlineSurfaceState&) = default;
};

}  // namespace tovalo
