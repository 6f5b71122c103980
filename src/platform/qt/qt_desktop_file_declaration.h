#pragma once

// Our top-level windows name the program's desktop entry (_KDE_NET_WM_DESKTOP_FILE, which Qt 6.4
// does not set on X11): desktops then match them to the entry, and our own window listings
// know them as ours instead of listing the main window as a window to pin.

#include <xcb/xcb.h>

#include "platform/x11/x11_connection.h"

namespace tovalo::qt {

// Declares QGuiApplication::desktopFileName() on `window`; nothing when it is empty.
void declareDesktopFile(x11::Connection& connection, xcb_window_t window);

}  // namespace tovalo::qt
