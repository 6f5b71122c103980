/*
 * Scales an area of a named pixmap into a reusable depth-24 pixmap on the X server with RENDER.
 * prepare() binds a picture to the source, kept while the same pixmap is passed again, and then a
 * target pixmap of the requested size, kept while the size stays the same. draw() sets a transform
 * and filter on the source picture and composites it with SRC into the target, which the caller
 * then reads through pixmap(). The destructor frees both pictures and the target and flushes so
 * the frees reach the server.
 */
#include "platform/x11/x11_thumbnail_scaler.h"

#include <cmath>
#include <string>

#include "platform/x11/x11_render_format.h"

namespace tovalo::x11 {
namespace {

xcb_render_fixed_t fixed(double value) {
    // RENDER's 16.16 fixed point, rounded to nearest: 1.5 becomes 98304.
    return static_cast<xcb_render_fixed_t>(std::lround(value * 65536.0));
}

}  // namespace

ThumbnailScaler::ThumbnailScaler(xcb_connection_t* connection) : connection_(connection) {}

ThumbnailScaler::~ThumbnailScaler() {
    freeTarget();
    if (sourcePicture_ != XCB_NONE) {
        xcb_render_free_picture(connection_, sourcePicture_);
    }
    // Flushes so the frees are sent even if no further request follows on this connection.
    xcb_flush(connection_);
}

void ThumbnailScaler::freeTarget() {
    if (targetPicture_ != XCB_NONE) {
        xcb_render_free_picture(connection_, targetPicture_);
        targetPicture_ = XCB_NONE;
    }
    if (target_ != XCB_NONE) {
        xcb_free_pixmap(connection_, target_);
        target_ = XCB_NONE;
    }
    // Zeroed sizes keep useTarget from ever matching a freed target.
    targetWidth_ = 0;
    targetHeight_ = 0;
}

bool ThumbnailScaler::useTarget(xcb_drawable_t screenDrawable, std::uint32_t width,
                                std::uint32_t height) {
    if (target_ != XCB_NONE && width == targetWidth_ && height == targetHeight_) {
        return true;
    }
    freeTarget();
    // Depth 24 with no visual; on failure the old target is already freed and the caller falls
    // back.
    const xcb_render_pictformat_t format = renderFormatFor(connection_, XCB_NONE, 24);
    if (format == XCB_NONE) {
        return false;
    }
    target_ = xcb_generate_id(connection_);
    // Created on the source's screen because prepare passes the source id as the drawable; prepare
    // has capped both sides, so the casts keep them.
    xcb_create_pixmap(connection_, 24, target_, screenDrawable, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
    targetPicture_ = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, targetPicture_, target_, format, 0, nullptr);
    targetWidth_ = width;
    targetHeight_ = height;
    return true;
}

bool ThumbnailScaler::useSource(const std::shared_ptr<const NamedPixmap>& source) {
    // Reuse is by pointer identity, not by pixmap id.
    if (source == source_ && sourcePicture_ != XCB_NONE) {
        return true;
    }
    if (sourcePicture_ != XCB_NONE) {
        xcb_render_free_picture(connection_, sourcePicture_);
        sourcePicture_ = XCB_NONE;
    }
    // Holding the pixmap keeps its id from being freed (and reused) under the picture.
    source_ = source;
    const xcb_render_pictformat_t format =
        renderFormatFor(connection_, source->visual(), source->depth());
    // source_ is still held here, but sourcePicture_ stays none, so the next call retries instead
    // of reusing.
    if (format == XCB_NONE) {
        return false;
    }
    sourcePicture_ = xcb_generate_id(connection_);
    // Edge pixels repeat outward so smoothing does not darken the border.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(connection_, sourcePicture_, source->id(), format,
                              XCB_RENDER_CP_REPEAT, &repeat);
    return true;
}

bool ThumbnailScaler::prepare(const std::shared_ptr<const NamedPixmap>& source, std::uint32_t width,
                              std::uint32_t height) {
    // Caps both sides at 0x7fff, so the uint16_t casts in useTarget and draw never truncate.
    if (!source || width == 0 || height == 0 || width > 0x7fff || height > 0x7fff) {
        return false;
    }
    // The source is bound first, so a source with no format returns false before a target is
    // created.
    return useSource(source) && useTarget(source->id(), width, height);
}

void ThumbnailScaler::draw(const PixelArea& area) {
    if (sourcePicture_ == XCB_NONE || targetPicture_ == XCB_NONE || area.width <= 0 ||
        area.height <= 0) {
        return;
    }
    // Maps the thumbnail's pixels back into the area of the source.
    const double sx = static_cast<double>(area.width) / targetWidth_;
    const double sy = static_cast<double>(area.height) / targetHeight_;
    const xcb_render_transform_t transform{fixed(sx), 0, fixed(area.x), 0, fixed(sy), fixed(area.y),
                                           0,         0, fixed(1.0)};
    xcb_render_set_picture_transform(connection_, sourcePicture_, transform);
    // Bilinear when either axis shrinks (scale above 1), nearest otherwise.
    const std::string filter = (sx > 1.0 || sy > 1.0) ? "bilinear" : "nearest";
    xcb_render_set_picture_filter(connection_, sourcePicture_,
                                  static_cast<std::uint16_t>(filter.size()), filter.c_str(), 0,
                                  nullptr);
    // SRC replaces the target's pixels over its whole size, so nothing from an earlier draw shows
    // through.
    xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, sourcePicture_, XCB_NONE,
                         targetPicture_, 0, 0, 0, 0, 0, 0, static_cast<std::uint16_t>(targetWidth_),
                         static_cast<std::uint16_t>(targetHeight_));
}

}  // namespace tovalo::x11
