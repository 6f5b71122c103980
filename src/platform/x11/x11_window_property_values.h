#pragma once

// The values of window properties as clients publish them, decoded without a connection: the
// client window reader fetches the bytes, these functions make sense of them. Clients write
// whatever they like, so every length and size is checked against what is really there. Plain
// functions; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "platform/x11/x11_text_property.h"

namespace tovalo::x11 {

struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;  // width * height pixels, row by row
};

// From _NET_WM_ICON's numbers (width, height, then width * height pixels, repeated): the
// largest image not above `maxSide` pixels, else the smallest; nullopt without a whole image.
// Reading stops at the first image that is empty or longer than what is left.
std::optional<WindowIcon> chooseWindowIcon(std::span<const std::uint32_t> values,
                                           std::uint32_t maxSide);

// `frame` without the margins of _GTK_FRAME_EXTENTS (left, right, top, bottom) where they leave
// something of it; `frame` itself for any other number of values.
Rect insetByFrameExtents(const Rect& frame, std::span<const std::uint32_t> extents);

struct WindowClass {
    std::string instance;
    std::string windowClass;
};

// WM_CLASS: the instance and the class, each ending in a NUL (a missing class reads as empty).
WindowClass decodeWindowClass(std::string_view bytes, TextEncoding encoding);

}  // namespace tovalo::x11
