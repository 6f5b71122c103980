#pragma once

// A rectangle in a drawable's own pixels (origin at its top-left corner, y down). A value.

#include <cstdint>

namespace tovalo::x11 {

struct PixelArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

}  // namespace tovalo::x11
