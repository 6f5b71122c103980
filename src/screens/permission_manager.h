#pragma once

// Whether the two grants pinning needs are in place, for the screens that show them: screen
// recording (on X11: the server offers Composite, Damage and RENDER) and accessibility (an EWMH
// window manager runs). Both start false and change only when `checkPermissions` reads the
// permissions port again: when a screen is shown and when the application becomes active, never
// on a timer. X11 has nothing to grant and no settings pane to open, so "requesting" reads the
// facts again and the screens explain what is missing. One per owning screen; main thread.

#include <functional>
#include <memory>

#include "base/published.h"
#include "platform/permissions.h"

namespace tovalo {

class PermissionManager {
  public:
    explicit PermissionManager(std::shared_ptr<const Permissions> permissions);

    // The two flags to subscribe to.
    Published<bool>& screenRecordingPermission() { return hasScreenRecordingPermission_; }
    Published<bool>& accessibilityPermission() { return hasAccessibilityPermission_; }
    bool hasScreenRecordingPermission() const { return hasScreenRecordingPermission_.get(); }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_.get(); }
    bool hasBothPermissions() const;
    // Read with the permissions: a Wayland session's X server shows only X11 applications.
    bool isXWaylandServer() const { return isXWaylandServer_.get(); }
    Published<bool>& xwaylandServer() { return isXWaylandServer_; }

    // Reads both grants again without prompting; publishes only values that changed.
    void checkPermissions();
    // Reads screen recording again and hands the answer to `completion` (optional).
    void requestScreenRecording(const std::function<void(bool granted)>& completion = {});
    // Reads accessibility again.
    void openAccessibilitySettings();

  private:
    static void update(Published<bool>& flag, bool value);

    const std::shared_ptr<const Permissions> permissions_;
    Published<bool> hasScreenRecordingPermission_{false};
    Published<bool> hasAccessibilityPermission_{false};
    Published<bool> isXWaylandServer_{false};
};

}  // namespace tovalo
