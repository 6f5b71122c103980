#pragma once

// What changed in a server-side frame's picture since the frame before it of the same capture,
// so a consumer that already shows that frame redraws only those areas. Areas are in the
// pixmap's pixels and may reach outside the frame's area (clip them). A value.

#include <cstdint>
#include <vector>

#include "platform/x11/x11_pixel_area.h"

namespace tovalo::x11 {

struct SurfaceChanges {
    // Identity of the frame these changes follow; 0: none (the first frame of its capture).
    std::uint64_t since = 0;
    // False when what changed is not known: anything may have.
    bool known = false;
    std::vector<PixelArea> areas;
};

}  // namespace tovalo::x11
