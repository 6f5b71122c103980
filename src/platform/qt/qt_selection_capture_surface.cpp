#include "platform/qt/qt_selection_capture_surface.h"

#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_selection_capture_widget.h"

namespace tovalo::qt {

QtSelectionCaptureSurface::QtSelectionCaptureSurface(const Screen& screen,
                                                     std::shared_ptr<QtSelectionScene> scene,
                                                     std::weak_ptr<SelectionSurfaceInput> input) {
    QtSelectionCaptureWidget::Handlers handlers{
        .moved =
            [input](Point point) {
                if (auto target = input.lock()) {
                    target->pointerMoved(point);
                }
            },
        .pressed =
            [input](Point point) {
                if (auto target = input.lock()) {
                    target->pointerPressed(point);
                }
            },
        .escape =
            [input] {
                if (auto target = input.lock()) {
                    target->escapePressed();
                }
            },
    };
    widget_ = new QtSelectionCaptureWidget(QtScreenGeometry::toQt(screen.frame), std::move(scene),
                                           std::move(handlers));
    // The native window exists from now on, so its number is known before it is shown.
    windowID_ = static_cast<WindowID>(widget_->winId());
}

QtSelectionCaptureSurface::~QtSelectionCaptureSurface() {
    close();
}

void QtSelectionCaptureSurface::setState(const SelectionCaptureSurfaceState& state) {
    if (widget_) {
        widget_->setState(state);
    }
}

void QtSelectionCaptureSurface::orderFront() {
    if (widget_) {
        widget_->show();
        widget_->raise();
    }
}

void QtSelectionCaptureSurface::makeKey() {
    // Keys reach the picker through its keyboard grab (QtSelectionSurfaces): an
    // override-redirect window never gets the input focus.
}

void QtSelectionCaptureSurface::close() {
    if (widget_) {
        // The close may come from inside the widget's own event handler.
        widget_->detach();
        widget_->hide();
        widget_->deleteLater();
        widget_ = nullptr;
    }
}

}  // namespace tovalo::qt
