/*
 * Keeps the HUD's visibility flags and at most one fade and one spring, and works out opacity and
 * scale from the time passed in, so nothing is stored per frame. show starts both animations only
 * on first presentation. hide replaces them with a fade from the current opacity. finishHide
 * returns to the hidden resting state.
 */
#include "picker/hud_presentation.h"

#include <algorithm>
#include <chrono>

#include "picker/animation_curves.h"
#include "picker/hud_metrics.h"

namespace tovalo {

namespace {

double seconds(Duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Settling time of the in-spring, capped at springInMaxDuration. It is recomputed on each call by
// scale and isAnimating.
Duration springDuration() {
    const auto settling = std::chrono::duration_cast<Duration>(
        std::chrono::duration<double>(springSettlingDuration(hud::springIn)));
    return std::min(settling, hud::springInMaxDuration);
}

}  // namespace

void HudPresentation::show(bool animated, TimePoint now) {
    if (!isPresented_) {
        isPresented_ = true;
        isHidden_ = false;
        isAnimatingOut_ = false;
        restingOpacity_ = 1;
        fade_.reset();
        springStart_.reset();
        if (animated) {
            fade_ = Fade{0, 1, now, hud::showAnimationDuration};
            springStart_ = now;
        }
        return;
    }
    // Already presented: nothing restarts, so repeated calls to show do not replay the fade or the
    // spring.
    if (isHidden_) {
        isHidden_ = false;
        restingOpacity_ = 1;
    }
}

HudPresentation::HideOutcome HudPresentation::hide(bool animated, TimePoint now) {
    if (!isPresented_) {
        finishHide();
        return HideOutcome::finished;
    }
    if (!animated) {
        finishHide();
        return HideOutcome::finished;
    }
    // A second animated hide does not restart the fade, so the opacity keeps falling on the
    // original schedule.
    if (isAnimatingOut_) {
        return HideOutcome::alreadyFading;
    }
    isAnimatingOut_ = true;
    // The spring stops where it is replaced; the fade starts from the opacity shown now.
    springStart_.reset();
    fade_ = Fade{opacity(now), 0, now, hud::hideAnimationDuration};
    restingOpacity_ = 0;
    return HideOutcome::fading;
}

void HudPresentation::finishHide() {
    isPresented_ = false;
    isAnimatingOut_ = false;
    isHidden_ = true;
    restingOpacity_ = 0;
    fade_.reset();
    springStart_.reset();
}

double HudPresentation::opacity(TimePoint now) const {
    if (isHidden_) {
        return 0;
    }
    // After a fade ends, its target opacity persists because the fade stays set; e.g. 0 after a
    // fade-out, until finishHide runs.
    if (!fade_ || now >= fade_->start + fade_->duration) {
        return fade_ ? fade_->to : restingOpacity_;
    }
    // Clamped at 0, so a time before the fade's start gives its starting opacity. Example: 140 ms
    // into the 280 ms show fade gives progress 0.5.
    const double progress = std::max(0.0, seconds(now - fade_->start) / seconds(fade_->duration));
    return fade_->from + (fade_->to - fade_->from) * easeOutCurve(progress);
}

double HudPresentation::scale(TimePoint now) const {
    if (!springStart_ || now >= *springStart_ + springDuration()) {
        return 1;
    }
    const double position =
        springPosition(hud::springIn, std::max(0.0, seconds(now - *springStart_)));
    return hud::springInScale + (1 - hud::springInScale) * position;
}

bool HudPresentation::isAnimating(TimePoint now) const {
    const bool fading = fade_ && now < fade_->start + fade_->duration;
    const bool springing = springStart_ && now < *springStart_ + springDuration();
    return !isHidden_ && (fading || springing);
}

}  // namespace tovalo
