#pragma once

// An overlay's menu on the Qt backend: a rounded popup window next to its control bar, above the
// override-redirect overlay, following the bar when it moves to another corner. Being a popup it
// holds the pointer and the keyboard while open, so the minutes field takes typing although
// overlays never take the focus; Escape or a click outside closes it and tells the controls
// (menuDismissed). The overlay's own click-through is left alone: the popup is a window of its own.
// It draws OverlayControls' state and forwards every input. Owned by its control bar, which opens
// and closes it as the state says.

#include <QWidget>
#include <memory>

namespace tovalo {
class OverlayControls;
struct OverlayControlsState;
}  // namespace tovalo

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRegion;

namespace tovalo::qt {

class QtTickedSlider;

class QtOverlayMenu final : public QWidget {
    Q_OBJECT

  public:
    QtOverlayMenu(std::shared_ptr<OverlayControls> controls, QWidget* bar);

    // Shows it beside the bar, on the side away from the overlay's edge.
    void popUp();
    // Moves it beside the bar where the bar is now (it follows a change of corner).
    void placeBesideBar();
    // Its rounded outline, in its own coordinates: all of it that exists on screen.
    QRegion outline() const;
    void render(const OverlayControlsState& state);
    // Closes it because the state says so (no dismissal report).
    void closeQuietly();

    QPushButton* openMainWindowButton() const { return openMainWindow_; }
    QButtonGroup* modeButtons() const { return modes_; }
    QButtonGroup* positionButtons() const { return positions_; }
    QtTickedSlider* opacitySlider() const { return opacity_; }
    QLabel* opacityLabel() const { return opacityText_; }
    QLineEdit* minutesField() const { return minutes_; }
    // The texts before and after the minutes field (either may be hidden when empty).
    QLabel* minutesLeadingLabel() const { return minutesLeading_; }
    QLabel* minutesTrailingLabel() const { return minutesTrailing_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* stopButton() const { return stop_; }
    QLabel* countdownLabel() const { return countdown_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const std::shared_ptr<OverlayControls> controls_;
    QWidget* const bar_;
    bool closingQuietly_ = false;
    QPushButton* openMainWindow_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QButtonGroup* positions_ = nullptr;
    QtTickedSlider* opacity_ = nullptr;
    QLabel* opacityText_ = nullptr;
    QLineEdit* minutes_ = nullptr;
    QLabel* minutesLeading_ = nullptr;
    QLabel* minutesTrailing_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* countdown_ = nullptr;
    QWidget* minutesRow_ = nullptr;
    QWidget* countdownRow_ = nullptr;
};

}  // namespace tovalo::qt
