#pragma once

// The picture of the status item in the tray, for each kind the core may ask for: a named icon
// of the desktop's icon theme, the program's own icon (built into the program, so it exists
// whatever theme is installed), or the drawn fallback of two overlapping rounded rectangles.
// A named icon the theme lacks falls back to the program's icon.

#include <QIcon>

#include "platform/status_menu.h"

namespace tovalo::qt {

// The program's own icon: a white pin on a blue rounded square.
QIcon programIcon();

// Two rounded rectangles stroked in white, 18 x 18 points at `devicePixelRatio`.
QIcon drawnStatusIcon(double devicePixelRatio = 1.0);

QIcon trayIconFor(const StatusItemImage& image);

}  // namespace tovalo::qt
