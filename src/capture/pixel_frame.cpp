/*
 * Holds owned pixel copies and makes them by shrinking a source picture. fitWithin picks the
 * target size with a single scale factor. span maps each target row or column to the source range
 * it covers, and shrinkPixels averages each such box into one output pixel.
 */
#include "capture/pixel_frame.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovalo {

PixelFrame::PixelFrame(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels,
                       TimePoint timestamp)
    : width_(width), height_(height), pixels_(std::move(pixels)), timestamp_(timestamp) {}

namespace {

// Source index range [first, last) that target index `i` of `target` covers out of `source`.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t target,
                                             std::uint32_t source) {
    // The 64-bit products cannot overflow. For source 10 and target 3: i=0 gives [0,3), i=1 gives
    // [3,6), i=2 gives [6,10).
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * source / target);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * source / target);
    // Keeps every range at least one index wide if the target ever outnumbers the source.
    return {first, std::max(last, first + 1)};
}

}  // namespace

PixelSize fitWithin(std::uint32_t width, std::uint32_t height, std::uint32_t maxWidth,
                    std::uint32_t maxHeight) {
    // Zero limits act as 1. For 1000×500 into 300×300 the scale is min(1, 0.3, 0.6) = 0.3, giving
    // 300×150.
    const double scale = std::min({1.0, static_cast<double>(std::max(maxWidth, 1u)) / width,
                                   static_cast<double>(std::max(maxHeight, 1u)) / height});
    const auto side = [scale](std::uint32_t source) {
        // The clamp stops a side from rounding to 0: a 1-pixel side at scale 0.3 gives 0.3, which
        // rounds to 0 and is raised to 1.
        return static_cast<std::uint32_t>(
            std::clamp(std::nearbyint(source * scale), 1.0, static_cast<double>(source)));
    };
    return PixelSize{side(width), side(height)};
}

VideoFrameRef shrinkPixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                           std::size_t bytesPerRow, std::uint32_t maxWidth, std::uint32_t maxHeight,
                           TimePoint timestamp) {
    if (!pixels || width == 0 || height == 0) {
        return nullptr;
    }
    const auto [targetWidth, targetHeight] = fitWithin(width, height, maxWidth, maxHeight);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(targetWidth) * targetHeight * 4);
    // One accumulator per channel per target column, cleared at the start of each target row.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(targetWidth) * 4);
    for (std::uint32_t ty = 0; ty < targetHeight; ++ty) {
        const auto [y0, y1] = span(ty, targetHeight, height);
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint32_t y = y0; y < y1; ++y) {
            // Rows are stepped by bytesPerRow, so padded source rows are read correctly; within a
            // row each pixel is 4 bytes, all four averaged.
            const std::uint8_t* row = pixels + y * bytesPerRow;
            for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
                const auto [x0, x1] = span(tx, targetWidth, width);
                for (std::uint32_t x = x0; x < x1; ++x) {
                    for (std::size_t c = 0; c < 4; ++c) {
                        sums[tx * 4 + c] += row[x * 4 + c];
                    }
                }
            }
        }
        for (std::uint32_t tx = 0; tx < targetWidth; ++tx) {
            const auto [x0, x1] = span(tx, targetWidth, width);
            // Adding half the count rounds to nearest: a 2×2 box with channel values 10, 11, 12
            // and 12 sums to 45 and gives (45 + 2) / 4 = 11.
            const std::uint64_t count = std::uint64_t{x1 - x0} * (y1 - y0);
            for (std::size_t c = 0; c < 4; ++c) {
                out[(static_cast<std::size_t>(ty) * targetWidth + tx) * 4 + c] =
                    static_cast<std::uint8_t>((sums[tx * 4 + c] + count / 2) / count);
            }
        }
    }
    return std::make_shared<PixelFrame>(targetWidth, targetHeight, std::move(out), timestamp);
}

}  // namespace tovalo
