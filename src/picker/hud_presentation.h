#pragma once

// Whether the HUD is up and where its animations are at a given time: a 0.28 s ease-out fade
// and a short spring from 94 % scale when it appears, a 0.2 s ease-out fade from whatever
// opacity it has when it goes. The owner schedules the end of a fade-out and calls
// `finishHide` then.

#include <optional>

#include "base/clock.h"

namespace tovalo {

class HudPresentation {
  public:
    enum class HideOutcome {
        // Hidden already; the caller's follow-up runs now.
        finished,
        // A fade-out began; the caller's follow-up runs once it ends.
        fading,
        // A fade-out was already under way; a second follow-up runs now.
        alreadyFading,
    };

    void show(bool animated, TimePoint now);
    HideOutcome hide(bool animated, TimePoint now);
    // The end of a fade-out: hidden, at rest, no longer presented.
    void finishHide();

    bool isPresented() const { return isPresented_; }
    bool isHidden() const { return isHidden_; }
    bool isAnimatingOut() const { return isAnimatingOut_; }

    double opacity(TimePoint now) const;
    double scale(TimePoint now) const;
    // Some value still changes after `now`.
    bool isAnimating(TimePoint now) const;

  private:
    struct Fade {
        double from = 0;
        double to = 0;
        TimePoint start;
        Duration duration{};
    };

    bool isPresented_ = false;
    bool isHidden_ = true;
    bool isAnimatingOut_ = false;
    double restingOpacity_ = 0;
    std::optional<Fade> fade_;
    std::optional<TimePoint> springStart_;
};

}  // namespace tovalo
