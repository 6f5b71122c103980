/*
 * Runs one capture surface of the picker as a top-level widget that repaints only what changes in
 * the core's state. It also turns pointer moves, left presses and Escape into handler calls, with
 * points in screen coordinates that have a bottom-left origin. Each paint lays down a background:
 * the desktop is cleared to transparent when compositing, otherwise the scene's picture is used,
 * or black when there is none. The dimming, the scene's outline (only without compositing) and the
 * HUD are painted over it. Each widget adds itself to the scene's captureWidgets when built and
 * removes itself when destroyed.
 */
#include "platform/qt/qt_selection_capture_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "platform/qt/qt_screen_geometry.h"
#include "platform/qt/qt_selection_painter.h"
#include "platform/qt/qt_selection_scene.h"

namespace tovalo::qt {
namespace {

// Antialiased edges reach a pixel beyond the shapes.
constexpr int kEdge = 2;

// Mirrors Qt's y (top-left origin, y down) about the flip line; e.g. with a flip y of 1080, Qt y
// 100 becomes 980. Only the origin goes through pointFromQt, so fractional positions keep their
// fraction.
Point screenPointOf(const QPointF& global) {
    // pointFromQt works on whole pixels; the origin's y is the flip line itself.
    const Point flip =
        QtScreenGeometry::pointFromQt(QPoint(0, 0), QtScreenGeometry::primaryScreenGeometry());
    return Point{global.x(), flip.y - global.y()};
}

}  // namespace

QtSelectionCaptureWidget::QtSelectionCaptureWidget(const QRect& geometry,
                                                   std::shared_ptr<QtSelectionScene> scene,
                                                   Handlers handlers)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus),
      scene_(std::move(scene)),
      composites_(scene_->composites),
      handlers_(std::move(handlers)) {
    // Showing the window does not activate it, in line with the Qt::WindowDoesNotAcceptFocus flag
    // above.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // With compositing the live desktop shows through beneath the dimming, so no picture is taken
    // and picture_ stays null.
    if (composites_) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // Everything is painted: the picture first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        // Reuses the picture of a live widget with the same geometry, else takes a new one; a null
        // result makes paintEvent fill black.
        picture_ = scene_->pictureOf(geometry);
    }
    // Tracking delivers mouseMoveEvent with no button held, so moves are reported while the
    // pointer just hovers.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setGeometry(geometry);
    // The scene uses this entry to share the picture and to ask for outline redraws; the
    // destructor takes it out again.
    scene_->captureWidgets.emplace_back(this);
}

QtSelectionCaptureWidget::~QtSelectionCaptureWidget() {
    auto& widgets = scene_->captureWidgets;
    // Entries whose widgets are already gone are swept out too, so the list keeps no dead
    // pointers.
    widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                 [this](const auto& widget) {
                                     return widget.isNull() || widget.data() == this;
                                 }),
                  widgets.end());
}

void QtSelectionCaptureWidget::detach() {
    // With empty handlers every event method's check fails, so input arriving before deleteLater
    // takes effect reaches nobody.
    handlers_ = {};
}

// Grows the flipped panel by the shadow radius, both offset parts, the scale's growth and kEdge,
// rounding outward. E.g. a 200x100 panel at scale 1.1 grows 0.1*200/2 = 10; with shadow radius 8
// and offset (0,-4) the margin is 8+0+4+10+2 = 24. A hidden or transparent HUD gives an empty
// rect, which adds nothing to the region.
QRect QtSelectionCaptureWidget::hudBounds(const SelectionHudState& hud) const {
    if (hud.isHidden || hud.opacity <= 0) {
        return {};
    }
    const QRectF panel = QtSelectionPainter::flipped(hud.panelFrame, height());
    const double grow = std::max(0.0, hud.scale - 1) * std::max(panel.width(), panel.height()) / 2;
    const double margin = hud.shadowRadius + std::abs(hud.shadowOffset.x) +
                          std::abs(hud.shadowOffset.y) + grow + kEdge;
    return panel.adjusted(-margin, -margin, margin, margin).toAlignedRect();
}

