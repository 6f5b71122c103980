#pragma once

// The timing curves of the picker's animations, as functions of elapsed time, so the core can
// compute every frame on its own clock.

namespace tovalo {

// Cubic Bézier timing (0, 0, 0.58, 1): fast start, slow end. `progress` is clamped to 0..1.
double easeOutCurve(double progress);
// Cubic Bézier timing (0.42, 0, 0.58, 1).
double easeInOutCurve(double progress);

struct SpringParameters {
    double damping = 10;
    double mass = 1;
    double stiffness = 100;
    // In units of the whole distance per second, towards the target.
    double initialVelocity = 0;
};

// Where a damped spring released from 0 towards 1 is after `seconds` (it may overshoot).
double springPosition(const SpringParameters& spring, double seconds);
// Time until the spring stays within 0.1 % of its target.
double springSettlingDuration(const SpringParameters& spring);

}  // namespace tovalo
