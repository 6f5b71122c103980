/*
 * Hands the pointer between an overlay and its source window through two states, capturing and
 * revealing. Hover and tap events, filtered by the activation mode, the open menu and temporary
 * hiding, call beginReveal or endReveal. These stop and restart capture, animate the copy's
 * opacity and switch whether the panel lets the pointer through. Flags for the pointer inside the
 * overlay and on the controls delay a non-forced end of a reveal. A fresh token per reveal lets a
 * delayed fade-out tell whether its reveal is still the current one.
 */
#include "pinning/overlay_pointer_handover.h"

#include <string>

#include "pinning/overlay_capture_lifecycle.h"
#include "pinning/overlay_context.h"
#include "pinning/overlay_visibility.h"
#include "pinning/source_window_follower.h"

namespace tovalo {

OverlayPointerHandover::OverlayPointerHandover(OverlayContext& context,
                                               SourceWindowFollower& follower,
                                               OverlayVisibility& visibility,
                                               OverlayCaptureLifecycle& capture)
    : context_(context), follower_(follower), visibility_(visibility), capture_(capture) {}

void OverlayPointerHandover::updateMouseInteractivity() {
    auto panel = context_.host();
    if (!panel) {
        return;
    }
    // The panel lets clicks through in pass-through mode or while revealing; while revealing with
    // the pointer on the controls it keeps them clickable.
    const bool ignores =
        context_.isPassThrough() ||
        (interactionState_ == OverlayInteractionState::revealing && !isHoveringControls_);
    panel->setIgnoresMouseEvents(ignores);
    context_.log("hostWindowMouseInteractivity", {{"ignores", ignores}});
}

void OverlayPointerHandover::captureStarted() {
    // Capture (re)starting always ends any reveal state.
    interactionState_ = OverlayInteractionState::capturing;
    updateMouseInteractivity();
}

void OverlayPointerHandover::forgetPointer() {
    interactionState_ = OverlayInteractionState::capturing;
    isPointerInsideOverlay_ = false;
    isHoveringControls_ = false;
}

void OverlayPointerHandover::handlePointerHover(bool isInside) {
    if (context_.isClosed()) {
        return;
    }
    // The position is recorded before the early returns, so a later endReveal sees where the
    // pointer really is.
    isPointerInsideOverlay_ = isInside;
    // Enter and leave events caused by moving the overlay's own frame are not acted on.
    if (follower_.isAdjustingOverlayFrame()) {
        return;
    }
    // An unpinned overlay never reveals: capture stops and the state falls back to capturing.
    if (!context_.isPinned()) {
        capture_.stopIfNeeded();
        interactionState_ = OverlayInteractionState::capturing;
        updateMouseInteractivity();
        return;
    }
    // While the menu is open or the overlay is temporarily hidden, the reveal is left unchanged.
    if (showMenu_ || visibility_.isTemporarilyHidden()) {
        return;
    }
    switch (context_.settings().activationMode) {
        case OverlayActivationMode::hover:
            if (isInside) {
                beginReveal();
            } else {
                endReveal(false);
            }
            break;
        case OverlayActivationMode::click:
            // In click mode, hover can only end a reveal; starting one takes a tap.
            if (!isInside) {
                endReveal(false);
            }
            break;
        case OverlayActivationMode::none:
            break;
    }
    context_.log("hoverChange", {{"is_hovering", isInside}});
}

void OverlayPointerHandover::handleTap() {
    if (context_.isClosed() || context_.settings().activationMode != OverlayActivationMode::click) {
        return;
    }
    // A tap toggles the reveal; ending it forces past the pointer still being inside the overlay.
    if (interactionState_ == OverlayInteractionState::revealing) {
        isPointerInsideOverlay_ = false;
        endReveal(true);
    } else {
        isPointerInsideOverlay_ = true;
        beginReveal();
    }
    context_.log("clickActivation", {{"state", std::string(rawValue(interactionState_))}});
}

void OverlayPointerHandover::beginReveal() {
    // Pass-through, unpinned or already revealing: nothing to do.
    if (context_.isPassThrough() || !context_.isPinned() ||
        interactionState_ == OverlayInteractionState::revealing) {
        return;
    }
    // Without the permission the source cannot be raised, but the copy still steps aside.
    if (context_.axTrusted()) {
        const auto& deps = context_.deps();
        const SCWindow& window = context_.window();
        // The source window is raised through accessibility, then this application and the first
        // running application with the source's bundle identifier are activated.
        if (auto element = deps.appActivator->getAXWindow(window.windowID)) {
            deps.accessibility->performAction(element, AXAction::raise);
        }
        deps.application->activate(true);
        if (window.owningApplication) {
            const auto owners =
                deps.workspace->runningApplications(window.owningApplication->bundleIdentifier);
            if (!owners.empty() && owners.front()) {
                owners.front()->activate(true);
            }
        }
    }
    // Capture is stopped before the copy fades.
    capture_.stopIfNeeded();
    interactionState_ = OverlayInteractionState::revealing;
    revealAnimationToken_ = Uuid::random();
    // A copy below full opacity first rises to 1 over 0.08 s, then fades to 0 over 0.1 s; for
    // example, at 0.6 it goes up, then out. A fully shown copy fades at once.
    if (visibility_.opacity() < kFullyOpaque) {
        visibility_.animateOpacity(1.0, kRevealStepDuration);
        const Uuid token = revealAnimationToken_;
        context_.after(kRevealStepDuration, [this, token] {
            // The user may have left (or come back) within the step: that reveal is over.
            if (interactionState_ == OverlayInteractionState::revealing &&
                revealAnimationToken_ == token) {
                visibility_.animateOpacity(0.0, kRevealFadeOutDuration);
            }
        });
    } else {
        visibility_.animateOpacity(0.0, kRevealFadeOutDuration);
    }
    updateMouseInteractivity();
}

void OverlayPointerHandover::endReveal(bool force) {
    if (interactionState_ != OverlayInteractionState::revealing) {
        return;
    }
    // A non-forced end waits while the pointer is on the overlay or the controls, or while any
    // mouse button is held.
    if (!force && (isPointerInsideOverlay_ || isHoveringControls_ ||
                   context_.deps().application->pressedMouseButtons() != 0)) {
        return;
    }
    interactionState_ = OverlayInteractionState::capturing;
    // The copy returns at its base opacity before capture is made to match the state.
    visibility_.setOpacity(context_.baseOpacity());
    capture_.ensureState();
    updateMouseInteractivity();
    context_.log("endReveal", {{"force", force}});
}

void OverlayPointerHandover::onHoveringControlsChanged(bool isHovering) {
    if (context_.isClosed()) {
        return;
    }
    auto panel = context_.host();
    if (!panel) {
        return;
    }
    // Over the controls the panel always takes the pointer; off them it follows pass-through
    // alone, without calling updateMouseInteractivity.
    panel->setIgnoresMouseEvents(isHovering ? false : context_.isPassThrough());
    isHoveringControls_ = isHovering;
    if (isHovering) {
        return;
    }
    // The hover state is rechecked on a later turn with the pointer's real position, unless the
    // pointer is back on the controls by then.
    context_.later([this] {
        if (!isHoveringControls_) {
            handlePointerHover(context_.pointerInsideHost());
        }
    });
}

void OverlayPointerHandover::setShowMenu(bool isOpen) {
    // A repeated value is ignored; showMenu_ changes even when the overlay is unpinned or has no
    // panel.
    if (context_.isClosed() || isOpen == showMenu_) {
        return;
    }
    showMenu_ = isOpen;
    auto panel = context_.host();
    if (!context_.isPinned() || !panel) {
        return;
    }
    if (isOpen) {
        // An open menu keeps the panel taking the pointer.
        panel->setIgnoresMouseEvents(false);
        return;
    }
    const bool passThrough = context_.isPassThrough();
    if (passThrough) {
        panel->setIgnoresMouseEvents(true);
        capture_.ensureState();
    } else {
        panel->setIgnoresMouseEvents(false);
        // Capture restarts only if it is stopped, for instance after a reveal, with the copy back
        // at base opacity.
        if (!capture_.isCapturing()) {
            visibility_.setOpacity(context_.baseOpacity());
            capture_.start();
        }
    }
    isHoveringControls_ = false;
    // In pass-through the pointer counts as outside, and isPointerInsideOverlay_ is left as it
    // was.
    const bool inside = !passThrough && context_.pointerInsideHost();
    if (!passThrough) {
        isPointerInsideOverlay_ = inside;
    }
    // Running the hover logic again lets hover mode reveal at once if the pointer is already on
    // the overlay.
    handlePointerHover(inside);
}

void OverlayPointerHandover::applyActivationMode() {
    auto panel = context_.host();
    if (!context_.isPinned() || !panel) {
        return;
    }
    if (context_.isPassThrough()) {
        // Switching to pass-through drops any reveal and the pointer flags.
        forgetPointer();
        panel->setIgnoresMouseEvents(true);
        visibility_.setOpacity(context_.baseOpacity());
        visibility_.update();
        return;
    }
    panel->setIgnoresMouseEvents(false);
    // A reveal in progress is forced to end, so the new mode starts from capturing.
    if (interactionState_ == OverlayInteractionState::revealing) {
        endReveal(true);
    } else {
        capture_.ensureState();
    }
    updateMouseInteractivity();
}

}  // namespace tovalo
