#pragma once

// Reads a drawable's pixels over the X protocol (no shared memory): 32-bit Z-pixmap rows, packed.

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>

#include "platform/x11/x11_pixel_area.h"

namespace tovalo::x11 {

// Copies the pixels of `area` of `drawable` into `into` (at least width * height * 4 bytes);
// false when the server refuses or answers short, or the area is beyond the protocol's sizes.
bool readZPixmap(xcb_connection_t* connection, xcb_drawable_t drawable, const PixelArea& area,
                 std::uint8_t* into);

}  // namespace tovalo::x11
