#pragma once

// What the control interface's "status" reports about one pinned window's overlay: the opacity
// its video is drawn at (its own, or the global preference it follows) and how it takes the
// pointer. Desktops without a compositing manager cannot blend a window with what lies beneath,
// so there the picture shows opaque whatever the opacity; scripts and tests read the overlay's
// settings here. A value.

#include "platform/capture_types.h"
#include "prefs/overlay_activation_mode.h"

namespace tovalo {

struct ControlOverlayStatus {
    WindowID windowID = 0;
    // 0.0 to 1.0.
    double opacity = 1.0;
    OverlayActivationMode activationMode = OverlayActivationMode::hover;

    friend bool operator==(const ControlOverlayStatus&, const ControlOverlayStatus&) = default;
};

}  // namespace tovalo
