#pragma once

// What the X server and the desktop grant the pinning commands. X11 has no consent prompts, so
// "screen recording" means the server offers what capture needs (Composite 0.2 or later for
// named window pixmaps, DAMAGE, RENDER) and "accessibility" means an EWMH window manager runs
// that keeps the stacking list (without one there are no frames to follow or raise). Both are
// read again at each call, with pipelined requests (two round trips at most), so a window
// manager started or replaced later is noticed. Nothing here prompts. Main thread.

#include <memory>

#include "platform/permissions.h"
#include "platform/x11/x11_connection.h"

namespace tovalo::x11 {

class X11Permissions final : public Permissions {
  public:
    explicit X11Permissions(std::shared_ptr<Connection> connection);

    bool isScreenRecordingGranted() const override;
    bool isAccessibilityGranted() const override;
    // The server offers the XWAYLAND extension.
    bool isXWaylandServer() const override;

  private:
    const std::shared_ptr<Connection> connection_;
};

}  // namespace tovalo::x11
