/*
 * Draws frames held in server-side pixmaps into a window with RENDER, scaled to a target rectangle
 * and dimmed by an opacity mask, without moving pixels through the client. `draw` binds the
 * frame's pixmap as the source picture through `useSource`. It then either redraws only the areas
 * the frame's changes report (`drawChanges`), or sets the transform and filter, clears the window
 * around the target and composites the whole target. `drawn_` records the last full draw, and the
 * cached transform, filter and mask spare repeated requests. Replacing the source or calling
 * `clear` resets that record, so the next draw is complete.
 */
#include "platform/x11/x11_surface_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/x11/x11_render_format.h"

namespace tovalo::x11 {
namespace {

// Converts to RENDER's 16.16 fixed point, rounding: 1.5 becomes 98304 and 0.25 becomes 16384.
xcb_render_fixed_t fixed(double value) {
    return static_cast<xcb_render_fixed_t>(std::lround(value * 65536.0));
}

}  // namespace

SurfaceCompositor::SurfaceCompositor(xcb_connection_t* connection, xcb_window_t window)
    : connection_(connection), window_(window) {
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window_), nullptr));
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
    // Without either reply, or without a matching format, the window picture is not created.
    if (!attributes || !geometry) {
        return;
    }
    const xcb_render_pictformat_t format =
        renderFormatFor(connection_, attributes->visual, geometry->depth);
    if (format == XCB_NONE) {
        return;
    }
    windowPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, windowPicture_, window_, format, 0, nullptr);
}

SurfaceCompositor::~SurfaceCompositor() {
    for (const xcb_render_picture_t picture : {sourcePicture_, mask_, windowPicture_}) {
        if (picture != XCB_NONE) {
            xcb_render_free_picture(connection_, picture);
        }
    }
    // Flushed so the frees reach the server even when no further request follows.
    xcb_flush(connection_);
}

bool SurfaceCompositor::useSource(const std::shared_ptr<const NamedPixmap>& pixmap) {
    // Compares the shared pointers, so the same pixmap object keeps its picture and the record of
    // what was drawn.
    if (pixmap == source_ && sourcePicture_ != XCB_NONE) {
        return true;
    }
    if (sourcePicture_ != XCB_NONE) {
        xcb_render_free_picture(connection_, sourcePicture_);
        sourcePicture_ = XCB_NONE;
    }
    // Holding the pixmap keeps its id from being freed (and reused) under the picture.
    source_ = pixmap;
    // Forgetting the drawn frame forces a full draw. The zeroed transform can never equal a real
    // one, whose last entry is 1.0, so setTransform sends it again; the empty filter name works
    // the same way.
    drawn_ = {};
    transform_ = {};
    filter_.clear();
    if (!pixmap) {
        return false;
    }
    const xcb_render_pictformat_t format =
        renderFormatFor(connection_, pixmap->visual(), pixmap->depth());
    if (format == XCB_NONE) {
        return false;
    }
    sourcePicture_ = xcb_generate_id(connection_);
    // Edge pixels repeat outward so smoothing does not darken the border.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(connection_, sourcePicture_, pixmap->id(), format,
                              XCB_RENDER_CP_REPEAT, &repeat);
    return true;
}

