/*
 * Resolves the themed look's colours to Qt colours and brightens a colour for hover by adding the
 * shared hover amount to each colour channel.
 */
#include "platform/qt/qt_control_look.h"

#include <algorithm>

#include "platform/qt/qt_palette_binding.h"
#include "screens/hover_highlight.h"

namespace tovalo::qt {

ThemedLook lightControlLook() {
    return ThemedLook::of(AppTheme::light, AppTheme::light, OperatingSystemVersion{26, 0, 0});
}

QColor controlColor(const Color& color, const ThemedLook& look) {
    return QtPaletteBinding::colorFor(color, look.appearance);
}

QColor hoverHighlighted(const QColor& color, bool isHovered) {
    const float raise = static_cast<float>(hoverHighlightBrightness(isHovered));
    // A zero raise returns the colour untouched and skips rebuilding it through fromRgbF.
    if (raise == 0) {
        return color;
    }
    // Each channel is capped at 1: a red of 0.95 raised by 0.1 gives 1.0, not 1.05. Alpha is
    // passed through unchanged.
    auto up = [raise](float component) { return std::min(1.0F, component + raise); };
    return QColor::fromRgbF(up(color.redF()), up(color.greenF()), up(color.blueF()),
                            color.alphaF());
}

}  // namespace tovalo::qt
