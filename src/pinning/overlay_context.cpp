/*
 * Implements the state the parts of one overlay share. Settings come from the initial state or the
 * preferences. Pin status and the source's position are looked up again from the directory and the
 * window server on each call. Deferred main-queue work is wrapped in `whileOpen`, so it is dropped
 * once the owner is released or the context is closed.
 */
#include "pinning/overlay_context.h"

#include "pinning/screen_coordinates.h"
#include "prefs/preferences.h"

namespace tovalo {

namespace {

constexpr const char* kLogTag = "PinnedOverlay";

}  // namespace

OverlayContext::OverlayContext(SCWindow window, SCDisplay display,
                               std::weak_ptr<PinnedWindowDirectory> pinnedWindows,
                               PinnedOverlayDependencies dependencies,
                               const std::optional<PinnedOverlayState>& initialState)
    : window_(std::move(window)),
      display_(std::move(display)),
      pinnedWindows_(std::move(pinnedWindows)),
      deps_(std::move(dependencies)) {
    // Without an initial state, only the activation mode and button position are taken from the
    // preferences. Opacity keeps its default, and while it is empty `baseOpacity` reads the global
    // preference.
    if (initialState) {
        settings_ = *initialState;
    } else {
        settings_.activationMode = Preferences::overlayActivationMode(*deps_.preferences);
        settings_.buttonPosition = Preferences::overlayButtonPosition(*deps_.preferences);
    }
}

double OverlayContext::baseOpacity() const {
    return settings_.opacity ? *settings_.opacity : Preferences::overlayOpacity(*deps_.preferences);
}

bool OverlayContext::isPinned() const {
    auto directory = pinnedWindows_.lock();
    // A directory that is already gone counts as not pinned.
    return directory && directory->isPinned(window_.windowID);
}

bool OverlayContext::pointerInsideHost() const {
    auto panel = host();
    if (!panel || !panel->content()) {
        return false;
    }
    return panel->frame().contains(deps_.application->mouseLocation());
}

double OverlayContext::hostBackingScale(const PlatformWindow& panel) const {
    // The screen the panel overlaps most is the one it is drawn on.
    const Rect frame = panel.frame();
    // Example: a panel overlapping a 1× screen by 300×200 and a 2× screen by 100×200 gets 1. With
    // no overlap at all it gets 2. On a tie the first screen wins, since only a strictly larger
    // area replaces it.
    double bestArea = 0;
    std::optional<double> scale;
    for (const auto& screen : deps_.screens->screens()) {
        const Rect overlap = intersection(frame, screen.frame);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            scale = screen.backingScaleFactor;
        }
    }
    return scale.value_or(2.0);
}

std::optional<Rect> OverlayContext::sourceFrameOnScreen() const {
    const auto bounds = deps_.windowServerInfo->windowBounds(window_.windowID);
    if (!bounds) {
        return std::nullopt;
    }
    return toScreenCoordinates(*bounds, *deps_.screens);
}

void OverlayContext::log(std::string message, DebugLogProperties properties) const {
    properties.emplace_back("window_id", window_.windowID);
    TOVALO_DEBUG_LOG(kLogTag, std::move(message), std::move(properties));
}

void OverlayContext::later(std::function<void()> work) const {
    deps_.runtime->mainQueue()->async(whileOpen(std::move(work)));
}

TaskHandle OverlayContext::after(Duration delay, std::function<void()> work) const {
    return deps_.runtime->mainQueue()->asyncAfter(delay, whileOpen(std::move(work)));
}

}  // namespace tovalo
