/*
 * Builds frames whose picture stays in a server-side pixmap and brings pixels into this process
 * only on demand. data() reads the frame's area of the pixmap once, under a once_flag, into a
 * buffer the frame keeps. shrunkCopy() first tries to scale on the server through a
 * ThumbnailScaler and read back only the small picture; otherwise it reads the whole area and
 * shrinks it here. Both refuse pixmaps whose depth is not 24 or 32, and empty areas.
 */
#include "platform/x11/x11_surface_frame.h"

#include "capture/pixel_frame.h"
#include "platform/x11/x11_image_read.h"
#include "platform/x11/x11_thumbnail_scaler.h"

namespace tovalo::x11 {

// `pixmap` must not be null, because its size is read to form the full-extent area passed to the
// delegated constructor.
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
    // Concurrent first callers wait for this one read. A failed read leaves pixels_ empty and is
    // not retried, so every later call also returns nullptr.
    std::call_once(readOnce_, [this] {
        xcb_connection_t* connection = pixmap_->connection()->get();
        // Four bytes per pixel, so a 100 × 50 area needs 100 * 4 * 50 = 20000 bytes.
        const std::size_t bytes = bytesPerRow() * height();
        // Depths other than 24 and 32 are never named for capture.
        if ((pixmap_->depth() != 24 && pixmap_->depth() != 32) || area_.width <= 0 ||
            area_.height <= 0) {
            return;
        }
        pixels_.resize(bytes);
        if (!readZPixmap(connection, pixmap_->id(), area_, pixels_.data())) {
            // An empty buffer is what the return below turns into nullptr.
            pixels_.clear();
        }
    });
    return pixels_.empty() ? nullptr : pixels_.data();
}

VideoFrameRef SurfaceFrame::shrunkCopy(std::uint32_t maxWidth, std::uint32_t maxHeight) const {
    if (area_.width <= 0 || area_.height <= 0 ||
        (pixmap_->depth() != 24 && pixmap_->depth() != 32)) {
        return nullptr;
    }
    const PixelSize size = fitWithin(width(), height(), maxWidth, maxHeight);
    xcb_connection_t* connection = pixmap_->connection()->get();
    const PixelArea target{0, 0, static_cast<std::int32_t>(size.width),
                           static_cast<std::int32_t>(size.height)};
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size.width) * size.height * 4);
    {
        ThumbnailScaler scaler(connection);
        if (scaler.prepare(pixmap_, size.width, size.height)) {
            scaler.draw(area_);
            // A failed read after server-side scaling returns nullptr rather than trying the
            // fallback.
            if (!readZPixmap(connection, scaler.pixmap(), target, pixels.data())) {
                return nullptr;
            }
            return std::make_shared<PixelFrame>(size.width, size.height, std::move(pixels),
                                                timestamp_);
        }
    }
    // Fallback when the server cannot scale: the whole area is read, shrunk here, and this buffer
    // is dropped on return.
    std::vector<std::uint8_t> whole(bytesPerRow() * height());
    if (!readZPixmap(connection, pixmap_->id(), area_, whole.data())) {
        return nullptr;
    }
    return shrinkPixels(whole.data(), width(), height(), bytesPerRow(), maxWidth, maxHeight,
                        timestamp_);
}

}  // namespace tovalo::x11
