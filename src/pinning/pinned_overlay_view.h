#pragma once

// The content of one overlay panel, as a view model: it keeps the panel exactly over its source
// window, hides it while the source is minimised, on another desktop or while the program asks
// overlays to suspend, unpins the window when the source goes full screen or closes, starts and
// stops capture at the right moments, owns the overlay's opacity and settings (reported to the
// pinned window manager), and hands the pointer over to the source window by its activation mode.
// The backend draws it: the video at `presentedOpacity`, the controls at `controlAlpha`, the
// accessibility card while `showsAccessibilityCard`; it reports the pointer entering and leaving
// (`handlePointerHover`), taps, the controls' hover and the menu's visibility.
//
// The work is done by its parts: SourceWindowFollower (following the source), OverlayVisibility
// (showing, stepping aside, opacity), OverlayCaptureLifecycle (starting and stopping capture) and
// OverlayPointerHandover (revealing the source by hover or click), sharing one OverlayContext.
// This view wires them, listens to the program's notifications and keeps the settings.
//
// Built by PinnedOverlayViewFactory for the pinned window manager and owned by the panel that
// shows it. It comes alive when the panel shows it (contentDidAppear) and is inert for good once
// it disappears: deferred work and late callbacks hold it weakly and then do nothing. Main thread
// only; delays run on the runtime's clock.

#include <memory>
#include <optional>
#include <vector>

#include "base/notification_center.h"
#include "base/published.h"
#include "base/uuid.h"
#include "capture/pinned_window_directory.h"
#include "capture/window_stream_controlling.h"
#include "pinning/overlay_capture_lifecycle.h"
#include "pinning/overlay_content_factory.h"
#include "pinning/overlay_context.h"
#include "pinning/overlay_interaction_state.h"
#include "pinning/overlay_pointer_handover.h"
#include "pinning/overlay_visibility.h"
#include "pinning/pinned_overlay_dependencies.h"
#include "pinning/pinned_overlay_state.h"
#include "pinning/source_window_follower.h"
#include "pinning/window_event_observer.h"
#include "platform/capture_types.h"
#include "platform/platform_window.h"
#include "prefs/app_language.h"

