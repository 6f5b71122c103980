#pragma once

// The pixel size of a window's thumbnail: the window's size in points shrunk so that its longer
// side is at most 320 pixels, never enlarged, each side at least 1. Stateless; the thumbnail
// loader sizes every thumbnail stream with it.

#include <cstdint>

namespace tovalo {

struct ThumbnailSize {
    static constexpr double kMaxSide = 320.0;

    std::uint32_t width = 1;
    std::uint32_t height = 1;

    // Sides are rounded to nearest, ties to even (1600 × 900 → 320 × 180, 1000 × 1 → 320 × 1).
    // Sizes that are not finite or not positive count as 0 and give a side of 1.
    static ThumbnailSize forWindow(double width, double height);

    friend bool operator==(const ThumbnailSize&, const ThumbnailSize&) = default;
};

}  // namespace tovalo
