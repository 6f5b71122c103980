#include "picker/selection_outline.h"

namespace tovalo {

namespace {

constexpr double kSurfaceOutset = 6;
constexpr double kOutlineInset = 3;
constexpr double kStrokeInset = 0.5;
constexpr double kCornerRadius = 12;
constexpr double kLineWidth = 1.5;

// The desktop's accent blue.
constexpr RgbaColor systemBlue(double alpha) {
    return RgbaColor{0, 122 / 255.0, 1, alpha};
}

}  // namespace

SelectionOutlineSurfaceState outlineAround(const Rect& candidateFrame, bool isExcluded) {
    SelectionOutlineSurfaceState state;
    state.frame = candidateFrame.insetBy(-kSurfaceOutset, -kSurfaceOutset);
    state.alpha = 1;
    // The stroke is centred on the path, so half a point in keeps it inside the rectangle.
    state.outlineRect = Rect(0, 0, state.frame.width(), state.frame.height())
                            .insetBy(kOutlineInset + kStrokeInset, kOutlineInset + kStrokeInset);
    state.cornerRadius = kCornerRadius;
    state.lineWidth = kLineWidth;
    state.fill = isExcluded ? RgbaColor{0.72, 0.72, 0.72, 0.32} : systemBlue(0.18);
    state.stroke = isExcluded ? RgbaColor{0.52, 0.52, 0.52, 0.85} : systemBlue(0.7);
    return state;
}

SelectionOutlineSurfaceState hiddenOutline(SelectionOutlineSurfaceState shown) {
    shown.alpha = 0;
    return shown;
}

}  // namespace tovalo
