#pragma once

// The picture of the status item in the tray, for each kind the core may ask for: a named icon
// of the desktop's icon theme, the program's own icon, or the drawn fallback of two overlapping
// rounded rectangles. In the tray the program's icon is its monochrome symbolic one, as panels
// expect: the icon theme's "<desktop file name>-symbolic" (the package installs it), else the copy
// built into the program. A named icon the theme lacks falls back to it.

#include <QIcon>

#include "platform/status_menu.h"

namespace tovalo::qt {

// The program's own icon: a white pin on a blue rounded square.
QIcon programIcon();

// The program's symbolic icon: a grey pin, for the tray.
QIcon programSymbolicIcon();

// Two rounded rectangles stroked in white, 18 x 18 points at `devicePixelRatio`.
QIcon drawnStatusIcon(double devicePixelRatio = 1.0);

QIcon trayIconFor(const StatusItemImage& image);

}  // namespace tovalo::qt
