#pragma once

// One capture surface of the window picker: owns its QtSelectionCaptureWidget and forwards the
// widget's input to the picker while it is open. Made by QtSelectionSurfaces. Main thread.

#include <QPointer>
#include <memory>

#include "platform/selection_surfaces.h"

namespace tovalo::qt {

class QtSelectionCaptureWidget;
struct QtSelectionScene;

class QtSelectionCaptureSurface final : public SelectionCaptureSurface {
  public:
    QtSelectionCaptureSurface(const Screen& screen, std::shared_ptr<QtSelectionScene> scene,
                              std::weak_ptr<SelectionSurfaceInput> input);
    ~QtSelectionCaptureSurface() override;
    QtSelectionCaptureSurface(const QtSelectionCaptureSurface&) = delete;
    QtSelectionCaptureSurface& operator=(const QtSelectionCaptureSurface&) = delete;

    WindowID windowID() const override { return windowID_; }
    void setState(const SelectionCaptureSurfaceState& state) override;
    void orderFront() override;
    void makeKey() override;
    void close() override;

    // For tests; null once closed.
    QtSelectionCaptureWidget* widget() const { return widget_.data(); }

  private:
    QPointer<QtSelectionCaptureWidget> widget_;
    WindowID windowID_ = 0;
};

}  // namespace tovalo::qt
