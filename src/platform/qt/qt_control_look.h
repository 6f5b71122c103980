#pragma once

// What the shared controls paint with: the themed look's palette, resolved to Qt colours. Each
// control keeps the look it was last given (screens pass the current one at every change); until
// then, the light look.

#include <QColor>

#include "prefs/color.h"
#include "prefs/themed_look.h"

namespace tovalo::qt {

// The light look of the current desktop generation.
ThemedLook lightControlLook();
QColor controlColor(const Color& color, const ThemedLook& look);
// `color` brightened by the hover highlight while `isHovered`.
QColor hoverHighlighted(const QColor& color, bool isHovered);

}  // namespace tovalo::qt
