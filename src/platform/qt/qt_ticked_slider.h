#pragma once

// A horizontal slider with tick marks below its track over the TickedSlider's bounds. It is
// continuous: every position the user drags to is delivered at once through `valueMoved`, also
// between tick marks (the track has a hundred steps between two ticks). `setBoundValue` shows a
// value set elsewhere without reporting it.

#include <QSlider>

#include "screens/ticked_slider.h"

namespace tovalo::qt {

class QtTickedSlider final : public QSlider {
    Q_OBJECT

  public:
    static constexpr int kStepsBetweenTicks = 100;

    QtTickedSlider(double value, double minValue, double maxValue, int tickMarks,
                   QWidget* parent = nullptr);

    const TickedSlider& slider() const { return slider_; }
    void setBoundValue(double value);
    // The track position that stands for `value`.
    int positionOf(double value) const;

  signals:
    void valueMoved(double value);

  private:
    int steps() const { return maximum(); }

    TickedSlider slider_;
};

}  // namespace tovalo::qt
