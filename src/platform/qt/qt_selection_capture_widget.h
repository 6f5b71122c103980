#pragma once

// The top-level widget of one capture surface of the window picker: a full-screen,
// override-redirect window above everything (full-screen windows and the pinned overlays too)
// with a crosshair cursor. It draws the core's state (QtSelectionPainter) over either the
// desktop itself (with a compositing manager, as a translucent window) or the scene's picture
// of the screen, and forwards pointer moves, presses and Escape in screen coordinates. Owned by
// its QtSelectionCaptureSurface. Main thread.

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

#include "base/geometry.h"
#include "platform/selection_surface_state.h"

namespace tovalo::qt {

struct QtSelectionScene;

class QtSelectionCaptureWidget final : public QWidget {
    Q_OBJECT

  public:
    struct Handlers {
        std::function<void(Point)> moved;
        std::function<void(Point)> pressed;
        std::function<void()> escape;
    };

    // `geometry` in Qt desktop coordinates.
    QtSelectionCaptureWidget(const QRect& geometry, std::shared_ptr<QtSelectionScene> scene,
                             Handlers handlers);
    ~QtSelectionCaptureWidget() override;

    void setState(const SelectionCaptureSurfaceState& state);
    const SelectionCaptureSurfaceState& state() const { return state_; }
    // Redraws the part of `screenRect` (screen coordinates) that lies on this widget.
    void updateScreenRect(const Rect& screenRect);
    // The screen as it was when the selection started; null when a compositing manager runs.
    const std::shared_ptr<const QImage>& picture() const { return picture_; }
    // Stops forwarding input; the widget goes soon after.
    void detach();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Where the HUD may draw, shadow included, in widget coordinates.
    QRect hudBounds(const SelectionHudState& hud) const;
    QRect holeBounds(const SelectionCaptureSurfaceState& state) const;

    std::shared_ptr<QtSelectionScene> scene_;
    // Fixed at creation: a widget of an earlier selection keeps its own way of drawing.
    const bool composites_;
    std::shared_ptr<const QImage> picture_;
    Handlers handlers_;
    SelectionCaptureSurfaceState state_;
};

}  // namespace tovalo::qt