void SurfaceCompositor::setTransform(const SurfaceFrame& frame, Area target) {
    const bool sameSize = static_cast<std::int64_t>(frame.width()) == target.width &&
                          static_cast<std::int64_t>(frame.height()) == target.height;
    // At the same size no transform at all: the server then copies blocks of pixels instead of
    // sampling each one, and the frame's area is reached through the source offset instead.
    // Otherwise scaled, then moved to the frame's area: pixels outside it (a client's shadow)
    // never show.
    const double sx = static_cast<double>(frame.width()) / target.width;
    const double sy = static_cast<double>(frame.height()) / target.height;
    // RENDER maps each destination pixel back into the source with this matrix. Shrinking an
    // 800-pixel-wide frame into 400 gives sx 2, so target column 10 samples source column 20 plus
    // the area's x.
    const xcb_render_transform_t transform =
        sameSize ? xcb_render_transform_t{fixed(1.0), 0, 0, 0, fixed(1.0), 0, 0, 0, fixed(1.0)}
                 : xcb_render_transform_t{fixed(sx), 0,         fixed(frame.area().x),
                                          0,         fixed(sy), fixed(frame.area().y),
                                          0,         0,         fixed(1.0)};
    // Sent only when the matrix differs from the one last set on this picture.
    if (std::memcmp(&transform, &transform_, sizeof transform) != 0) {
        xcb_render_set_picture_transform(connection_, sourcePicture_, transform);
        transform_ = transform;
    }
    // Smooth when shrinking; enlarged pixels stay sharp.
    const std::string filter = (sx > 1.0 || sy > 1.0) ? "bilinear" : "nearest";
    if (filter != filter_) {
        xcb_render_set_picture_filter(connection_, sourcePicture_,
                                      static_cast<std::uint16_t>(filter.size()), filter.c_str(), 0,
                                      nullptr);
        filter_ = filter;
    }
    // Read by composite and drawChanges to choose how source coordinates and margins are computed.
    untransformed_ = sameSize;
}

void SurfaceCompositor::composite(const SurfaceFrame& frame, Area target, Area part,
                                  xcb_render_picture_t mask) {
    // The source coordinates are the part's place in the target, before the transform; without
    // one they are the pixmap's own.
    std::int32_t sourceX = part.x - target.x;
    // Target at (100, 50), part at (130, 60) and frame area at (8, 4): the source is (30, 10) when
    // scaled and (38, 14) at the same size.
    std::int32_t sourceY = part.y - target.y;
    if (untransformed_) {
        sourceX += frame.area().x;
        sourceY += frame.area().y;
    }
    // SRC replaces the window's pixels, and the mask, when present, scales their alpha; the
    // extents are clipped to the 16-bit fields.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, sourcePicture_, mask, windowPicture_,
                         static_cast<std::int16_t>(sourceX), static_cast<std::int16_t>(sourceY), 0,
                         0, static_cast<std::int16_t>(part.x), static_cast<std::int16_t>(part.y),
                         static_cast<std::uint16_t>(std::min(part.width, 0xffff)),
                         static_cast<std::uint16_t>(std::min(part.height, 0xffff)));
}

bool SurfaceCompositor::drawChanges(const SurfaceFrame& frame, Area target, Area window,
                                    double opacity) {
    const SurfaceChanges& changes = frame.changes();
    // Takes the incremental path only when the changes follow exactly the frame last drawn and the
    // pixmap, area, target, window and opacity all match that draw, so the transform and filter
    // set then still apply.
    if (drawn_.frame == 0 || changes.since != drawn_.frame || !changes.known ||
        frame.pixmap() != source_ || frame.area() != drawn_.area || target != drawn_.target ||
        window != drawn_.window || opacity != drawn_.opacity) {
        return false;
    }
    const PixelArea& area = frame.area();
    const double sx = static_cast<double>(area.width) / target.width;
    const double sy = static_cast<double>(area.height) / target.height;
    // Scaled pixels are sampled from their neighbours too: one more target pixel around.
    const std::int32_t margin = untransformed_ ? 0 : 1;
    const xcb_render_picture_t mask = opacityMask(opacity);
    for (const PixelArea& changed : changes.areas) {
        // In the frame's area, then in the target.
        const std::int32_t left = std::max(changed.x, area.x) - area.x;
        const std::int32_t top = std::max(changed.y, area.y) - area.y;
        const std::int32_t right =
            std::min(changed.x + changed.width, area.x + area.width) - area.x;
        const std::int32_t bottom =
            std::min(changed.y + changed.height, area.y + area.height) - area.y;
        if (right <= left || bottom <= top) {
            continue;
        }
        // With sx 2, changed columns 100 to 150 become target columns floor(50)-1 = 49 through
        // ceil(75)+1 = 76, clamped to the target.
        const auto x0 = std::max(static_cast<std::int32_t>(std::floor(left / sx)) - margin, 0);
        const auto y0 = std::max(static_cast<std::int32_t>(std::floor(top / sy)) - margin, 0);
        const auto x1 =
            std::min(static_cast<std::int32_t>(std::ceil(right / sx)) + margin, target.width);
        const auto y1 =
            std::min(static_cast<std::int32_t>(std::ceil(bottom / sy)) + margin, target.height);
        if (x1 > x0 && y1 > y0) {
            composite(frame, target, Area{target.x + x0, target.y + y0, x1 - x0, y1 - y0}, mask);
        }
    }
    // Only the frame id moves on; the other recorded fields already matched.
    drawn_.frame = frame.id();
    xcb_flush(connection_);
    return true;
}

