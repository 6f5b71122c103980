#pragma once

// Port to starting the program when the user logs in. On Linux an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/<program>.desktop) written whole and removed on unregistering;
// the simulated desktop records the calls and fails when a test tells it to. Registering twice,
// or unregistering what is not registered, succeeds. Main thread.

#include <optional>

#include "base/error.h"

namespace tovalo {

// The error domain of the launch-at-login backends.
inline constexpr const char* kLaunchAtLoginErrorDomain = "LaunchAtLogin";

class LaunchAtLogin {
  public:
    virtual ~LaunchAtLogin() = default;

    // Nullopt when the program will start at the next login; otherwise why not.
    virtual std::optional<Error> registerAtLogin() = 0;
    // Nullopt when the program will no longer start at login; otherwise why it still may.
    virtual std::optional<Error> unregisterAtLogin() = 0;
    // Whether a registration is in place now.
    virtual bool isRegistered() const = 0;
};

}  // namespace tovalo
