/*
 * Keeps one overlay's control bar and menu in step with its view and its auto-unpin countdown. It
 * mirrors the view's settings in two radio groups and a ticked slider. refresh rebuilds the whole
 * OverlayControlsState from the view, those controls, the countdown and the typed minutes, and
 * publishes it only when it differs from the current one. Most inputs lock the weak view, return
 * if it is gone or closed, apply the change to the view, send an analytics event and refresh. A
 * subscription to the countdown's remaining seconds triggers refresh on each tick, so objects must
 * come from create.
 */
#include "pinning/overlay_controls.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "telemetry/analytics_event.h"

namespace tovalo {

namespace {

// The hover case breaks to the final return, so any value outside the three cases also gets the
// hover symbol.
const char* modeSymbol(OverlayActivationMode mode) {
    switch (mode) {
        case OverlayActivationMode::click:
            return "cursorarrow.click";
        case OverlayActivationMode::none:
            return "lock.slash";
        case OverlayActivationMode::hover:
            break;
    }
    return "cursorarrow.rays";
}

// %.0f rounds to whole percent, so 0.555 gives "56%" and 1.0 gives "100%".
std::string formatPercent(double value) {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%%", value * 100);
    return text;
}

}  // namespace

// Minutes are not folded into hours: 125 gives "02:05" and 3725 gives "62:05".
std::string formatCountdown(std::int64_t seconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
    return text;
}

std::shared_ptr<OverlayControls> OverlayControls::create(
    std::weak_ptr<PinnedOverlayView> view, std::weak_ptr<AutoUnpinCountdown> countdown,
    Dependencies dependencies) {
    // The constructor is private, so create is the only way to build one, and it always builds
    // through a shared_ptr.
    std::shared_ptr<OverlayControls> controls(
        new OverlayControls(std::move(view), std::move(countdown), std::move(dependencies)));
    // This must run after the shared_ptr owns the object, because weak_from_this is empty before
    // that point; refresh then fills the first state.
    controls->observeCountdown();
    controls->refresh();
    return controls;
}

// Members are built in declaration order: deps_ must come before texts_, which reads
// deps_.translator, and texts_ before modes_ and positions_, which take their labels from it.
OverlayControls::OverlayControls(std::weak_ptr<PinnedOverlayView> view,
                                 std::weak_ptr<AutoUnpinCountdown> countdown,
                                 Dependencies dependencies)
    : view_(std::move(view)),
      countdown_(std::move(countdown)),
      deps_(std::move(dependencies)),
      texts_(OverlayControlsTexts::make(*deps_.translator)),
      modes_({{OverlayActivationMode::hover, texts_.hover},
              {OverlayActivationMode::click, texts_.click},
              {OverlayActivationMode::none, texts_.none}},
             OverlayActivationMode::hover),
      positions_({{OverlayButtonPosition::topLeading, texts_.topLeft},
                  {OverlayButtonPosition::topTrailing, texts_.topRight},
                  {OverlayButtonPosition::bottomLeading, texts_.bottomLeft},
                  {OverlayButtonPosition::bottomTrailing, texts_.bottomRight}},
                 OverlayButtonPosition::topTrailing),
      opacitySlider_(kMaxOpacity, kMinOpacity, kMaxOpacity, kOpacityTickMarks,
                     [this](double value) { opacityDelivered(value); }) {
    // The window id is read once; if the view is already gone it stays 0, and every event then
    // carries 0.
    if (auto shown = view_.lock()) {
        windowID_ = shown->windowID();
    }
}

void OverlayControls::observeCountdown() {
    if (auto countdown = countdown_.lock()) {
        // The callback ignores the delivered value because refresh reads the countdown again
        // itself; countdownSubscription_ holds the subscription for the object's lifetime.
        countdownSubscription_ = countdown->remainingSeconds().subscribe(
            weak_from_this(),
            std::function<void(OverlayControls&, const std::optional<std::int64_t>&)>(
                [](OverlayControls& self, const std::optional<std::int64_t>&) { self.refresh(); }));
    }
}

// properties is a copy, so adding window_id does not touch the caller's map; with no tracker
// nothing is sent.
void OverlayControls::track(const char* event, ValueMap properties) const {
    if (deps_.analytics) {
        properties["window_id"] = windowID_;
        deps_.analytics->track(event, properties);
    }
}

double OverlayControls::controlAlpha() const {
    auto view = view_.lock();
    // Gives 0 once the view is gone.
    return view ? view->controlAlpha() : 0.0;
}

void OverlayControls::refresh() {
    auto view = view_.lock();
    if (!view) {
        return;
    }
    // The radio groups and slider are synced to the view first, because the menu fields of next
    // are read back from them below.
    modes_.show(view->activationMode());
    positions_.show(view->buttonPosition());
    opacitySlider_.setValue(view->baseOpacity());

    OverlayControlsState next;
    next.corner = view->buttonPosition();
    next.modeSymbol = modeSymbol(view->activationMode());
    const auto countdown = countdown_.lock();
    const auto remaining =
        countdown ? countdown->remainingSeconds().get() : std::optional<std::int64_t>{};
    // A countdown with 0 seconds left, or no value, leaves countdownText empty and isCountingDown
    // false, so the bar shows no timer.
    if (remaining && *remaining >= 1) {
        next.countdownText = formatCountdown(*remaining);
        // With 119 seconds left this gives "Unpin in 01:59".
        next.countdownTooltip = texts_.unpinIn + " " + *next.countdownText;
        next.isCountingDown = true;
    }
    next.isMenuOpen = view->showMenu();
    next.activationMode = modes_.selected();
    next.buttonPosition = positions_.selected();
    next.opacity = opacitySlider_.value();
    next.opacityText = formatPercent(next.opacity);
    next.minutesText = minutesText_;
    // Confirm is enabled only when the typed text parses as a minutes value.
    next.isConfirmEnabled = parseAutoUnpinMinutes(minutesText_).has_value();
    // set is called only on a real change, so a countdown tick that leaves the state unchanged
    // publishes nothing.
    if (!(next == state_.get())) {
        state_.set(std::move(next));
    }
}

// ---- The bar ----

void OverlayControls::closeTapped() {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // The event is sent before requestUnpin, while the view is still open.
    track(AnalyticsEvent::overlayCloseTapped, {});
    view->requestUnpin();
}

void OverlayControls::menuButtonTapped() {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // isOpen is the menu's new state, the opposite of the current one.
    const bool isOpen = !view->showMenu();
    track(AnalyticsEvent::overlayMenuToggled, {{"is_open", isOpen}});
    view->setShowMenu(isOpen);
    refresh();
}

void OverlayControls::setHoveringControls(bool isHovering) {
    if (auto view = view_.lock()) {
        view->onHoveringControlsChanged(isHovering);
    }
}

// ---- The menu ----

void OverlayControls::menuDismissed() {
    auto view = view_.lock();
    // When the menu is already closed, nothing is set or refreshed.
    if (!view || !view->showMenu()) {
        return;
    }
    view->setShowMenu(false);
    refresh();
}

void OverlayControls::openMainWindowTapped() {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // The menu is closed before the main window is shown.
    view->setShowMenu(false);
    track(AnalyticsEvent::overlayOpenMainWindow, {});
    if (deps_.showMainWindow) {
        deps_.showMainWindow();
    }
    refresh();
}

void OverlayControls::selectActivationMode(OverlayActivationMode mode) {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // Syncing to the view's actual mode first makes select compare against it; when select returns
    // false, no override is written and no event is sent.
    modes_.show(view->activationMode());
    if (!modes_.select(mode)) {
        return;
    }
    view->setOverrideActivationMode(mode);
    track(AnalyticsEvent::overlayActivationModeChanged, {{"mode", std::string(rawValue(mode))}});
    refresh();
}

void OverlayControls::selectButtonPosition(OverlayButtonPosition position) {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // The same as for the activation mode: the view's current position is synced before selecting.
    positions_.show(view->buttonPosition());
    if (!positions_.select(position)) {
        return;
    }
    view->setOverrideButtonPosition(position);
    track(AnalyticsEvent::overlayButtonPositionChanged,
          {{"position", std::string(rawValue(position))}});
    refresh();
}

void OverlayControls::opacitySliderMoved(double value) {
    // The slider keeps the value within its range and delivers it through the callback set in the
    // constructor, which lands in opacityDelivered.
    opacitySlider_.userMovedTo(value);
}

void OverlayControls::opacityDelivered(double value) {
    auto view = view_.lock();
    if (!view || view->isClosed()) {
        return;
    }
    // No debounce: a drag sends one event per value the slider delivers.
    view->setOverrideOpacity(value);
    track(AnalyticsEvent::overlayOpacityAdjusted, {{"value", value}});
    refresh();
}

void OverlayControls::setMinutesText(std::string text) {
    minutesText_ = std::move(text);
    refresh();
}

void OverlayControls::confirmTapped() {
    auto view = view_.lock();
    auto countdown = countdown_.lock();
    const auto minutes = parseAutoUnpinMinutes(minutesText_);
    if (!view || view->isClosed() || !countdown || !minutes) {
        return;
    }
    // When start refuses the minutes, no event is sent and the state is left as it is.
    if (!countdown->start(*minutes)) {
        return;
    }
    track(AnalyticsEvent::overlayAutoUnpinStarted, {{"minutes", *minutes}});
    refresh();
}

void OverlayControls::stopTapped() {
    // Stopping does not need the view, so it still works after the overlay closes.
    auto countdown = countdown_.lock();
    if (!countdown) {
        return;
    }
    const std::int64_t remaining = countdown->stop();
    // An event is sent only when time was actually left on the countdown.
    if (remaining > 0) {
        track(AnalyticsEvent::overlayAutoUnpinCancelled, {{"remaining_seconds", remaining}});
    }
    refresh();
}

}  // namespace tovalo
