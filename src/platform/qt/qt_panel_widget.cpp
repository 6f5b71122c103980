/*
 * Top-level panel window that hosts a video view and keeps the window's on-screen shape matched to
 * what it draws. Every setter that affects the look runs updateShape, which picks the whole
 * window, nowhere, only the control bar, or the picture plus the control bar, in device pixels;
 * after that the view's opacity is set, so the shape changes before anything is drawn or cleared.
 * Close, enter, leave and press events are passed to handlers set by the owner instead of being
 * acted on here. A recreated native window gets the current shape sent again.
 */
#include "platform/qt/qt_panel_widget.h"

#include <QCloseEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <cmath>

#include "platform/qt/qt_video_layer.h"
#include "platform/qt/qt_video_view.h"

namespace tovalo::qt {

QtPanelWidget::QtPanelWidget(Qt::WindowFlags flags) : QWidget(nullptr, flags) {}

void QtPanelWidget::setCloseRequestHandler(std::function<void()> handler) {
    closeRequestHandler_ = std::move(handler);
}

void QtPanelWidget::setVideoLayer(std::shared_ptr<QtVideoLayer> layer) {
    layerChanges_.reset();
    layer_ = std::move(layer);
    // Watched before the view watches it: on a new picture the shape is in place before the
    // view draws it.
    if (layer_) {
        // The callback is bound to this widget, so the layer's changes reshape the window, for
        // example when the picture's size changes.
        layerChanges_ = layer_->observeChanges([this] { updateShape(); });
    }
    // The view is made once, for the first non-null layer, and kept afterwards. A null layer given
    // later is handed to the existing view.
    if (!videoView_ && layer_) {
        videoView_ = new QtVideoView(this);
        videoView_->setGeometry(rect());
        videoView_->show();
    }
    // The shape is set before the view gets its opacity and layer, so a window that is to appear
    // exists before it is drawn into.
    updateShape();
    if (videoView_) {
        videoView_->setOpacity(drawnVideoOpacity());
        videoView_->setLayer(layer_);
    }
}

void QtPanelWidget::setVideoOpacity(double opacity) {
    if (opacity != videoOpacity_) {
        videoOpacity_ = opacity;
        updateLook();
    }
}

void QtPanelWidget::setAlpha(double alpha) {
    setWindowOpacity(alpha);
    updateLook();
}

void QtPanelWidget::setShapedToContent(bool shaped) {
    if (shaped != shapedToContent_) {
        shapedToContent_ = shaped;
        updateLook();
    }
}

void QtPanelWidget::setDesktopComposites(bool composites) {
    if (composites != composites_) {
        composites_ = composites;
        updateLook();
    }
}

// With a compositing manager the requested opacity is kept, so 0.4 stays 0.4. Without one, any
// opacity above 0 becomes 1.0 and 0 stays 0.0.
double QtPanelWidget::drawnVideoOpacity() const {
    if (composites_) {
        return videoOpacity_;
    }
    return videoOpacity_ > 0 ? 1.0 : 0.0;
}

void QtPanelWidget::updateLook() {
    updateShape();
    if (videoView_) {
        videoView_->setOpacity(drawnVideoOpacity());
    }
}

void QtPanelWidget::setControlsArea(const QRegion& area) {
    if (area != controlsArea_) {
        controlsArea_ = area;
        updateShape();
    }
}

void QtPanelWidget::updateShape() {
    if (!shapedToContent_) {
        shape_.showAll();
        return;
    }
    // A fully transparent window is shaped to nothing, so it takes no pointer even where the
    // desktop does not honour the alpha.
    if (windowOpacity() <= 0) {
        shape_.showOnly(QRect());
        return;
    }
    if (!layer_) {
        shape_.showAll();  // no video: what the panel shows is its own
        return;
    }
    // In the window's pixels, rounded as the view rounds where it draws.
    const double ratio = devicePixelRatioF();
    // Widget coordinates are scaled to device pixels and rounded; at ratio 1.5 a coordinate of 7
    // becomes lround(10.5) = 11.
    const auto pixel = [ratio](double value) {
        return static_cast<int>(std::lround(value * ratio));
    };
    QRegion controls;
    for (const QRect& part : controlsArea_) {
        // The exclusive right and bottom edges are scaled and then stepped back by one, so
        // rectangles that touch stay touching. At ratio 1.5, a part from 0 to 2 covers pixels 0 to
        // 4, and a part starting at 3 starts at pixel 5.
        controls += QRect(QPoint(pixel(part.left()), pixel(part.top())),
                          QPoint(pixel(part.right() + 1) - 1, pixel(part.bottom() + 1) - 1));
    }
    // With no picture, or a picture at opacity 0, only the control bar stays on screen; an empty
    // controls area leaves the window nowhere.
    if (!layer_->hasImage() || videoOpacity_ <= 0) {
        shape_.showOnly(controls);
        return;
    }
    const QRectF picture = layer_->imageRect(QRectF(rect()));
    // QRectF's right() and bottom() are exclusive edges, so one is taken off to get the last
    // covered pixel.
    const QRect drawn(QPoint(pixel(picture.left()), pixel(picture.top())),
                      QPoint(pixel(picture.right()) - 1, pixel(picture.bottom()) - 1));
    const QRect whole(0, 0, pixel(width()), pixel(height()));
    // A picture that covers the whole window needs no shape, so the window is shown whole.
    if (drawn.contains(whole)) {
        shape_.showAll();
    } else {
        // The picture, and the bar where it sticks out of a letterboxed picture.
        shape_.showOnly((QRegion(drawn) + controls) & whole);
    }
}

bool QtPanelWidget::event(QEvent* event) {
    // A new native window has no shape until one is sent, so the current shape is applied again.
    if (event->type() == QEvent::WinIdChange) {
        shape_.windowRecreated();
    }
    return QWidget::event(event);
}

void QtPanelWidget::closeEvent(QCloseEvent* event) {
    // The panel owns this widget and closes it itself, so the close observers run first.
    event->ignore();
    if (closeRequestHandler_) {
        // The handler is copied before the call, so it keeps running even if it replaces
        // closeRequestHandler_.
        auto handler = closeRequestHandler_;
        handler();
    }
}

void QtPanelWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The view follows the widget's size, and the shape is recomputed because the picture's
    // rectangle depends on rect().
    if (videoView_) {
        videoView_->setGeometry(rect());
    }
    updateShape();
}

void QtPanelWidget::setPointerHandlers(std::function<void(bool)> hover,
                                       std::function<void()> press) {
    hoverHandler_ = std::move(hover);
    pressHandler_ = std::move(press);
}

void QtPanelWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (hoverHandler_) {
        // Copied for the same reason as the close handler: the call may replace the stored
        // handler.
        auto handler = hoverHandler_;
        handler(true);
    }
}

void QtPanelWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (hoverHandler_) {
        auto handler = hoverHandler_;
        handler(false);
    }
}

void QtPanelWidget::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (pressHandler_) {
        auto handler = pressHandler_;
        handler();
    }
}

}  // namespace tovalo::qt
