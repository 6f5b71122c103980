/*
 * Wraps a TickedSlider in a QSlider whose integer track maps to fractions of the bounds. Each tick
 * interval gets kStepsBetweenTicks positions. User moves go through `userMovedToFraction` and
 * return as `valueMoved`, while `setBoundValue` moves the handle silently.
 */
#include "platform/qt/qt_ticked_slider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace tovalo::qt {

QtTickedSlider::QtTickedSlider(double value, double minValue, double maxValue, int tickMarks,
                               QWidget* parent)
    : QSlider(Qt::Horizontal, parent),
      slider_(value, minValue, maxValue, tickMarks,
              [this](double moved) { emit valueMoved(moved); }) {
    // Five tick marks give 4 intervals and a range of 0 to 400. Fewer than two give one interval,
    // 0 to 100, drawn without ticks.
    const int intervals = std::max(1, slider_.tickMarks() - 1);
    setRange(0, intervals * kStepsBetweenTicks);
    setTickInterval(slider_.tickMarks() >= 2 ? kStepsBetweenTicks : 0);
    setTickPosition(slider_.tickMarks() >= 2 ? QSlider::TicksBelow : QSlider::NoTicks);
    setTracking(true);
    setBoundValue(value);
    // Every position, while dragging too, not only on release.
    connect(this, &QSlider::valueChanged, this, [this](int position) {
        slider_.userMovedToFraction(static_cast<double>(position) / steps());
    });
}

void QtTickedSlider::setBoundValue(double value) {
    slider_.setValue(value);
    // Blocked so a value shown from elsewhere is not reported back as a user move.
    const QSignalBlocker blocker(this);
    setValue(positionOf(slider_.value()));
}

int QtTickedSlider::positionOf(double value) const {
    // For example, a fraction of 0.375 on a 0 to 400 track gives position 150.
    return static_cast<int>(std::lround(slider_.fractionOf(value) * steps()));
}

}  // namespace tovalo::qt
