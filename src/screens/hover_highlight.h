#pragma once

// The hover highlight of buttons drawn on their own backgrounds: the content is brightened while
// the pointer rests on it.

namespace tovalo {

inline constexpr double kHoverHighlightBrightness = 0.08;

constexpr double hoverHighlightBrightness(bool isHovered) {
    return isHovered ? kHoverHighlightBrightness : 0.0;
}

}  // namespace tovalo
