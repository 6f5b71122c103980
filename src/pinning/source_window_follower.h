#pragma once

// Keeps an overlay on its source window: watches the source through the window event observer,
// moves and resizes the panel with it (capture pauses until the frame settles), tracks whether
// the source is minimised, full screen or on the active desktop, and asks for an unpin when the
// source closes or goes full screen.

#include <functional>
#include <memory>

#include "base/cancellation.h"
#include "base/clock.h"
#include "base/geometry.h"
#include "pinning/window_event_observer.h"

namespace tovalo {

class OverlayCaptureLifecycle;
class OverlayContext;
class OverlayPointerHandover;
class OverlayVisibility;

class SourceWindowFollower {
  public:
    static constexpr Duration kFrameSettleDelay = seconds(0.2);
    static constexpr Duration kActiveSpaceRecheckDelay = seconds(0.25);
    static constexpr int kActiveSpaceRechecks = 2;

    // The parts are siblings owned by the same overlay; `requestUnpin` unpins the window.
    SourceWindowFollower(OverlayContext& context, OverlayVisibility& visibility,
                         OverlayCaptureLifecycle& capture, OverlayPointerHandover& pointer,
                         std::function<void()> requestUnpin);
    ~SourceWindowFollower();
    SourceWindowFollower(const SourceWindowFollower&) = delete;
    SourceWindowFollower& operator=(const SourceWindowFollower&) = delete;

    // Starts watching the source and learns whether it is on the active desktop.
    void start();
    void stop();
    // Looks again whether the source is on the active desktop (after a desktop switch).
    void refreshActiveSpaceState();

    const std::shared_ptr<WindowEventObserver>& observer() const { return observer_; }
    Size overlaySize() const { return overlaySize_; }
    void setOverlaySize(Size size) { overlaySize_ = size; }
    bool isSourceMinimized() const { return isSourceMinimized_; }
    bool isSourceFullScreen() const { return isSourceFullScreen_; }
    bool isSourceOnActiveSpace() const { return isSourceOnActiveSpace_; }
    // Between a move or resize of the source and the frame settling.
    bool isAdjustingOverlayFrame() const { return isAdjustingOverlayFrame_; }

  private:
    void observeSource();
    void frameChanged(const Rect& frame);
    void frameSettled();
    void minimized();
    void restored();
    void fullScreenChanged(bool isFullScreen);
    void closed();
    // `recheck` counts the later looks still allowed when the source is not found: on some
    // desktops the switch is announced before the new desktop's windows are shown.
    void refreshActiveSpaceState(int recheck);
    void activeSpaceChanged(bool isActive);

    OverlayContext& context_;
    OverlayVisibility& visibility_;
    OverlayCaptureLifecycle& capture_;
    OverlayPointerHandover& pointer_;
    const std::function<void()> requestUnpin_;

    std::shared_ptr<WindowEventObserver> observer_;
    TaskHandle settleWorkItem_;
    Size overlaySize_;
    bool isSourceMinimized_ = false;
    bool isSourceFullScreen_ = false;
    bool isSourceOnActiveSpace_ = true;
    bool isAdjustingOverlayFrame_ = false;
};

}  // namespace tovalo
