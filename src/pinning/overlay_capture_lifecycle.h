#pragma once

// Starts and stops the live capture behind one overlay. Capture runs only while the window is
// pinned, overlays are not suspended, the source is shown on the active desktop, has an area and
// is not being moved, and the user is not looking at the source itself; the copy fades in on its
// first frame and out when the capture fails.

#include <cstdint>
#include <memory>

#include "base/clock.h"
#include "base/subscription.h"
#include "capture/window_stream_controlling.h"

namespace tovalo {

class OverlayContext;
class OverlayPointerHandover;
class OverlayVisibility;
class SourceWindowFollower;

class OverlayCaptureLifecycle {
  public:
    static constexpr Duration kErrorFadeOutDuration = seconds(0.08);

    // `streamController` is owned by the pinned window entry; required. The parts are siblings
    // owned by the same overlay.
    OverlayCaptureLifecycle(OverlayContext& context,
                            std::shared_ptr<WindowStreamControlling> streamController,
                            SourceWindowFollower& follower, OverlayVisibility& visibility,
                            OverlayPointerHandover& pointer);
    OverlayCaptureLifecycle(const OverlayCaptureLifecycle&) = delete;
    OverlayCaptureLifecycle& operator=(const OverlayCaptureLifecycle&) = delete;

    // Fades the copy out whenever the capture reports an error, until `stopWatching`.
    void watchErrors();
    void stopWatching();
    // Starts capture when it may run and stops it when it may not; nothing while the user looks
    // at the source or the frame is settling.
    void ensureState();
    // Starts capture unless something forbids it (logged).
    void start();
    void stopIfNeeded();
    // Tells the controller to stop, capturing or not.
    void stop();

    bool isCapturing() const { return isCapturing_; }
    std::shared_ptr<VideoLayer> videoLayer() const { return streamController_->videoLayer(); }

  private:
    void errorChanged(bool hasError);

    OverlayContext& context_;
    const std::shared_ptr<WindowStreamControlling> streamController_;
    SourceWindowFollower& follower_;
    OverlayVisibility& visibility_;
    OverlayPointerHandover& pointer_;

    bool isCapturing_ = false;
    // Counts capture starts, so a first frame of an earlier capture changes nothing.
    std::uint64_t captureSession_ = 0;
    Subscription errorSubscription_;
};

}  // namespace tovalo
