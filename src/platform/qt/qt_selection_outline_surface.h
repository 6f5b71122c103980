#pragma once

// The window picker's outline around the candidate: a click-through, translucent,
// override-redirect widget above the capture widgets while a compositing manager runs.
// Without one it stays unmapped and hands its state to the capture widgets, which draw the
// outline over their picture of the screen. Made by QtSelectionSurfaces. Main thread.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/selection_surfaces.h"

namespace tovalo::qt {

struct QtSelectionScene;

class QtSelectionOutlineWidget final : public QWidget {
    Q_OBJECT

  public:
    QtSelectionOutlineWidget();
    void setState(const SelectionOutlineSurfaceState& state);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    SelectionOutlineSurfaceState state_;
};

class QtSelectionOutlineSurface final : public SelectionOutlineSurface {
  public:
    QtSelectionOutlineSurface(std::shared_ptr<QtSelectionScene> scene, bool composites);
    ~QtSelectionOutlineSurface() override;
    QtSelectionOutlineSurface(const QtSelectionOutlineSurface&) = delete;
    QtSelectionOutlineSurface& operator=(const QtSelectionOutlineSurface&) = delete;

    WindowID windowID() const override { return windowID_; }
    void setState(const SelectionOutlineSurfaceState& state) override;
    void orderFront() override;
    void close() override;

    // For tests; null once closed.
    QtSelectionOutlineWidget* widget() const { return widget_.data(); }

  private:
    std::shared_ptr<QtSelectionScene> scene_;
    const bool composites_;
    QPointer<QtSelectionOutlineWidget> widget_;
    WindowID windowID_ = 0;
    SelectionOutlineSurfaceState state_;
    bool isOrderedFront_ = false;
};

}  // namespace tovalo::qt
