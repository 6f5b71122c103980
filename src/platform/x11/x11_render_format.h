#pragma once

// The RENDER picture format for a drawable of `visual` (or, without one, the standard 24- or
// 32-bit format for `depth`); XCB_NONE when the server has no RENDER or no such format.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>

namespace tovalo::x11 {

xcb_render_pictformat_t renderFormatFor(xcb_connection_t* connection, xcb_visualid_t visual,
                                        std::uint8_t depth);

}  // namespace tovalo::x11
