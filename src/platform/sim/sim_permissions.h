/*
 * Keeps three flags that tests set directly. Screen recording and accessibility start granted, and
 * the XWayland server flag starts false. Each getter returns its flag exactly as last set.
 */
#pragma once

// Both permissions as the test sets them; granted at start.

#include "platform/permissions.h"

namespace tovalo::sim {

class SimPermissions final : public Permissions {
  public:
    bool isScreenRecordingGranted() const override { return screenRecording_; }
    bool isAccessibilityGranted() const override { return accessibility_; }
    bool isXWaylandServer() const override { return xwayland_; }

    void setScreenRecordingGranted(bool granted) { screenRecording_ = granted; }
    void setAccessibilityGranted(bool granted) { accessibility_ = granted; }
    void setXWaylandServer(bool xwayland) { xwayland_ = xwayland; }

  private:
    // Because both permissions start granted, a test of a denied path must clear the flag first.
    bool screenRecording_ = true;
    bool accessibility_ = true;
    bool xwayland_ = false;
};

}  // namespace tovalo::sim