namespace tovalo {

class PinnedOverlayView final : public WindowContent,
                                public std::enable_shared_from_this<PinnedOverlayView> {
  public:
    // What this overlay shows and whom it tells.
    struct Inputs {
        SCWindow window;
        SCDisplay display;
        // Owned by the pinned window entry; required.
        std::shared_ptr<WindowStreamControlling> streamController;
        // Seeds the settings; absent: the global preferences.
        std::optional<PinnedOverlayState> initialOverlayState;
        OverlayContentFactory::StateChangedCallback onOverlayStateChange;
        // Unpins the window (source closed or full screen, close button, auto-unpin).
        OverlayContentFactory::SourceClosedCallback onWindowClosed;
        AppLanguage locale = AppLanguage::system;
        // Whether the window is still pinned; held weakly.
        std::weak_ptr<PinnedWindowDirectory> pinnedWindows;
    };

    using Dependencies = PinnedOverlayDependencies;

    static constexpr Duration kHostConfigurationDelay = seconds(0.05);
    // The opacity an overlay that never takes the pointer starts with.
    static constexpr double kPassThroughOpacity = 0.7;

    // Reads the preferences and seeds the settings; starts nothing.
    static std::shared_ptr<PinnedOverlayView> create(Inputs inputs, Dependencies dependencies);
    ~PinnedOverlayView() override = default;
    PinnedOverlayView(const PinnedOverlayView&) = delete;
    PinnedOverlayView& operator=(const PinnedOverlayView&) = delete;

    // ---- Shown by a panel ----
    // First appearance: starts watching the source, learns the active desktop, binds to `host`
    // in a later turn and places it over the source 0.05 s later. Once only.
    void contentDidAppear(const std::shared_ptr<PlatformWindow>& host) override;
    // Stops watching and capturing; the view is inert from now on.
    void contentDidDisappear() override;

    // ---- Pointer and controls, as the backend reports them ----
    void handlePointerHover(bool isInside) { pointer_.handlePointerHover(isInside); }
    // A click on the overlay; only click mode reacts.
    void handleTap() { pointer_.handleTap(); }
    // The pointer entered or left the control button.
    void onHoveringControlsChanged(bool isHovering) {
        pointer_.onHoveringControlsChanged(isHovering);
    }
    // The control menu opened or closed.
    void setShowMenu(bool isOpen) { pointer_.setShowMenu(isOpen); }
    // This overlay's own settings (the control menu); each reports the overlay state.
    // The opacity is kept within 0.0–1.0; NaN is ignored.
    void setOverrideOpacity(std::optional<double> opacity);
    void setOverrideActivationMode(OverlayActivationMode mode);
    void setOverrideButtonPosition(OverlayButtonPosition position);
    // The close button and the auto-unpin timer: unpins the window (once).
    void requestUnpin();
    // The accessibility card's button: asks the system to prompt for the permission.
    void requestAccessibilityPermission();

    // ---- What the backend draws and tests read ----
    const SCWindow& window() const { return context_.window(); }
    WindowID windowID() const { return context_.window().windowID; }
    AppLanguage locale() const { return locale_; }
    // The opacity the video shows now: immediate changes at once, animated ones as the panel
    // plays them.
    Published<double>& presentedOpacity() { return visibility_.presentedOpacity(); }
    // Where the live picture is shown; the backend draws it at `presentedOpacity`.
    std::shared_ptr<VideoLayer> videoLayer() const { return capture_.videoLayer(); }
    // The opacity last asked for (the end of any running animation).
    double opacity() const { return visibility_.opacity(); }
    // The override opacity if any, else the global preference.
    double baseOpacity() const { return context_.baseOpacity(); }
    double controlAlpha() const;
    bool showsAccessibilityCard() const { return !context_.axTrusted(); }
    std::optional<double> overrideOpacity() const { return context_.settings().opacity; }
    OverlayActivationMode activationMode() const { return context_.settings().activationMode; }
    OverlayButtonPosition buttonPosition() const { return context_.settings().buttonPosition; }
    PinnedOverlayState overlayState() const { return context_.settings(); }
    OverlayInteractionState interactionState() const { return pointer_.interactionState(); }
    Size overlaySize() const { return follower_.overlaySize(); }
    bool isCapturing() const { return capture_.isCapturing(); }
    bool isPointerInsideOverlay() const { return pointer_.isPointerInsideOverlay(); }
    bool isHoveringControls() const { return pointer_.isHoveringControls(); }
    bool isSourceMinimized() const { return follower_.isSourceMinimized(); }
    bool isSourceFullScreen() const { return follower_.isSourceFullScreen(); }
    bool isSourceOnActiveSpace() const { return follower_.isSourceOnActiveSpace(); }
    bool isOverlayTemporarilyHidden() const { return visibility_.isTemporarilyHidden(); }
    bool isSuspended() const { return visibility_.isSuspended(); }
    bool isAdjustingOverlayFrame() const { return follower_.isAdjustingOverlayFrame(); }
    bool showMenu() const { return pointer_.showMenu(); }
    bool axTrusted() const { return context_.axTrusted(); }
    bool hasHostWindow() const { return context_.host() != nullptr; }
    // Gone from its panel; nothing it does has effect any more.
    bool isClosed() const { return context_.isClosed(); }
    const Uuid& revealAnimationToken() const { return pointer_.revealAnimationToken(); }
    const std::shared_ptr<WindowEventObserver>& windowObserver() const {
        return follower_.observer();
    }

  private:
    PinnedOverlayView(Inputs inputs, Dependencies dependencies);

    void shown();
    void observeNotifications();
    void hostWindowFound(const std::shared_ptr<PlatformWindow>& host);
    void configureHostWindow();
    void reportOverlayState();

    const OverlayContentFactory::StateChangedCallback onOverlayStateChange_;
    const OverlayContentFactory::SourceClosedCallback onWindowClosed_;
    const AppLanguage locale_;

    // The parts refer to each other; all live exactly as long as this view.
    OverlayContext context_;
    OverlayVisibility visibility_;
    OverlayCaptureLifecycle capture_;
    OverlayPointerHandover pointer_;
    SourceWindowFollower follower_;

    bool appeared_ = false;
    bool unpinRequested_ = false;
    std::vector<ObserverToken> notificationObservers_;
};

}  // namespace tovalo
