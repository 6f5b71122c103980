#pragma once

// Both permissions as the test sets them; granted at start.

#include "platform/permissions.h"

namespace tovalo::sim {

class SimPermissions final : public Permissions {
  public:
    bool isScreenRecordingGranted() const override { return screenRecording_; }
    bool isAccessibilityGranted() const override { return accessibility_; }

    void setScreenRecordingGranted(bool granted) { screenRecording_ = granted; }
    void setAccessibilityGranted(bool granted) { accessibility_ = granted; }

  private:
    bool screenRecording_ = true;
    bool accessibility_ = true;
};

}  // namespace tovalo::sim
