#pragma once

// An overlay's control bar on the Qt backend: a child of the panel widget, kept in the corner of
// the overlay's button position, drawn from OverlayControls' state at its control alpha with the
// bar's fixed white look: close, the mode menu button and, while a countdown runs, the time
// left. Clicks, and the pointer entering and leaving it, go to the controls; it opens and
// closes the menu popup as the state says. It owns the controls and its menu. Main thread.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "base/subscription.h"

namespace tovalo {
class OverlayControls;
struct OverlayControlsState;
}  // namespace tovalo

namespace tovalo::qt {

class QtOverlayMenu;

class QtOverlayControlBar final : public QWidget {
    Q_OBJECT

  public:
    QtOverlayControlBar(std::shared_ptr<OverlayControls> controls, QWidget* overlay);
    ~QtOverlayControlBar() override;

    OverlayControls& controls() const { return *controls_; }
    // The open menu; null while closed.
    QtOverlayMenu* menu() const;
    // Where the close and menu buttons lie, in the bar's coordinates.
    QRect closeButtonRect() const;
    QRect menuButtonRect() const;
    // The overlay's look changed (its picture's opacity, its interaction): redrawn at the
    // controls' alpha, and kept on screen by the overlay panel while that alpha is above 0.
    void overlayChanged();
    // The bar's rounded outline, in its own coordinates: all of it that exists on screen.
    QRegion outline() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void stateChanged(const OverlayControlsState& state);
    void place();
    int countdownWidth() const;

    const std::shared_ptr<OverlayControls> controls_;
    QPointer<QtOverlayMenu> menu_;
    Subscription stateChanges_;
};

}  // namespace tovalo::qt
