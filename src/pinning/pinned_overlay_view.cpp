/*
 * Wires one overlay's parts (context, visibility, capture, pointer handover, follower) into the
 * view a panel shows, and drives them through its life. contentDidAppear logs, starts observing
 * notifications and following the source, binds the host panel in a later turn and configures it
 * after kHostConfigurationDelay; contentDidDisappear closes the context and stops watching,
 * following and capture. The override setters change the context's settings, push the effect to
 * the matching part and report the whole state through onOverlayStateChange_. requestUnpin funnels
 * every unpin request into a single call of onWindowClosed_.
 */
#include "pinning/pinned_overlay_view.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/system_notifications.h"
#include "prefs/notification_name.h"

namespace tovalo {

std::shared_ptr<PinnedOverlayView> PinnedOverlayView::create(Inputs inputs,
                                                             Dependencies dependencies) {
    // Built with new because the constructor is private.
    std::shared_ptr<PinnedOverlayView> view(
        new PinnedOverlayView(std::move(inputs), std::move(dependencies)));
    // The context gets its owner only here, since no shared_ptr to the view exists while the
    // constructor runs.
    view->context_.setOwner(view);
    return view;
}

// visibility_ is built before capture_, pointer_ and follower_ yet receives references to them;
// its constructor only stores them and reads the context.
PinnedOverlayView::PinnedOverlayView(Inputs inputs, Dependencies dependencies)
    : onOverlayStateChange_(std::move(inputs.onOverlayStateChange)),
      onWindowClosed_(std::move(inputs.onWindowClosed)),
      locale_(inputs.locale),
      context_(std::move(inputs.window), std::move(inputs.display), std::move(inputs.pinnedWindows),
               std::move(dependencies), inputs.initialOverlayState),
      visibility_(context_, follower_, capture_, pointer_),
      capture_(context_, std::move(inputs.streamController), follower_, visibility_, pointer_),
      pointer_(context_, follower_, visibility_, capture_),
      follower_(context_, visibility_, capture_, pointer_, [this] { requestUnpin(); }) {}

double PinnedOverlayView::controlAlpha() const {
    // Controls show fully while the menu is open, the pointer is over them or the source is being
    // revealed; otherwise they vanish with a hidden panel and follow the target opacity rather
    // than the animated one.
    if (pointer_.showMenu() || pointer_.isHoveringControls() ||
        pointer_.interactionState() == OverlayInteractionState::revealing) {
        return 1.0;
    }
    return visibility_.isTemporarilyHidden() ? 0.0 : visibility_.opacity();
}

// ---- Appearing and disappearing ----

void PinnedOverlayView::contentDidAppear(const std::shared_ptr<PlatformWindow>& host) {
    // Once only: a second appearance, or one after disappearing, is ignored.
    if (appeared_ || context_.isClosed()) {
        return;
    }
    appeared_ = true;
    // Kept alive to the end: what runs here may unpin the window and release this view.
    auto self = shared_from_this();
    shown();
    // The panel is known once the view is in it, in the next turn.
    std::weak_ptr<PlatformWindow> weakHost = host;
    // If the panel is gone by the next turn, nothing is bound.
    context_.later([this, weakHost] {
        if (auto panel = weakHost.lock()) {
            hostWindowFound(panel);
        }
    });
}

void PinnedOverlayView::shown() {
    const Rect& initial = context_.window().frame;
    context_.log("appear",
                 {{"initial_width", initial.width()}, {"initial_height", initial.height()}});
    observeNotifications();
    follower_.start();
    // Checks the permission without prompting; requestAccessibilityPermission is the path that
    // prompts.
    context_.setAxTrusted(context_.deps().accessibility->isProcessTrusted(false));
    // Deferred by kHostConfigurationDelay so the host panel has been found first.
    context_.after(kHostConfigurationDelay, [this] { configureHostWindow(); });
    // Reports the seeded settings at once, so the manager stores this overlay's state from the
    // start.
    reportOverlayState();
}

void PinnedOverlayView::observeNotifications() {
    const auto& deps = context_.deps();
    const auto main = deps.runtime->mainQueue();
    // All tokens are kept in notificationObservers_, which contentDidDisappear clears.
    notificationObservers_.push_back(deps.workspaceCenter->addObserver(
        SystemNotification::activeSpaceDidChange, main,
        context_.whileOpen([this](const Notification&) { follower_.refreshActiveSpaceState(); })));
    // Rechecked each time this program becomes active, so the accessibility card hides once the
    // permission has been granted meanwhile.
    notificationObservers_.push_back(deps.defaultCenter->addObserver(
        SystemNotification::applicationDidBecomeActive, main,
        context_.whileOpen([this](const Notification&) {
            context_.setAxTrusted(context_.deps().accessibility->isProcessTrusted(false));
        })));
    // Repeats are harmless: visibility ignores a suspend while suspended and a resume while not
    // suspended.
    notificationObservers_.push_back(deps.defaultCenter->addObserver(
        NotificationName::pinnedWindowsShouldSuspend, main,
        context_.whileOpen([this](const Notification&) { visibility_.suspend(); })));
    notificationObservers_.push_back(deps.defaultCenter->addObserver(
        NotificationName::pinnedWindowsShouldResume, main,
        context_.whileOpen([this](const Notification&) { visibility_.resume(); })));
    capture_.watchErrors();
}

void PinnedOverlayView::contentDidDisappear() {
    // Disappearing twice does nothing.
    if (context_.isClosed()) {
        return;
    }
    auto self = shared_from_this();
    context_.log("disappear");
    // Closed first, so handlers wrapped by whileOpen that fire during the teardown below are
    // already inert.
    context_.close();
    notificationObservers_.clear();
    capture_.stopWatching();
    follower_.stop();
    capture_.stop();
}

// ---- The host panel ----

void PinnedOverlayView::hostWindowFound(const std::shared_ptr<PlatformWindow>& panel) {
    // The host is set before update, which returns early without one; panelFound records the
    // panel's level before update may change it.
    context_.setHost(panel);
    visibility_.panelFound(*panel);
    visibility_.update();
}

void PinnedOverlayView::configureHostWindow() {
    auto panel = context_.host();
    if (!panel) {
        return;
    }
    // Without a source frame the panel is left unconfigured, including the suspension check below.
    const auto frame = context_.sourceFrameOnScreen();
    if (!frame) {
        return;
    }
    panel->setFrame(*frame, true);
    const bool passThrough = context_.isPassThrough();
    panel->setIgnoresMouseEvents(passThrough);
    // An overlay that never takes the pointer starts see-through, unless it brings its own
    // opacity (restored or rebuilt), which must not be lost.
    if (passThrough && !context_.settings().opacity) {
        setOverrideOpacity(kPassThroughOpacity);
    }
    // Made while the screen is locked or the machine asleep: the suspend came before us.
    if (context_.deps().suspension && context_.deps().suspension->isSuspended()) {
        // suspend runs its own update; the one below then runs again with the same result.
        visibility_.suspend();
    }
    visibility_.update();
    context_.log("host window configured",
                 {{"panel_width", frame->width()}, {"panel_height", frame->height()}});
}

// ---- Settings ----

void PinnedOverlayView::reportOverlayState() {
    if (onOverlayStateChange_) {
        onOverlayStateChange_(overlayState());
    }
}

void PinnedOverlayView::setOverrideOpacity(std::optional<double> opacity) {
    // NaN is dropped before clamping, since std::clamp returns NaN unchanged.
    if (context_.isClosed() || (opacity && std::isnan(*opacity))) {
        return;
    }
    if (opacity) {
        // Example: 1.4 becomes 1.0 and -0.2 becomes 0.0.
        opacity = std::clamp(*opacity, 0.0, 1.0);
    }
    // Optionals compare by presence and value, so clearing an absent override, or setting 1.4 when
    // 1.0 is stored, changes and reports nothing.
    if (opacity == context_.settings().opacity) {
        return;
    }
    context_.settings().opacity = opacity;
    // baseOpacity falls back to the global preference once the override is cleared; the change is
    // applied without animation.
    visibility_.setOpacity(context_.baseOpacity());
    reportOverlayState();
}

void PinnedOverlayView::setOverrideActivationMode(OverlayActivationMode mode) {
    if (context_.isClosed() || mode == context_.settings().activationMode) {
        return;
    }
    context_.settings().activationMode = mode;
    pointer_.applyActivationMode();
    reportOverlayState();
}

void PinnedOverlayView::setOverrideButtonPosition(OverlayButtonPosition position) {
    if (context_.isClosed() || position == context_.settings().buttonPosition) {
        return;
    }
    context_.settings().buttonPosition = position;
    reportOverlayState();
}

void PinnedOverlayView::requestUnpin() {
    // Closing, full screen, the close button and the timer may all ask; the manager hears once.
    if (unpinRequested_ || context_.isClosed()) {
        return;
    }
    unpinRequested_ = true;
    // Kept alive because the manager's callback may close the panel and release this view.
    auto self = shared_from_this();
    if (onWindowClosed_) {
        onWindowClosed_();
    }
}

void PinnedOverlayView::requestAccessibilityPermission() {
    if (context_.isClosed()) {
        return;
    }
    // Passing true asks the system to prompt; the result updates whether the card shows.
    context_.setAxTrusted(context_.deps().accessibility->isProcessTrusted(true));
}

}  // namespace tovalo
