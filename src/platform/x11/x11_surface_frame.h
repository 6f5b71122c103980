#pragma once

// A frame that stays on the X server: the source window's named pixmap as it is when drawn, or
// the part of it the window shows (a client-side-decorated window's picture without its shadow).
// Whoever can draw with the server (the overlay, through XRender) composites it there and never
// moves the pixels through this process; anyone else gets them read from the server the first
// time data() is asked for (once, then kept; the picture is the window as it was at that moment,
// which may be newer than the timestamp). Opaque B, G, R, X bytes like every captured frame.
// Frames of one capture carry an identity and what changed since the one before (damage), so a
// drawer that shows the previous frame copies only that. Immutable apart from that one lazy
// read; any thread.

#include <memory>
#include <mutex>
#include <vector>

#include "capture/video_frame.h"
#include "platform/x11/x11_named_pixmap.h"
#include "platform/x11/x11_pixel_area.h"
#include "platform/x11/x11_surface_changes.h"

namespace tovalo::x11 {

class SurfaceFrame final : public VideoFrame {
  public:
    // The whole pixmap.
    SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, TimePoint timestamp);
    // `area` of the pixmap (within it).
    SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, PixelArea area, TimePoint timestamp);
    // A frame of a capture: `id` (never 0) is unique among the process's frames.
    SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, PixelArea area, TimePoint timestamp,
                 std::uint64_t id, SurfaceChanges changes);

    std::uint32_t width() const override { return static_cast<std::uint32_t>(area_.width); }
    std::uint32_t height() const override { return static_cast<std::uint32_t>(area_.height); }
    std::size_t bytesPerRow() const override { return static_cast<std::size_t>(width()) * 4; }
    // Reads the pixels on first use (a round trip to the server); nullptr when that failed.
    const std::uint8_t* data() const override;
    TimePoint timestamp() const override { return timestamp_; }
    bool isValid() const override { return true; }
    // Shrunk on the server (RENDER) and only the small picture read; without RENDER the whole
    // picture is read for the moment of shrinking and not kept.
    VideoFrameRef shrunkCopy(std::uint32_t maxWidth, std::uint32_t maxHeight) const override;

    const std::shared_ptr<const NamedPixmap>& pixmap() const { return pixmap_; }
    // Where the frame's picture lies in the pixmap.
    const PixelArea& area() const { return area_; }
    // 0 for a frame outside any capture (nothing follows it).
    std::uint64_t id() const { return id_; }
    const SurfaceChanges& changes() const { return changes_; }

  private:
    const std::shared_ptr<const NamedPixmap> pixmap_;
    const PixelArea area_;
    const TimePoint timestamp_;
    const std::uint64_t id_ = 0;
    const SurfaceChanges changes_;
    mutable std::once_flag readOnce_;
    mutable std::vector<std::uint8_t> pixels_;
};

}  // namespace tovalo::x11
