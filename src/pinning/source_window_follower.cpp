/*
 * Keeps an overlay panel on its source window. The constructor makes a window event observer for
 * the source's ID. `start` wires the observer's callbacks, starts it, takes the initial size and
 * asks whether the source is on the active desktop. Each move or resize puts the panel on the new
 * frame at once and pauses capture, and a settle task resumes it `kFrameSettleDelay` after the
 * last report. Minimise, restore, full-screen and desktop reports set flags and then call the
 * visibility part's `update`, while a close or a switch to full screen calls `requestUnpin`.
 */
#include "pinning/source_window_follower.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "pinning/overlay_capture_lifecycle.h"
#include "pinning/overlay_context.h"
#include "pinning/overlay_pointer_handover.h"
#include "pinning/overlay_visibility.h"
#include "pinning/screen_coordinates.h"

namespace tovalo {

SourceWindowFollower::SourceWindowFollower(OverlayContext& context, OverlayVisibility& visibility,
                                           OverlayCaptureLifecycle& capture,
                                           OverlayPointerHandover& pointer,
                                           std::function<void()> requestUnpin)
    : context_(context),
      visibility_(visibility),
      capture_(capture),
      pointer_(pointer),
      requestUnpin_(std::move(requestUnpin)),
      observer_(WindowEventObserver::create(
          context.window().windowID,
          {context.deps().runtime, context.deps().accessibility, context.deps().windowServerInfo,
           context.deps().workspaceCenter})) {}

// The pending settle task captures `this`, so it is cancelled before the follower goes away.
SourceWindowFollower::~SourceWindowFollower() {
    settleWorkItem_.cancel();
}

void SourceWindowFollower::start() {
    observeSource();
    observer_->startObserving();
    // The size as the window was handed over at pinning; move, resize and restore reports replace
    // it later.
    overlaySize_ = context_.window().frame.size;
    refreshActiveSpaceState();
}

void SourceWindowFollower::stop() {
    settleWorkItem_.cancel();
    observer_->stopObserving();
}

void SourceWindowFollower::observeSource() {
    // The observer reports in a later turn already; these hold the overlay weakly, as the
    // observer it owns must not keep it alive.
    observer_->setOnWindowMoved(context_.whileOpen([this](const Rect& frame) {
        context_.log("source moved", {{"x", frame.minX()}, {"y", frame.minY()}});
        frameChanged(frame);
    }));
    observer_->setOnWindowResized(context_.whileOpen([this](const Rect& frame) {
        context_.log("source resized", {{"width", frame.width()}, {"height", frame.height()}});
        frameChanged(frame);
    }));
    observer_->setOnWindowClosed(context_.whileOpen([this] { closed(); }));
    observer_->setOnMinimized(
        context_.whileOpen([this] { context_.later([this] { minimized(); }); }));
    observer_->setOnRestored(
        context_.whileOpen([this] { context_.later([this] { restored(); }); }));
    observer_->setOnFullScreenStateChanged(context_.whileOpen([this](bool isFullScreen) {
        context_.later([this, isFullScreen] { fullScreenChanged(isFullScreen); });
    }));
}

// Does nothing without a host panel, or when the converted frame already equals the panel's frame.
void SourceWindowFollower::frameChanged(const Rect& frame) {
    auto panel = context_.host();
    if (!panel) {
        return;
    }
    context_.log("handleWindowFrameChanged",
                 {{"width", frame.width()}, {"height", frame.height()}});
    const Rect target = toScreenCoordinates(frame, *context_.deps().screens);
    if (target == panel->frame()) {
        return;
    }
    // Marks a pending adjustment so that `frameSettled` acts only after a real frame change.
    isAdjustingOverlayFrame_ = true;
    panel->setFrame(target, true);
    overlaySize_ = target.size;
    capture_.stopIfNeeded();
    // Hidden only while capturing and not pass-through; `frameSettled` fades it back to the base
    // opacity.
    if (pointer_.interactionState() == OverlayInteractionState::capturing &&
        !context_.isPassThrough()) {
        visibility_.setOpacity(0.0);
    }
    // Each report restarts the timer. With moves at 0 s and 0.15 s, the first task is cancelled
    // and `frameSettled` runs once, at 0.35 s.
    settleWorkItem_.cancel();
    settleWorkItem_ = context_.after(kFrameSettleDelay, [this] { frameSettled(); });
}

void SourceWindowFollower::frameSettled() {
    if (!isAdjustingOverlayFrame_) {
        return;
    }
    isAdjustingOverlayFrame_ = false;
    if (pointer_.interactionState() == OverlayInteractionState::capturing) {
        visibility_.animateOpacity(context_.baseOpacity(), OverlayVisibility::kFadeInDuration);
    }
    if (auto panel = context_.host()) {
        if (!visibility_.isTemporarilyHidden()) {
            panel->orderFrontRegardless();
        }
        visibility_.update();
    }
    // The visibility update above may run on a closed overlay, but the pointer and capture steps
    // below must not.
    if (context_.isClosed()) {
        return;
    }
    // When the pointer is inside a non-pass-through panel, the hover handling decides the next
    // state and capture is left alone here.
    if (!context_.isPassThrough()) {
        const bool inside = context_.pointerInsideHost();
        pointer_.handlePointerHover(inside);
        if (inside) {
            return;
        }
    }
    capture_.ensureState();
}

void SourceWindowFollower::minimized() {
    isSourceMinimized_ = true;
    context_.log("source minimized");
    visibility_.update();
}

void SourceWindowFollower::restored() {
    isSourceMinimized_ = false;
    // Takes the size from the window server's current bounds; if it reports none, the previous
    // size is kept.
    if (const auto bounds =
            context_.deps().windowServerInfo->windowBounds(context_.window().windowID)) {
        overlaySize_ = bounds->size;
    }
    // A restored window counts as on the active desktop without asking for fresh content.
    isSourceOnActiveSpace_ = true;
    context_.log("source restored");
    visibility_.update();
}

void SourceWindowFollower::fullScreenChanged(bool isFullScreen) {
    // The observer's first report is the state, not a change: a source that never was full
    // screen has not come back to the active desktop (it may be minimised or elsewhere).
    if (isFullScreen == isSourceFullScreen_) {
        return;
    }
    isSourceFullScreen_ = isFullScreen;
    context_.log("source fullScreenChanged", {{"is_full_screen", isFullScreen}});
    // Going full screen only asks for an unpin; the visibility is not updated.
    if (isFullScreen) {
        isSourceOnActiveSpace_ = false;
        requestUnpin_();
        return;
    }
    isSourceOnActiveSpace_ = true;
    visibility_.update();
}

void SourceWindowFollower::closed() {
    // Unpinning may release the overlay, and with it this follower.
    auto alive = context_.keepAlive();
    context_.log("windowObserver detected close");
    requestUnpin_();
    // The observer and capture are stopped even though the unpin may already have done so; `alive`
    // keeps `this` valid for these calls.
    observer_->stopObserving();
    capture_.stop();
}

void SourceWindowFollower::refreshActiveSpaceState() {
    refreshActiveSpaceState(kActiveSpaceRechecks);
}

// Starting at `kActiveSpaceRechecks` (2), a source that is not found is looked for again after
// 0.25 s with 1 and again with 0. That gives at most three looks, and each recheck is skipped once
// the source counts as active.
void SourceWindowFollower::refreshActiveSpaceState(int recheck) {
    const WindowID windowID = context_.window().windowID;
    context_.deps().contextProvider->refreshContent(context_.whileOpen(
        [this, windowID, recheck](const std::optional<FilteredShareableContent>& content, bool) {
            // Without content the flags stay as they are and no recheck is scheduled.
            if (!content) {
                return;
            }
            const bool isActive =
                std::any_of(content->windows.begin(), content->windows.end(),
                            [windowID](const SCWindow& w) { return w.windowID == windowID; });
            context_.later([this, isActive] { activeSpaceChanged(isActive); });
            if (!isActive && recheck > 0) {
                // The switch may have been announced before the desktop's windows were shown.
                context_.after(kActiveSpaceRecheckDelay, [this, recheck] {
                    if (!isSourceOnActiveSpace_) {
                        refreshActiveSpaceState(recheck - 1);
                    }
                });
            }
        }));
}

// Capture follows the desktop state: it is brought back to its wanted state when the source is on
// the active desktop and stopped when it is not.
void SourceWindowFollower::activeSpaceChanged(bool isActive) {
    isSourceOnActiveSpace_ = isActive;
    context_.log("activeSpaceChange", {{"is_active", isActive}});
    visibility_.update();
    if (isActive) {
        capture_.ensureState();
    } else {
        capture_.stopIfNeeded();
    }
}

}  // namespace tovalo
