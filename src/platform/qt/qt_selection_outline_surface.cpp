/*
 * Shows the picker's outline in one of two ways, fixed by composites_ at construction. With
 * compositing, QtSelectionOutlineWidget is a click-through translucent window sized to the state's
 * frame. It is shown only once ordered front, and only while alpha is positive and the frame
 * non-empty. Without compositing the widget is never shown: setState and close write the state
 * into the scene, and outlineChanged has the capture widgets redraw the old and new frames. The
 * native window is made in the constructor, so windowID is valid at once.
 */
#include "platform/qt/qt_selection_outline_surface.h"

#include <QPaintEvent>
#include <QPainter>

#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_selection_painter.h"
#include "platform/qt/qt_selection_scene.h"

namespace tovalo::qt {

QtSelectionOutlineWidget::QtSelectionOutlineWidget()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QtSelectionOutlineWidget::setState(const SelectionOutlineSurfaceState& state) {
    // An empty frame keeps the old geometry, though the new state is still kept for the next
    // paint.
    state_ = state;
    const QRect geometry = QtScreenGeometry::toQt(state.frame);
    if (geometry.isEmpty()) {
        return;
    }
    setGeometry(geometry);
    if (isVisible()) {
        // repaint paints at once instead of queuing, so the outline matches the new geometry
        // without waiting for the event loop.
        repaint();
    }
}

void QtSelectionOutlineWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Cleared to full transparency so only the outline's own pixels cover the desktop.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    QtSelectionPainter::paintOutline(painter, height(), state_);
}

QtSelectionOutlineSurface::QtSelectionOutlineSurface(std::shared_ptr<QtSelectionScene> scene,
                                                     bool composites)
    : scene_(std::move(scene)), composites_(composites) {
    widget_ = new QtSelectionOutlineWidget();
    windowID_ = static_cast<WindowID>(widget_->winId());
}

QtSelectionOutlineSurface::~QtSelectionOutlineSurface() {
    close();
}

void QtSelectionOutlineSurface::setState(const SelectionOutlineSurfaceState& state) {
    // A plain pointer once checked: the guarded one is re-read at every use.
    QtSelectionOutlineWidget* const widget = widget_.data();
    if (!widget) {
        return;
    }
    state_ = state;
    if (!composites_) {
        // The capture widgets draw it over their picture of the screen.
        const auto previous = scene_->outline;
        scene_->outline = state;
        scene_->outlineChanged(previous);
        return;
    }
    widget->setState(state);
    // A window at alpha 0 is unmapped: nothing of it stays on screen.
    const bool shown =
        isOrderedFront_ && state.alpha > 0 && state.frame.width() > 0 && state.frame.height() > 0;
    // Visibility changes only when it differs, so a steady state does not show and raise the
    // window again on every call.
    if (shown && !widget->isVisible()) {
        widget->show();
        widget->raise();
    } else if (!shown && widget->isVisible()) {
        widget->hide();
    }
}

void QtSelectionOutlineSurface::orderFront() {
    // Recorded before the checks so a later setState shows the widget once its state allows.
    isOrderedFront_ = true;
    if (!widget_ || !composites_) {
        return;
    }
    if (state_.alpha > 0 && state_.frame.width() > 0 && state_.frame.height() > 0) {
        widget_->show();
        widget_->raise();
    }
}

void QtSelectionOutlineSurface::close() {
    if (!widget_) {
        return;
    }
    // The scene must drop the outline here, or the capture widgets would go on drawing it after
    // the surface is closed.
    if (!composites_ && scene_->outline) {
        const auto previous = scene_->outline;
        scene_->outline.reset();
        scene_->outlineChanged(previous);
    }
    widget_->hide();
    widget_->deleteLater();
    // Cleared at once so every later call returns early, even before deleteLater has run.
    widget_ = nullptr;
}

}  // namespace tovalo::qt
