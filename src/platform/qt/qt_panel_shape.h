#pragma once

// The part of a panel's native window that exists on screen (its X bounding shape), set on Qt's
// X connection so it stays in order with Qt's own requests. Outside it the window neither paints
// nor takes the pointer: the desktop beneath shows and is reached, as if the window were not
// there, while the window stays mapped, stacked and known to Qt. Requests are only sent when the
// shape changes; a new native window gets the current shape again. Without X it only remembers.
// Owned by the panel's widget. Main thread.

#include <QRegion>
#include <optional>

class QWidget;

namespace tovalo::qt {

class QtPanelShape {
  public:
    explicit QtPanelShape(QWidget* window) : window_(window) {}

    // The window exists only over `area` (in the window's device pixels); an empty area: nowhere.
    void showOnly(const QRegion& area);
    // The window exists over its whole area again, whatever its size.
    void showAll();
    // Sends the current shape to the window's new native window.
    void windowRecreated();

    // The area set, or nothing while the whole window shows.
    const std::optional<QRegion>& area() const { return area_; }

  private:
    void apply();

    QWidget* const window_;
    std::optional<QRegion> area_;
};

}  // namespace tovalo::qt
