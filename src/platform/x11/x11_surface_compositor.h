#pragma once

// Draws server-side frames into one window with XRender: the source's named pixmap composited
// straight into the window, scaled on the server (smooth when shrinking, sharp when enlarging),
// at an opacity, with the rest of the window cleared to transparent. No pixel passes through
// this process. A frame that follows the one drawn last, placed the same way, is drawn only
// where it changed; at its own size the picture is copied untransformed (the server's block
// copy). Works on any connection to the server (the toolkit's own, so its window requests
// and these drawings stay in order); main thread of that connection's owner only.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/x11/x11_surface_frame.h"

namespace tovalo::x11 {

class SurfaceCompositor {
  public:
    // A rectangle in the window's pixels.
    using Area = PixelArea;

    // `connection` is not owned and must outlive the compositor.
    SurfaceCompositor(xcb_connection_t* connection, xcb_window_t window);
    ~SurfaceCompositor();
    SurfaceCompositor(const SurfaceCompositor&) = delete;
    SurfaceCompositor& operator=(const SurfaceCompositor&) = delete;

    // True when the server has RENDER and the window's format is known.
    bool isUsable() const { return windowPicture_ != XCB_NONE; }
    xcb_window_t window() const { return window_; }

    // Shows `frame` (its area of its pixmap) scaled into `target` and clears the rest of the
    // `windowSize` area; an empty target or zero opacity only clears. False when nothing could be
    // drawn.
    bool draw(const SurfaceFrame& frame, Area target, Area window, double opacity);
    // Clears `window` to transparent.
    void clear(Area window);
    // The window's contents were lost (exposed): the next draw draws everything.
    void invalidate() { drawn_ = {}; }

  private:
    bool useSource(const std::shared_ptr<const NamedPixmap>& pixmap);
    // Maps the target's pixels back to the frame's area of its pixmap; none at the same size.
    void setTransform(const SurfaceFrame& frame, Area target);
    // Composites the frame's picture into `part` of `target`.
    void composite(const SurfaceFrame& frame, Area target, Area part, xcb_render_picture_t mask);
    // Composites only the areas that changed since the frame drawn last; false when that
    // frame is not the one these changes follow, or it was drawn otherwise.
    bool drawChanges(const SurfaceFrame& frame, Area target, Area window, double opacity);
    xcb_render_picture_t opacityMask(double opacity);
    void clearAround(Area target, Area window);

    xcb_connection_t* const connection_;
    const xcb_window_t window_;
    xcb_render_picture_t windowPicture_ = XCB_NONE;

    std::shared_ptr<const NamedPixmap> source_;
    xcb_render_picture_t sourcePicture_ = XCB_NONE;
    // The transform and filter last set on the source picture, so unchanged ones are not resent.
    xcb_render_transform_t transform_{};
    std::string filter_;
    bool untransformed_ = false;

    xcb_render_picture_t mask_ = XCB_NONE;
    std::uint16_t maskAlpha_ = 0;

    // What the window shows now: the frame drawn last (0: unknown) and how.
    struct Drawn {
        std::uint64_t frame = 0;
        PixelArea area;
        Area target;
        Area window;
        double opacity = 0;
    };
    Drawn drawn_;
};

}  // namespace tovalo::x11
