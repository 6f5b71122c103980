/*
 * Keeps a slider's value inside its bounds and converts between values and positions along the
 * track. setValue mirrors outside changes silently, while the userMoved methods clamp and then
 * call the callback; userMovedToFraction first maps its fraction through valueAt.
 */
#include "screens/ticked_slider.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tovalo {

TickedSlider::TickedSlider(double value, double minValue, double maxValue, int tickMarks,
                           ValueChanged onValueChanged)
    : minValue_(minValue),
      maxValue_(std::max(minValue, maxValue)),
      tickMarks_(std::max(0, tickMarks)),
      value_(minValue),
      onValueChanged_(std::move(onValueChanged)) {
    // value_ starts at minValue_ because setValue ignores NaN, so a NaN starting value leaves the
    // slider at its minimum.
    setValue(value);
}

double TickedSlider::clamp(double value) const {
    if (std::isnan(value)) {
        return minValue_;
    }
    return std::clamp(value, minValue_, maxValue_);
}

void TickedSlider::setValue(double value) {
    if (!std::isnan(value)) {
        value_ = clamp(value);
    }
}

void TickedSlider::userMovedTo(double value) {
    if (std::isnan(value)) {
        return;
    }
    value_ = clamp(value);
    if (onValueChanged_) {
        onValueChanged_(value_);
    }
}

void TickedSlider::userMovedToFraction(double fraction) {
    if (!std::isnan(fraction)) {
        userMovedTo(valueAt(fraction));
    }
}

// Equal bounds give a span of zero, so every value then lies at fraction 0 and there is no
// division.
double TickedSlider::fractionOf(double value) const {
    const double span = maxValue_ - minValue_;
    return span > 0 ? (clamp(value) - minValue_) / span : 0.0;
}

double TickedSlider::valueAt(double fraction) const {
    return clamp(minValue_ + std::clamp(fraction, 0.0, 1.0) * (maxValue_ - minValue_));
}

std::vector<double> TickedSlider::tickFractions() const {
    std::vector<double> fractions;
    if (tickMarks_ < 2) {
        return fractions;
    }
    // With 5 ticks the fractions are 0, 0.25, 0.5, 0.75 and 1; a single tick would divide by zero.
    for (int i = 0; i < tickMarks_; ++i) {
        fractions.push_back(static_cast<double>(i) / (tickMarks_ - 1));
    }
    return fractions;
}

std::vector<double> TickedSlider::tickValues() const {
    std::vector<double> values;
    for (double fraction : tickFractions()) {
        values.push_back(minValue_ + fraction * (maxValue_ - minValue_));
    }
    return values;
}

}  // namespace tovalo