QRect QtSelectionCaptureWidget::holeBounds(const SelectionCaptureSurfaceState& state) const {
    // No hole gives an empty rect, which adds nothing to the dirty region.
    if (!state.hole) {
        return {};
    }
    return QtSelectionPainter::flipped(*state.hole, height())
        .toAlignedRect()
        .adjusted(-kEdge, -kEdge, kEdge, kEdge);
}

void QtSelectionCaptureWidget::setState(const SelectionCaptureSurfaceState& state) {
    // An equal state skips the repaint, so pointer moves that leave the state as it is cost
    // nothing.
    if (state == state_) {
        return;
    }
    // Only what changed is drawn again: on every pointer move that is the hole and the HUD.
    const bool everything =
        state.dimColor != state_.dimColor || state.holeCornerRadius != state_.holeCornerRadius;
    QRegion dirty;
    // The old and the new bounds are both dirty: the old area must lose the hole or HUD and the
    // new one gain it.
    if (state.hole != state_.hole) {
        dirty += holeBounds(state_);
        dirty += holeBounds(state);
    }
    if (state.hud != state_.hud) {
        dirty += hudBounds(state_.hud);
        dirty += hudBounds(state.hud);
    }
    // Stored only after the old bounds were read, and before update, so the coming paint draws the
    // new state.
    state_ = state;
    if (everything) {
        update();
    } else if (!dirty.isEmpty()) {
        update(dirty);
    }
}

void QtSelectionCaptureWidget::updateScreenRect(const Rect& screenRect) {
    const QRect local = QtScreenGeometry::toQt(screenRect).translated(-geometry().topLeft());
    const QRect visible = local.adjusted(-kEdge, -kEdge, kEdge, kEdge) & rect();
    if (!visible.isEmpty()) {
        update(visible);
    }
}

void QtSelectionCaptureWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Clipping to the exact region keeps full-surface fills such as the dimming from touching
    // pixels outside the dirty parts.
    painter.setClipRegion(event->region());
    if (composites_) {
        // Source mode writes transparent pixels outright instead of blending them over what the
        // backing store held.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(dirty, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (picture_ && !picture_->isNull()) {
        // The picture covers exactly this widget's geometry, so the same rect is copied from it.
        painter.drawImage(dirty, *picture_, dirty);
    } else {
        painter.fillRect(dirty, Qt::black);
    }
    QtSelectionPainter::paintDimming(painter, QSizeF(size()), state_);
    // Only here without compositing: the outline surface then keeps its window hidden and puts its
    // state in the scene.
    if (!composites_ && scene_->outline) {
        // The frame is in screen coordinates; once moved to widget coordinates the painter is
        // translated to its corner, so the outline rect flips against the frame's height.
        const QRect frame =
            QtScreenGeometry::toQt(scene_->outline->frame).translated(-geometry().topLeft());
        if (frame.intersects(dirty)) {
            painter.save();
            painter.translate(frame.topLeft());
            QtSelectionPainter::paintOutline(painter, frame.height(), *scene_->outline);
            painter.restore();
        }
    }
    // Painted last so the HUD sits above the dimming and the outline.
    QtSelectionPainter::paintHud(painter, height(), state_.hud);
}

void QtSelectionCaptureWidget::mouseMoveEvent(QMouseEvent* event) {
    if (handlers_.moved) {
        handlers_.moved(screenPointOf(event->globalPosition()));
    }
}

void QtSelectionCaptureWidget::mousePressEvent(QMouseEvent* event) {
    // Only the left button picks; other buttons do nothing.
    if (event->button() == Qt::LeftButton && handlers_.pressed) {
        handlers_.pressed(screenPointOf(event->globalPosition()));
    }
}

void QtSelectionCaptureWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && handlers_.escape) {
        // Escape is consumed here; any other key goes on to QWidget's default handling.
        handlers_.escape();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace tovalo::qt
