#pragma once

// The control bar of one overlay and its menu: closing the overlay, this overlay's own settings
// (activation mode, button position, opacity), the shortcut to the main window and the
// auto-unpin countdown, with the analytics event of each action. Settings go to the overlay's
// view, which applies them and reports them to the pinned window manager; the global preferences
// never change here.
//
// The front draws `state()` with `texts()` and forwards input to the methods below; it reports
// the pointer entering and leaving the bar (`setHoveringControls`) so the overlay keeps taking
// the pointer over its controls while the source is revealed. Made by the front for each overlay
// content; it holds the view and the countdown weakly, so it never keeps either alive, and
// every input does nothing once the view is gone. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/published.h"
#include "base/subscription.h"
#include "pinning/auto_unpin_countdown.h"
#include "pinning/auto_unpin_minutes.h"
#include "pinning/overlay_controls_state.h"
#include "pinning/overlay_controls_texts.h"
#include "pinning/pinned_overlay_view.h"
#include "platform/translator.h"
#include "screens/radio_group.h"
#include "screens/ticked_slider.h"
#include "telemetry/analytics_tracker.h"

namespace tovalo {

class OverlayControls : public std::enable_shared_from_this<OverlayControls> {
  public:
    static constexpr double kMinOpacity = 0.2;
    static constexpr double kMaxOpacity = 1.0;
    static constexpr int kOpacityTickMarks = 9;

    struct Dependencies {
        // Optional: without it no events are sent.
        std::shared_ptr<AnalyticsTracker> analytics;
        // Required.
        std::shared_ptr<const Translator> translator;
        // Shows the main window; optional.
        std::function<void()> showMainWindow;
    };

    // `countdown` is the window's auto-unpin countdown (PinnedWindowManager::autoUnpinCountdown).
    static std::shared_ptr<OverlayControls> create(std::weak_ptr<PinnedOverlayView> view,
                                                   std::weak_ptr<AutoUnpinCountdown> countdown,
                                                   Dependencies dependencies);
    OverlayControls(const OverlayControls&) = delete;
    OverlayControls& operator=(const OverlayControls&) = delete;

    Published<OverlayControlsState>& state() { return state_; }
    const OverlayControlsTexts& texts() const { return texts_; }
    // The bar's opacity: full while the pointer is on it, the menu is open or the source is
    // revealed; else the overlay's own opacity (0 while the overlay is out of the way).
    double controlAlpha() const;
    const TickedSlider& opacitySlider() const { return opacitySlider_; }

    // ---- The bar ----
    void closeTapped();
    void menuButtonTapped();
    void setHoveringControls(bool isHovering);

    // ---- The menu ----
    // Escape or a click outside closed it; no event.
    void menuDismissed();
    void openMainWindowTapped();
    void selectActivationMode(OverlayActivationMode mode);
    void selectButtonPosition(OverlayButtonPosition position);
    // The slider moved to `value` (any value: it is kept within 0.2–1.0).
    void opacitySliderMoved(double value);
    void setMinutesText(std::string text);
    void confirmTapped();
    void stopTapped();

    // Reads the view and the countdown again (after changes made elsewhere).
    void refresh();

  private:
    OverlayControls(std::weak_ptr<PinnedOverlayView> view,
                    std::weak_ptr<AutoUnpinCountdown> countdown, Dependencies dependencies);
    void observeCountdown();
    void opacityDelivered(double value);
    void track(const char* event, ValueMap properties) const;

    const std::weak_ptr<PinnedOverlayView> view_;
    const std::weak_ptr<AutoUnpinCountdown> countdown_;
    const Dependencies deps_;
    const OverlayControlsTexts texts_;
    WindowID windowID_ = 0;

    RadioGroup<OverlayActivationMode> modes_;
    RadioGroup<OverlayButtonPosition> positions_;
    TickedSlider opacitySlider_;
    std::string minutesText_;
    Published<OverlayControlsState> state_;
    Subscription countdownSubscription_;
};

// "MM:SS" for a count of seconds.
std::string formatCountdown(std::int64_t seconds);

}  // namespace tovalo
