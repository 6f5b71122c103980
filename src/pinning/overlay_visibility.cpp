/*
 * Decides whether an overlay's panel shows and at what opacity. Each call to update reads the pin,
 * the follower's view of the source and the suspension flag, then either orders the panel out with
 * capture stopped, or restores its recorded level, fits it over the source frame, shows it,
 * refreshes pointer interactivity and lets capture resume. suspend and resume change the flag and
 * rerun update only when it actually changes while pinned. Every opacity change bumps a generation
 * counter, so only the latest change ever reaches presentedOpacity_.
 */
#include "pinning/overlay_visibility.h"

#include <memory>

#include "pinning/overlay_capture_lifecycle.h"
#include "pinning/overlay_context.h"
#include "pinning/overlay_pointer_handover.h"
#include "pinning/source_window_follower.h"

namespace tovalo {

// presentedOpacity_ starts equal to opacity_, so before any change the backend draws the base
// opacity.
OverlayVisibility::OverlayVisibility(OverlayContext& context, SourceWindowFollower& follower,
                                     OverlayCaptureLifecycle& capture,
                                     OverlayPointerHandover& pointer)
    : context_(context),
      follower_(follower),
      capture_(capture),
      pointer_(pointer),
      opacity_(context.baseOpacity()),
      presentedOpacity_(opacity_) {}

void OverlayVisibility::panelFound(const PlatformWindow& panel) {
    // Only the first level seen is kept, so the level from before any stepping aside stays the one
    // to return to.
    if (!originalWindowLevel_) {
        originalWindowLevel_ = panel.level();
    }
}

void OverlayVisibility::update() {
    auto panel = context_.host();
    if (!panel) {
        return;
    }
    // An unpinned overlay stops capture and hides without being marked temporarily hidden.
    if (!context_.isPinned()) {
        capture_.stopIfNeeded();
        panel->orderOut();
        return;
    }
    // Any one of these four conditions is enough to step aside.
    if (follower_.isSourceMinimized() || follower_.isSourceFullScreen() ||
        !follower_.isSourceOnActiveSpace() || isSuspended_) {
        // Hidden already, unless something ordered the panel front since.
        if (isTemporarilyHidden_ && !panel->isVisible()) {
            // Returning here keeps repeated updates from stopping capture and ordering out again
            // while nothing has changed.
            return;
        }
        // If panelFound never ran, the current level becomes the one to return to.
        if (!originalWindowLevel_) {
            originalWindowLevel_ = panel->level();
        }
        // Dropping to the normal band and back makes the window server forget the panel's
        // place above other windows while it is away.
        panel->setLevel(WindowLevel::normal);
        panel->setLevel(*originalWindowLevel_);
        capture_.stop();
        panel->orderOut();
        // The flag makes the return path order the panel front and reset its opacity.
        isTemporarilyHidden_ = true;
        return;
    }
    if (originalWindowLevel_) {
        panel->setLevel(*originalWindowLevel_);
    }
    // Only a frame that differs is applied, and the follower is told the new size so its overlay
    // size matches the panel.
    if (const auto frame = context_.sourceFrameOnScreen()) {
        if (*frame != panel->frame()) {
            panel->setFrame(*frame, false);
            follower_.setOverlaySize(frame->size);
        }
    }
    // Coming back, or found not visible: the panel is shown even while this program is inactive,
    // and opacity snaps to base through setOpacity, which also cancels any running animation.
    if (isTemporarilyHidden_ || !panel->isVisible()) {
        panel->orderFrontRegardless();
        setOpacity(context_.baseOpacity());
    }
    isTemporarilyHidden_ = false;
    pointer_.updateMouseInteractivity();
    // Capture state is not touched while the follower is adjusting the overlay frame.
    if (!follower_.isAdjustingOverlayFrame()) {
        capture_.ensureState();
    }
}

void OverlayVisibility::suspend() {
    // Repeated suspend requests log and update only once.
    if (!context_.isPinned() || isSuspended_) {
        return;
    }
    isSuspended_ = true;
    context_.log("suspend");
    update();
}

void OverlayVisibility::resume() {
    // Unpinned: the flag is cleared without logging or an update.
    if (!context_.isPinned()) {
        isSuspended_ = false;
        return;
    }
    if (!isSuspended_) {
        return;
    }
    isSuspended_ = false;
    context_.log("resume");
    update();
}

void OverlayVisibility::setOpacity(double value) {
    // The bump makes frames of any animation still running stop applying, so this value stays
    // shown.
    ++opacityGeneration_;
    opacity_ = value;
    presentedOpacity_.set(value);
}

void OverlayVisibility::animateOpacity(double target, Duration duration) {
    // Example: animating to 0.3 takes generation 5; a setOpacity(1.0) before it ends makes it 6,
    // so the animation's frames and completion, checked against 5, no longer touch
    // presentedOpacity_.
    const std::uint64_t generation = ++opacityGeneration_;
    opacity_ = target;
    auto panel = context_.host();
    if (!panel) {
        // With no panel there is nothing to animate, so the target is shown at once.
        presentedOpacity_.set(target);
        return;
    }
    // Only the newest change may show: a slower, older animation finishing late is ignored.
    const auto apply = context_.whileOpen([this, generation](double value) {
        if (opacityGeneration_ == generation) {
            presentedOpacity_.set(value);
        }
    });
    // Each animation frame goes through apply; the completion applies the exact target, under the
    // same generation check.
    panel->animate(AnimationRequest{target, duration, AnimationCurve::easeOut}, apply,
                   [apply, target] { apply(target); });
}

}  // namespace tovalo
