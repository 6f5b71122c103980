/*
 * Drives one overlay's capture from the state of its sibling parts. `ensureState` decides whether
 * capture should run. `start` checks each precondition again and logs the first one that fails.
 * The stream controller's first-frame and error callbacks fade the copy in or out through the
 * visibility part. They are wrapped by the context's `whileOpen`, so they do nothing once the
 * overlay is gone or closed.
 */
#include "pinning/overlay_capture_lifecycle.h"

#include <cmath>
#include <utility>

#include "pinning/overlay_context.h"
#include "pinning/overlay_pointer_handover.h"
#include "pinning/overlay_visibility.h"
#include "pinning/source_window_follower.h"

namespace tovalo {

OverlayCaptureLifecycle::OverlayCaptureLifecycle(
    OverlayContext& context, std::shared_ptr<WindowStreamControlling> streamController,
    SourceWindowFollower& follower, OverlayVisibility& visibility, OverlayPointerHandover& pointer)
    : context_(context),
      streamController_(std::move(streamController)),
      follower_(follower),
      visibility_(visibility),
      pointer_(pointer) {}

void OverlayCaptureLifecycle::watchErrors() {
    errorSubscription_ = streamController_->hasError().subscribe(
        context_.whileOpen([this](const bool& hasError) { errorChanged(hasError); }));
}

void OverlayCaptureLifecycle::stopWatching() {
    errorSubscription_.reset();
}

void OverlayCaptureLifecycle::stop() {
    streamController_->stopCapture();
    isCapturing_ = false;
    context_.log("stopCapture");
}

void OverlayCaptureLifecycle::stopIfNeeded() {
    if (isCapturing_) {
        stop();
    }
}

void OverlayCaptureLifecycle::ensureState() {
    // While the pointer handover is revealing the source or the follower is adjusting the frame,
    // capture is left as it is, neither started nor stopped.
    if (pointer_.interactionState() == OverlayInteractionState::revealing ||
        follower_.isAdjustingOverlayFrame()) {
        return;
    }
    if (context_.isPinned() && follower_.isSourceOnActiveSpace() && !visibility_.isSuspended()) {
        if (!isCapturing_) {
            start();
        }
        return;
    }
    stopIfNeeded();
}

void OverlayCaptureLifecycle::start() {
    // Each refusal leaves the capturing flag false and logs its reason, without calling the stream
    // controller.
    const auto abort = [this](const char* reason) {
        isCapturing_ = false;
        context_.log("startCapture aborted", {{"reason", reason}});
    };
    if (!context_.isPinned()) {
        return abort("not_pinned");
    }
    if (follower_.isSourceMinimized() || follower_.isSourceFullScreen()) {
        return abort("minimized_or_fullscreen");
    }
    if (!follower_.isSourceOnActiveSpace()) {
        return abort("inactive_space");
    }
    // A source moved or resized while the screen is locked must not be captured.
    if (visibility_.isSuspended()) {
        return abort("suspended");
    }
    const Size size = follower_.overlaySize();
    // Nothing to capture in a window without area; a later frame change starts it.
    if (size.width <= 0 || size.height <= 0 || std::isnan(size.width) || std::isnan(size.height)) {
        return abort("empty_size");
    }
    // The previous image is flushed and the opacity set to zero first, so nothing shows until the
    // new capture's first frame fades the copy in.
    if (auto layer = streamController_->videoLayer()) {
        layer->flushAndRemoveImage();
    }
    auto panel = context_.host();
    // Without a host panel, a backing scale of 2 is assumed.
    const double scale = panel ? context_.hostBackingScale(*panel) : 2.0;
    visibility_.setOpacity(0.0);

    // Example: a capture started as session 3, stopped, then started as session 4 ignores a late
    // first frame from session 3, because the counter no longer matches.
    const std::uint64_t session = ++captureSession_;
    streamController_->setOnFirstFrame(context_.whileOpen([this, session] {
        // A first frame of a capture that was stopped since must not bring the copy back.
        if (isCapturing_ && captureSession_ == session) {
            visibility_.animateOpacity(context_.baseOpacity(), OverlayVisibility::kFadeInDuration);
        }
    }));
    streamController_->startCapture(context_.window(), context_.display(), size.width, size.height,
                                    scale);
    isCapturing_ = true;
    context_.log("startCapture success", {{"width", size.width}, {"height", size.height}});
    pointer_.captureStarted();
}

void OverlayCaptureLifecycle::errorChanged(bool hasError) {
    if (!hasError) {
        return;
    }
    pointer_.forgetPointer();
    visibility_.animateOpacity(0.0, kErrorFadeOutDuration);
}

}  // namespace tovalo
