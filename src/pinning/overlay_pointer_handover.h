#pragma once

// Hands the pointer over from an overlay to its source window, by the overlay's activation mode:
// `hover` reveals the source while the pointer rests on the overlay, `click` toggles the reveal on
// a tap, `none` never reveals and lets every click outside the controls fall through the panel.
// Revealing raises the source and its application, stops capture and fades the copy out (after
// first bringing it fully up); ending the reveal brings the copy back and restarts capture.

#include "base/clock.h"
#include "base/uuid.h"
#include "pinning/overlay_interaction_state.h"

namespace tovalo {

class OverlayCaptureLifecycle;
class OverlayContext;
class OverlayVisibility;
class SourceWindowFollower;

class OverlayPointerHandover {
  public:
    static constexpr Duration kRevealStepDuration = seconds(0.08);
    static constexpr Duration kRevealFadeOutDuration = seconds(0.1);
    // Below this the copy counts as not fully shown, so a reveal first brings it up.
    static constexpr double kFullyOpaque = 0.999;

    // The parts are siblings owned by the same overlay.
    OverlayPointerHandover(OverlayContext& context, SourceWindowFollower& follower,
                           OverlayVisibility& visibility, OverlayCaptureLifecycle& capture);
    OverlayPointerHandover(const OverlayPointerHandover&) = delete;
    OverlayPointerHandover& operator=(const OverlayPointerHandover&) = delete;

    // The pointer entered or left the overlay.
    void handlePointerHover(bool isInside);
    // A click on the overlay; only click mode reacts.
    void handleTap();
    // The pointer entered or left the control button.
    void onHoveringControlsChanged(bool isHovering);
    // The control menu opened or closed.
    void setShowMenu(bool isOpen);
    // The activation mode setting changed.
    void applyActivationMode();

    // Makes the panel take the pointer or let it through, by the mode and the reveal.
    void updateMouseInteractivity();
    // Capture started: the copy is what the user looks at.
    void captureStarted();
    // Capture failed: no reveal, and the pointer counts as elsewhere until it moves again.
    void forgetPointer();

    OverlayInteractionState interactionState() const { return interactionState_; }
    bool isPointerInsideOverlay() const { return isPointerInsideOverlay_; }
    bool isHoveringControls() const { return isHoveringControls_; }
    bool showMenu() const { return showMenu_; }
    const Uuid& revealAnimationToken() const { return revealAnimationToken_; }

  private:
    void beginReveal();
    void endReveal(bool force);

    OverlayContext& context_;
    SourceWindowFollower& follower_;
    OverlayVisibility& visibility_;
    OverlayCaptureLifecycle& capture_;

    OverlayInteractionState interactionState_ = OverlayInteractionState::capturing;
    bool isPointerInsideOverlay_ = false;
    bool isHoveringControls_ = false;
    bool showMenu_ = false;
    Uuid revealAnimationToken_ = Uuid::random();
};

}  // namespace tovalo
