#include "capture/thumbnail_size.h"

#include <algorithm>
#include <cmath>

namespace tovalo {
namespace {

double usable(double points) {
    return std::isfinite(points) && points > 0 ? points : 0;
}

std::uint32_t side(double points, double scale) {
    // The rounding mode is the default, to nearest with ties to even.
    const double pixels = std::nearbyint(points * scale);
    return static_cast<std::uint32_t>(std::max(1.0, std::min(pixels, ThumbnailSize::kMaxSide)));
}

}  // namespace

ThumbnailSize ThumbnailSize::forWindow(double width, double height) {
    const double w = usable(width);
    const double h = usable(height);
    const double longest = std::max(w, h);
    const double scale = longest > 0 ? std::min(kMaxSide / longest, 1.0) : 1.0;
    return ThumbnailSize{side(w, scale), side(h, scale)};
}

}  // namespace tovalo
