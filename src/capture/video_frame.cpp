/*
 * Gives every frame a default shrunk copy by passing its pixels, geometry and timestamp to
 * shrinkPixels.
 */
#include "capture/video_frame.h"

#include "capture/pixel_frame.h"

namespace tovalo {

VideoFrameRef VideoFrame::shrunkCopy(std::uint32_t maxWidth, std::uint32_t maxHeight) const {
    return shrinkPixels(data(), width(), height(), bytesPerRow(), maxWidth, maxHeight, timestamp());
}

}  // namespace tovalo
