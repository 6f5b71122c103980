#pragma once

// Shrinks a window's picture on the X server (RENDER, smooth filtering) into a small pixmap of
// its own, so a thumbnail stream reads only the thumbnail's pixels into this process, never the
// whole window. One per capture session that makes thumbnails; service thread of the capture
// engine.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

#include "platform/x11/x11_named_pixmap.h"
#include "platform/x11/x11_pixel_area.h"

namespace tovalo::x11 {

class ThumbnailScaler {
  public:
    // `connection` is not owned and must outlive the scaler.
    explicit ThumbnailScaler(xcb_connection_t* connection);
    ~ThumbnailScaler();
    ThumbnailScaler(const ThumbnailScaler&) = delete;
    ThumbnailScaler& operator=(const ThumbnailScaler&) = delete;

    // Readies a width × height picture of `source`. False when the server cannot (no RENDER,
    // no format for the source) or the size is out of range; the caller then scales in this
    // process.
    bool prepare(const std::shared_ptr<const NamedPixmap>& source, std::uint32_t width,
                 std::uint32_t height);
    // Draws `area` of the prepared source, scaled to the prepared size, into pixmap(), opaque.
    void draw(const PixelArea& area);
    // A depth-24 pixmap holding the last picture drawn at its top-left corner.
    xcb_pixmap_t pixmap() const { return target_; }

  private:
    bool useTarget(xcb_drawable_t screenDrawable, std::uint32_t width, std::uint32_t height);
    bool useSource(const std::shared_ptr<const NamedPixmap>& source);
    void freeTarget();

    xcb_connection_t* const connection_;
    xcb_pixmap_t target_ = XCB_NONE;
    xcb_render_picture_t targetPicture_ = XCB_NONE;
    std::uint32_t targetWidth_ = 0;
    std::uint32_t targetHeight_ = 0;
    std::shared_ptr<const NamedPixmap> source_;
    xcb_render_picture_t sourcePicture_ = XCB_NONE;
};

}  // namespace tovalo::x11
