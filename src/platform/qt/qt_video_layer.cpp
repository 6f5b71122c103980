/*
 * Holds the latest frame and paints it fitted and centred. enqueue checks each frame and wraps its
 * pixels in a QImage; for an X server surface frame it waits until paint to read them. Either way
 * it tells observers through changed(). imageRect computes the fitted rectangle that paint draws
 * into.
 */
#include "platform/qt/qt_video_layer.h"

#include <QPainter>
#include <limits>
#include <vector>

namespace tovalo::qt {

namespace {

bool usable(const VideoFrame& frame) {
    // Sizes must fit Qt's int arguments, and each row needs at least 4 bytes per pixel, so a
    // 1920-wide frame needs a stride of at least 7680.
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    const std::uint64_t width = frame.width();
    const std::uint64_t height = frame.height();
    const std::uint64_t stride = frame.bytesPerRow();
    return frame.isValid() && frame.data() != nullptr && width > 0 && height > 0 && width <= kMax &&
           height <= kMax && stride <= kMax && stride >= width * 4;
}

QImage wrap(const VideoFrame& frame) {
    // The image borrows the frame's pixels; the layer keeps the frame alive as long as it is drawn.
    return QImage(frame.data(), static_cast<int>(frame.width()), static_cast<int>(frame.height()),
                  static_cast<qsizetype>(frame.bytesPerRow()), QImage::Format_RGB32);
}

}  // namespace

void QtVideoLayer::enqueue(const VideoFrameRef& frame) {
    if (!frame) {
        return;
    }
    if (const auto* surface = dynamic_cast<const x11::SurfaceFrame*>(frame.get())) {
        // Asking for its pixels would read them from the server: check only what it says.
        if (!surface->isValid() || surface->width() == 0 || surface->height() == 0) {
            return;
        }
        // The old wrapped image is dropped together with the frame it borrows from.
        image_ = QImage();
        frame_ = frame;
        surface_ = surface;
        changed();
        return;
    }
    if (!usable(*frame)) {
        return;
    }
    image_ = wrap(*frame);
    frame_ = frame;
    surface_ = nullptr;
    changed();
}

void QtVideoLayer::flushAndRemoveImage() {
    if (!frame_) {
        return;
    }
    image_ = QImage();
    frame_.reset();
    surface_ = nullptr;
    changed();
}

QRectF QtVideoLayer::imageRect(const QRectF& bounds) const {
    if (!frame_ || bounds.isEmpty()) {
        return QRectF();
    }
    const double imageWidth = frame_->width();
    const double imageHeight = frame_->height();
    // Example: a 1920 × 1080 frame in 1000 × 1000 bounds gives scale min(0.52, 0.93) ≈ 0.52. That
    // makes a 1000 × 562.5 picture placed 218.75 below the top.
    const double scale = std::min(bounds.width() / imageWidth, bounds.height() / imageHeight);
    const double width = imageWidth * scale;
    const double height = imageHeight * scale;
    return QRectF(bounds.x() + (bounds.width() - width) / 2,
                  bounds.y() + (bounds.height() - height) / 2, width, height);
}

void QtVideoLayer::paint(QPainter& painter, const QRectF& bounds, double opacity) const {
    const QRectF target = imageRect(bounds);
    if (target.isEmpty() || opacity <= 0) {
        return;
    }
    // A surface frame's pixels are read on its first paint only, then kept in image_ until the
    // frame changes.
    if (image_.isNull() && surface_ && surface_->data()) {
        image_ = wrap(*surface_);
    }
    if (image_.isNull()) {
        return;
    }
    painter.save();
    // Opacity above 1 is capped; zero or below has already returned.
    painter.setOpacity(std::min(opacity, 1.0));
    // Smooth when shrinking; enlarged pixels stay sharp.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, target.width() < image_.width());
    painter.drawImage(target, image_);
    painter.restore();
}

Subscription QtVideoLayer::observeChanges(std::function<void()> observer) {
    return observers_.add(std::move(observer));
}

void QtVideoLayer::changed() {
    // An observer may unsubscribe others (or itself) while being told.
    for (const auto& entry : observers_.snapshot()) {
        if (entry->active) {
            entry->observer();
        }
    }
}

std::shared_ptr<VideoLayer> QtVideoLayerFactory::makeVideoLayer() {
    return std::make_shared<QtVideoLayer>();
}

}  // namespace tovalo::qt
