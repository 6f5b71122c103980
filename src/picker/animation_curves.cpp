#include "picker/animation_curves.h"

#include <algorithm>
#include <cmath>

namespace tovalo {

namespace {

// One coordinate of a cubic Bézier from 0 to 1 with inner control values a and b.
double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// y at x for the timing curve through (0,0), (x1,y1), (x2,y2), (1,1); x grows with t, so
// bisection finds t.
double timingCurve(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0) {
        return 0;
    }
    if (x >= 1) {
        return 1;
    }
    double low = 0;
    double high = 1;
    for (int step = 0; step < 40; ++step) {
        const double mid = (low + high) / 2;
        (bezier(x1, x2, mid) < x ? low : high) = mid;
    }
    return bezier(y1, y2, (low + high) / 2);
}

constexpr double kSettledFraction = 0.001;

}  // namespace

double easeOutCurve(double progress) {
    return timingCurve(0, 0, 0.58, 1, progress);
}

double easeInOutCurve(double progress) {
    return timingCurve(0.42, 0, 0.58, 1, progress);
}

double springPosition(const SpringParameters& spring, double seconds) {
    const double omega = std::sqrt(spring.stiffness / spring.mass);
    const double zeta = spring.damping / (2 * std::sqrt(spring.stiffness * spring.mass));
    // Displacement from the target: starts at -1, moving towards it with the given velocity.
    const double x0 = -1;
    const double v0 = spring.initialVelocity;
    double displacement = 0;
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        displacement = std::exp(-zeta * omega * seconds) *
                       (x0 * std::cos(omegaD * seconds) +
                        (v0 + zeta * omega * x0) / omegaD * std::sin(omegaD * seconds));
    } else if (zeta == 1) {
        displacement = std::exp(-omega * seconds) * (x0 + (v0 + omega * x0) * seconds);
    } else {
        const double root = omega * std::sqrt(zeta * zeta - 1);
        const double r1 = -zeta * omega + root;
        const double r2 = -zeta * omega - root;
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        displacement = c1 * std::exp(r1 * seconds) + c2 * std::exp(r2 * seconds);
    }
    return 1 + displacement;
}

double springSettlingDuration(const SpringParameters& spring) {
    const double omega = std::sqrt(spring.stiffness / spring.mass);
    const double zeta = spring.damping / (2 * std::sqrt(spring.stiffness * spring.mass));
    // The envelope of the motion decays at the slower of the spring's rates.
    const double rate =
        zeta < 1 ? zeta * omega : omega * (zeta - std::sqrt(std::max(0.0, zeta * zeta - 1)));
    return std::log(1 / kSettledFraction) / rate;
}

}  // namespace tovalo
