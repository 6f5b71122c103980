#pragma once

// A picture that owns its pixels (B, G, R, X rows, no padding), made in this process: the small
// copies of frames that outlive their capture, such as a pinned window's first-frame snapshot.
// Immutable; any thread.

#include <cstdint>
#include <vector>

#include "capture/video_frame.h"

namespace tovalo {

class PixelFrame final : public VideoFrame {
  public:
    // `pixels` holds width * height * 4 bytes.
    PixelFrame(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> pixels,
               TimePoint timestamp);

    std::uint32_t width() const override { return width_; }
    std::uint32_t height() const override { return height_; }
    std::size_t bytesPerRow() const override { return static_cast<std::size_t>(width_) * 4; }
    const std::uint8_t* data() const override { return pixels_.data(); }
    TimePoint timestamp() const override { return timestamp_; }
    bool isValid() const override { return true; }

  private:
    const std::uint32_t width_;
    const std::uint32_t height_;
    const std::vector<std::uint8_t> pixels_;
    const TimePoint timestamp_;
};

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// width × height scaled by one factor so that it fits within maxWidth × maxHeight, never
// enlarged, each side at least 1 (rounded to nearest). Both sides of the source are above 0.
PixelSize fitWithin(std::uint32_t width, std::uint32_t height, std::uint32_t maxWidth,
                    std::uint32_t maxHeight);

// `pixels` (width × height, rows `bytesPerRow` apart) shrunk to fit within maxWidth × maxHeight
// by averaging the source pixels each target pixel covers; the same size when it already fits.
// nullptr for a null or empty picture.
VideoFrameRef shrinkPixels(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                           std::size_t bytesPerRow, std::uint32_t maxWidth, std::uint32_t maxHeight,
                           TimePoint timestamp);

}  // namespace tovalo
