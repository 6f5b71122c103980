#pragma once

// Port to the two grants pinning needs: capturing other windows' pictures ("screen recording")
// and following and raising other applications' windows ("accessibility"). Each answer is read
// afresh at every call and cheap enough for each menu opening; neither check ever prompts the
// user. On X11 the first is granted when the server offers what capture needs (Composite 0.2 or
// later, Damage, RENDER), the second when an EWMH window manager runs. The simulated desktop
// answers what the test set. Main thread.

namespace tovalo {

class Permissions {
  public:
    virtual ~Permissions() = default;

    virtual bool isScreenRecordingGranted() const = 0;
    virtual bool isAccessibilityGranted() const = 0;

    // Whether the display server is a Wayland compositor's X server (XWayland): then only the
    // windows of X11 applications can be seen, captured and raised, and global shortcuts work
    // only while one of them is in front. False where the question does not arise.
    virtual bool isXWaylandServer() const { return false; }
};

}  // namespace tovalo