xcb_render_picture_t SurfaceCompositor::opacityMask(double opacity) {
    // Full opacity needs no mask. Other values become a 16-bit alpha (0.5 gives 32768), and a
    // solid fill of that alpha is reused until the alpha changes.
    const auto alpha =
        static_cast<std::uint16_t>(std::lround(std::clamp(opacity, 0.0, 1.0) * 0xffff));
    if (alpha == 0xffff) {
        return XCB_NONE;
    }
    if (mask_ != XCB_NONE && alpha == maskAlpha_) {
        return mask_;
    }
    if (mask_ != XCB_NONE) {
        xcb_render_free_picture(connection_, mask_);
    }
    mask_ = xcb_generate_id(connection_);
    xcb_render_create_solid_fill(connection_, mask_, xcb_render_color_t{0, 0, 0, alpha});
    maskAlpha_ = alpha;
    return mask_;
}

// Paints the window outside the target transparent with SRC. With window (0, 0, 500, 300) and
// target (50, 20, 400, 260) it fills a 500x20 strip above, another from y 280 below, and 50x260
// strips on the left and on the right. An empty target clears the whole window, and strips with no
// extent are skipped.
void SurfaceCompositor::clearAround(Area target, Area window) {
    std::vector<xcb_rectangle_t> rectangles;
    const auto add = [&](std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        if (width > 0 && height > 0) {
            rectangles.push_back(
                xcb_rectangle_t{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                static_cast<std::uint16_t>(std::min(width, 0xffff)),
                                static_cast<std::uint16_t>(std::min(height, 0xffff))});
        }
    };
    const std::int32_t right = window.x + window.width;
    const std::int32_t bottom = window.y + window.height;
    if (target.width <= 0 || target.height <= 0) {
        add(window.x, window.y, window.width, window.height);
    } else {
        add(window.x, window.y, window.width, target.y - window.y);  // above
        add(window.x, target.y + target.height, window.width, bottom - target.y - target.height);
        add(window.x, target.y, target.x - window.x, target.height);  // left
        add(target.x + target.width, target.y, right - target.x - target.width, target.height);
    }
    if (!rectangles.empty()) {
        xcb_render_fill_rectangles(
            connection_, XCB_RENDER_PICT_OP_SRC, windowPicture_, xcb_render_color_t{0, 0, 0, 0},
            static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    }
}

bool SurfaceCompositor::draw(const SurfaceFrame& frame, Area target, Area window, double opacity) {
    if (!isUsable()) {
        return false;
    }
    const bool visible = target.width > 0 && target.height > 0 && opacity > 0 &&
                         frame.width() > 0 && frame.height() > 0;
    // When there is nothing to show or no source picture, the window is cleared and false is
    // returned.
    if (!visible || !useSource(frame.pixmap())) {
        clear(window);
        return false;
    }
    if (drawChanges(frame, target, window, opacity)) {
        return true;
    }
    setTransform(frame, target);
    clearAround(target, window);
    composite(frame, target, target, opacityMask(opacity));
    // Recorded so the next frame of the same capture can take the incremental path.
    drawn_ = Drawn{frame.id(), frame.area(), target, window, opacity};
    xcb_flush(connection_);
    return true;
}

void SurfaceCompositor::clear(Area window) {
    if (!isUsable()) {
        return;
    }
    clearAround(Area{}, window);
    // Forgetting the drawn frame makes the next draw a full one, since the cleared window no
    // longer shows it.
    drawn_ = {};
    xcb_flush(connection_);
}

}  // namespace tovalo::x11
