/*
 * Places the control bar in the overlay corner that the button position names, inset by
 * kCornerInset from both edges of that corner.
 */
#include "pinning/overlay_control_bar_layout.h"

namespace tovalo {

Point OverlayControlBarLayout::barOrigin(Size overlaySize, Size barSize,
                                         OverlayButtonPosition position) {
    const bool leading = position == OverlayButtonPosition::topLeading ||
                         position == OverlayButtonPosition::bottomLeading;
    const bool top = position == OverlayButtonPosition::topLeading ||
                     position == OverlayButtonPosition::topTrailing;
    // For a 400×300 overlay and a 90×28 bar at bottomTrailing: x = 400 − 12 − 90 = 298 and y = 300
    // − 12 − 28 = 260.
    return Point{leading ? kCornerInset : overlaySize.width - kCornerInset - barSize.width,
                 top ? kCornerInset : overlaySize.height - kCornerInset - barSize.height};
}

}  // namespace tovalo
