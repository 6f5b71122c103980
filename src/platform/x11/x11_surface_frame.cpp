#include "platform/x11/x11_surface_frame.h"

#include "platform/x11/x11_image_read.h"

namespace tovalo::x11 {

SurfaceFrame::SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, TimePoint timestamp)
    : SurfaceFrame(pixmap,
                   PixelArea{0, 0, static_cast<std::int32_t>(pixmap->width()),
                             static_cast<std::int32_t>(pixmap->height())},
                   timestamp) {}

SurfaceFrame::SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, PixelArea area,
                           TimePoint timestamp)
    : pixmap_(std::move(pixmap)), area_(area), timestamp_(timestamp) {}

SurfaceFrame::SurfaceFrame(std::shared_ptr<const NamedPixmap> pixmap, PixelArea area,
                           TimePoint timestamp, std::uint64_t id, SurfaceChanges changes)
    : pixmap_(std::move(pixmap)),
      area_(area),
      timestamp_(timestamp),
      id_(id),
      changes_(std::move(changes)) {}

const std::uint8_t* SurfaceFrame::data() const {
    std::call_once(readOnce_, [this] {
        xcb_connection_t* connection = pixmap_->connection()->get();
        const std::size_t bytes = bytesPerRow() * height();
        // Depths other than 24 and 32 are never named for capture.
        if ((pixmap_->depth() != 24 && pixmap_->depth() != 32) || area_.width <= 0 ||
            area_.height <= 0) {
            return;
        }
        pixels_.resize(bytes);
        if (!readZPixmap(connection, pixmap_->id(), area_, pixels_.data())) {
            pixels_.clear();
        }
    });
    return pixels_.empty() ? nullptr : pixels_.data();
}

}  // namespace tovalo::x11
