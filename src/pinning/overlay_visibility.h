#pragma once

// Whether an overlay's panel shows, and at what opacity. The panel steps aside (ordered out,
// capture stopped) while the source is minimised, full screen, on another desktop or while
// overlays are suspended, and comes back over the source when all of that ends. Opacity changes
// either apply at once or play as a panel animation; each supersedes every earlier one, so an
// animation that completes after a newer change leaves the newer value in place.

#include <cstdint>
#include <optional>

#include "base/clock.h"
#include "base/published.h"
#include "platform/platform_window.h"

namespace tovalo {

class OverlayCaptureLifecycle;
class OverlayContext;
class OverlayPointerHandover;
class SourceWindowFollower;

class OverlayVisibility {
  public:
    static constexpr Duration kFadeInDuration = seconds(0.12);

    // Starts at the overlay's base opacity. The parts are siblings owned by the same overlay.
    OverlayVisibility(OverlayContext& context, SourceWindowFollower& follower,
                      OverlayCaptureLifecycle& capture, OverlayPointerHandover& pointer);
    OverlayVisibility(const OverlayVisibility&) = delete;
    OverlayVisibility& operator=(const OverlayVisibility&) = delete;

    // The panel the overlay was found in: its level is the one to return to after stepping aside.
    void panelFound(const PlatformWindow& panel);
    // Shows or hides the panel as the source and the suspension require, puts it over the
    // source and starts capture when it may.
    void update();
    // The program asks every overlay to step aside (sleep, lock, ...) and to come back.
    void suspend();
    void resume();

    void setOpacity(double value);
    void animateOpacity(double target, Duration duration);

    // The opacity last asked for (the end of any running animation).
    double opacity() const { return opacity_; }
    Published<double>& presentedOpacity() { return presentedOpacity_; }
    bool isTemporarilyHidden() const { return isTemporarilyHidden_; }
    bool isSuspended() const { return isSuspended_; }

  private:
    OverlayContext& context_;
    SourceWindowFollower& follower_;
    OverlayCaptureLifecycle& capture_;
    OverlayPointerHandover& pointer_;

    double opacity_;
    Published<double> presentedOpacity_;
    std::uint64_t opacityGeneration_ = 0;
    std::optional<WindowLevel> originalWindowLevel_;
    bool isTemporarilyHidden_ = false;
    bool isSuspended_ = false;
};

}  // namespace tovalo
