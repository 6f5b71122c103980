#pragma once

// Qt's own X connection, for the few requests the Qt front makes itself (server-side drawing,
// window shapes, the compositing manager's selection): on it they stay in order with Qt's own
// window requests.

#include <xcb/xcb.h>

namespace tovalo::qt {

// Nullptr when Qt does not run on X11 (the offscreen platform of widget tests).
xcb_connection_t* qtX11Connection();

}  // namespace tovalo::qt
