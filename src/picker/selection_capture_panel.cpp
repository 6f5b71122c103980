/*
 * Keeps one screen's capture surface in step with the picker. showCandidate and showEmpty record
 * the highlight and HUD content, restart the show animation and redo the layout. Nothing reaches
 * the surface until render, which packs the hole, the HUD, its labels and the close button's tint
 * into one SelectionCaptureSurfaceState. Callers call render again each frame while isAnimating
 * reports true. close hides the HUD and then closes the surface, either at once or from a
 * main-queue callback after hud::hideAnimationDuration. The close button's tint animates between
 * its normal and hover colours, starting from whatever colour shows when the hover changes.
 */
#include "picker/selection_capture_panel.h"

#include <chrono>
#include <utility>

#include "picker/animation_curves.h"
#include "picker/hud_metrics.h"

namespace tovalo {

namespace {

// Linear blend of every channel, alpha included: amount 0 gives `from` and 1 gives `to`, so a red
// of 0.2 moving towards 0.6 at amount 0.5 becomes 0.4.
RgbaColor mix(const RgbaColor& from, const RgbaColor& to, double amount) {
    auto blend = [amount](double a, double b) { return a + (b - a) * amount; };
    return RgbaColor{blend(from.red, to.red), blend(from.green, to.green),
                     blend(from.blue, to.blue), blend(from.alpha, to.alpha)};
}

// The caller decides isHidden from the label's emptiness and from whether details show.
SelectionLabelState label(const std::string& text, const Rect& frame, const FontSpec& font,
                          const RgbaColor& color, bool isHidden) {
    return SelectionLabelState{text, frame, font, color, isHidden};
}

}  // namespace

SelectionCapturePanel::SelectionCapturePanel(Screen screen,
                                             std::shared_ptr<SelectionCaptureSurface> surface,
                                             std::shared_ptr<DispatchRuntime> runtime,
                                             std::shared_ptr<TextMetrics> textMetrics,
                                             HudContent initialContent)
    : screen_(std::move(screen)),
      surface_(std::move(surface)),
      runtime_(std::move(runtime)),
      textMetrics_(std::move(textMetrics)),
      content_(std::move(initialContent)),
      closeTintFrom_(hud::closeNormalTint) {
    // Lays out once here, so layout_ is valid before the first render or hit test.
    layoutHud();
}

// Subtracts the screen's origin: on a screen whose frame starts at x 1440, screen x 1500 becomes
// local x 60.
Point SelectionCapturePanel::toLocal(Point screenPoint) const {
    return Point{screenPoint.x - screen_.frame.minX(), screenPoint.y - screen_.frame.minY()};
}

Rect SelectionCapturePanel::toLocal(const Rect& screenRect) const {
    return screenRect.offsetBy(-screen_.frame.minX(), -screen_.frame.minY());
}

// The excluded flag is kept for click handling. The layout is redone because the new content may
// add or drop the subtitle, the details or the icon.
void SelectionCapturePanel::showCandidate(const Rect& rect, const HudContent& content) {
    highlightRect_ = rect;
    highlightIsExcluded_ = content.isExcludedCandidate;
    presentation_.show(true, now());
    content_ = content;
    layoutHud();
}

void SelectionCapturePanel::showEmpty(const HudContent& content) {
    // With no highlight, render sends no hole and the whole screen is dimmed. Clearing the flag
    // stops highlightIsExcluded from reporting the previous candidate.
    highlightRect_.reset();
    highlightIsExcluded_ = false;
    presentation_.show(true, now());
    content_ = content;
    layoutHud();
}

bool SelectionCapturePanel::containsPointInHUD(Point localPoint) const {
    return !presentation_.isHidden() && layout_.panel.contains(localPoint);
}

bool SelectionCapturePanel::closeButtonContains(Point localPoint) const {
    // The layout keeps the button relative to the panel, so it is shifted by the panel's origin
    // into surface coordinates before the test.
    const Rect button = layout_.closeButton.offsetBy(layout_.panel.minX(), layout_.panel.minY());
    return !presentation_.isHidden() && button.contains(localPoint);
}

void SelectionCapturePanel::setCloseButtonHovered(bool hovered) {
    // A repeated state returns early, so a steady hover does not restart the tint animation on
    // every pointer move.
    if (hovered == closeHovered_) {
        return;
    }
    // Starts from the tint showing right now, so reversing the hover halfway animates back from
    // that colour instead of jumping.
    closeTintFrom_ = closeTint(now());
    closeHovered_ = hovered;
    closeTintStart_ = now();
}

RgbaColor SelectionCapturePanel::closeTint(TimePoint at) const {
    const RgbaColor target = closeHovered_ ? hud::closeHoverTint : hud::closeNormalTint;
    // With no start time, or once the duration has passed, the tint rests at its target.
    if (!closeTintStart_ || at >= *closeTintStart_ + hud::closeTintAnimationDuration) {
        return target;
    }
    // The fraction of the animation that has elapsed lies in 0..1 here, because later times
    // returned above. A quarter of the way through gives 0.25, which easeInOutCurve reshapes
    // before the mix.
    const double progress = std::chrono::duration<double>(at - *closeTintStart_).count() /
                            std::chrono::duration<double>(hud::closeTintAnimationDuration).count();
    return mix(closeTintFrom_, target, easeInOutCurve(progress));
}

void SelectionCapturePanel::close() {
    // Makes close idempotent, both during the fade and after it.
    if (isClosingWithAnimation_ || isClosed_) {
        return;
    }
    isClosingWithAnimation_ = true;
    // Only a fresh fade waits. A hide that finishes at once, or one that is already fading, closes
    // the surface now.
    switch (presentation_.hide(true, now())) {
        case HudPresentation::HideOutcome::finished:
        case HudPresentation::HideOutcome::alreadyFading:
            finishClose();
            return;
        case HudPresentation::HideOutcome::fading:
            break;
    }
    // Pushes the first fading frame before waiting. weak_from_this needs the panel to be owned by
    // a shared_ptr. The weak capture lets a panel that is released during the fade skip its
    // finish.
    render();
    std::weak_ptr<SelectionCapturePanel> weak = weak_from_this();
    runtime_->mainQueue()->asyncAfter(hud::hideAnimationDuration, [weak] {
        if (auto panel = weak.lock()) {
            panel->presentation_.finishHide();
            panel->finishClose();
        }
    });
}

void SelectionCapturePanel::finishClose() {
    if (isClosed_) {
        return;
    }
    // Renders before isClosed_ is set, because render does nothing afterwards; the surface closes
    // showing its final hidden state.
    render();
    isClosed_ = true;
    isClosingWithAnimation_ = false;
    surface_->close();
}

bool SelectionCapturePanel::isAnimating() const {
    const TimePoint at = now();
    const bool tinting = closeTintStart_ && at < *closeTintStart_ + hud::closeTintAnimationDuration;
    // A closed panel never counts as animating, so the controller's frame loop can stop for it.
    return !isClosed_ && (presentation_.isAnimating(at) || tinting);
}

void SelectionCapturePanel::layoutHud() {
    const double detailLine = textMetrics_->lineHeight(hud::detailFont);
    // A subtitle line of 0 reserves no room for an empty subtitle. The icon takes space only when
    // details show and an icon exists.
    layout_ = tovalo::layoutHud(HudLayoutInput{
        .bounds = screen_.frame.size,
        .titleLine = textMetrics_->lineHeight(hud::titleFont),
        .subtitleLine = content_.subtitle.empty() ? 0 : textMetrics_->lineHeight(hud::subtitleFont),
        .appNameLine = detailLine,
        .windowTitleLine = detailLine,
        .shouldShowAppDetails = content_.shouldShowAppDetails,
        .detailHasContent = content_.detailHasContent,
        .showsIcon = content_.shouldShowAppDetails && content_.appIcon != nullptr,
    });
}

void SelectionCapturePanel::render() {
    if (isClosed_) {
        return;
    }
    // The time is read once, so opacity, scale and tint all describe the same instant.
    const TimePoint at = now();
    SelectionCaptureSurfaceState state;
    state.dimColor = hud::dimColor;
    state.holeCornerRadius = hud::holeCornerRadius;
    // Only the screen holding (part of) the candidate shows the hole.
    const Rect bounds(0, 0, screen_.frame.width(), screen_.frame.height());
    // The highlight is in local coordinates, so a candidate on another screen falls outside these
    // bounds and leaves this screen without a hole. A window that spans two screens gets a hole on
    // both.
    if (highlightRect_ && intersects(*highlightRect_, bounds)) {
        state.hole = highlightRect_;
    }

    SelectionHudState& hudState = state.hud;
    hudState.isHidden = presentation_.isHidden();
    hudState.opacity = presentation_.opacity(at);
    hudState.scale = presentation_.scale(at);
    hudState.panelFrame = layout_.panel;
    hudState.cornerRadius = hud::cornerRadius;
    hudState.background = hud::background;
    hudState.shadowColor = hud::shadowColor;
    hudState.shadowRadius = hud::shadowRadius;
    hudState.shadowOffset = hud::shadowOffset;

    // The app name, window title, divider and icon all hide when details are off. Each label also
    // hides when its text is empty.
    const bool details = content_.shouldShowAppDetails;
    hudState.title =
        label(content_.title, layout_.title, hud::titleFont, content_.titleColor, false);
    hudState.subtitle = label(content_.subtitle, layout_.subtitle, hud::subtitleFont,
                              content_.subtitleColor, content_.subtitle.empty());
    hudState.appName = label(content_.appName, layout_.appName, hud::detailFont,
                             content_.appNameColor, !details || content_.appName.empty());
    hudState.windowTitle =
        label(content_.windowTitle, layout_.windowTitle, hud::detailFont, content_.windowTitleColor,
              !details || content_.windowTitle.empty());
    hudState.dividerFrame = layout_.divider;
    hudState.dividerColor = hud::dividerColor;
    hudState.isDividerHidden = !details;
    hudState.appIcon = content_.appIcon;
    hudState.appIconFrame = layout_.icon;
    hudState.appIconAlpha = content_.appIconAlpha;
    hudState.appIconCornerRadius = hud::appIconCornerRadius;
    hudState.isAppIconHidden = !details || content_.appIcon == nullptr;
    hudState.closeButtonFrame = layout_.closeButton;
    hudState.closeButtonIconName = hud::closeButtonIconName;
    hudState.closeButtonIconSize = hud::closeButtonIconSize;
    hudState.closeButtonTint = closeTint(at);
    surface_->setState(state);
}

}  // namespace tovalo
