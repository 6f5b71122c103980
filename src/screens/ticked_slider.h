#pragma once

// A slider between two bounds with evenly spaced tick marks below its track. It is continuous:
// every position the user drags to is delivered at once, also between tick marks, so a bound
// value follows the drag rather than the release. Delivered values are kept within the bounds.
// The front draws the track and the ticks from `fractionOf` and `tickFractions` and reports the
// pointer as a fraction of the track. One per slider; main thread.

#include <functional>
#include <vector>

namespace tovalo {

class TickedSlider {
  public:
    // Called with every value the user moves the slider to.
    using ValueChanged = std::function<void(double)>;

    // `tickMarks` below 2 shows no ticks; `maxValue` below `minValue` is taken as `minValue`.
    TickedSlider(double value, double minValue, double maxValue, int tickMarks,
                 ValueChanged onValueChanged = {});

    double value() const { return value_; }
    double minValue() const { return minValue_; }
    double maxValue() const { return maxValue_; }
    int tickMarks() const { return tickMarks_; }

    // The bound value changed elsewhere: the slider shows it, kept within the bounds, and
    // reports nothing.
    void setValue(double value);
    // The user dragged or clicked to `value`: kept within the bounds and delivered. NaN is
    // ignored.
    void userMovedTo(double value);
    // The user dragged to `fraction` (0 at the minimum end of the track, 1 at the maximum).
    void userMovedToFraction(double fraction);

    double clamp(double value) const;
    // Where `value` lies along the track, 0 to 1.
    double fractionOf(double value) const;
    double valueAt(double fraction) const;
    // The values the tick marks stand for, from the minimum to the maximum.
    std::vector<double> tickValues() const;
    std::vector<double> tickFractions() const;

  private:
    double minValue_;
    double maxValue_;
    int tickMarks_;
    double value_;
    ValueChanged onValueChanged_;
};

}  // namespace tovalo
