#pragma once

// A still picture of part of the screen, read from the root window when the window picker
// starts. Without a compositing manager a window cannot let what lies beneath show through, so
// the picker's panels draw their dimming over this picture instead (the live windows look
// paused while picking). Taken before the panels are mapped, so they are not in it. A value.

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/x11/x11_pixel_area.h"

namespace tovalo::x11 {

struct ScreenPicture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows of `width` pixels, 4 bytes each in B, G, R, X order (X undefined: opaque).
    std::vector<std::uint8_t> pixels;

    // `area` in root-window pixels. Nullopt when the server refuses, the area is empty or
    // beyond the screen, or the root is not a 24- or 32-bit true-colour window.
    static std::optional<ScreenPicture> take(xcb_connection_t* connection, xcb_window_t root,
                                             const PixelArea& area);
};

}  // namespace tovalo::x11
