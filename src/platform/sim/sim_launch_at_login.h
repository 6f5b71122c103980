#pragma once

// Launch at login as a flag, with every call recorded and a failure the test can arm for the
// next calls.

#include <optional>
#include <string>
#include <vector>

#include "platform/launch_at_login.h"

namespace tovalo::sim {

class SimLaunchAtLogin final : public LaunchAtLogin {
  public:
    std::optional<Error> registerAtLogin() override;
    std::optional<Error> unregisterAtLogin() override;
    bool isRegistered() const override { return registered_; }

    // Every later call fails with `error` and changes nothing, until cleared with nullopt.
    void setFailure(std::optional<Error> error) { failure_ = std::move(error); }
    // "register" and "unregister", in order.
    const std::vector<std::string>& calls() const { return calls_; }

  private:
    bool registered_ = false;
    std::optional<Error> failure_;
    std::vector<std::string> calls_;
};

}  // namespace tovalo::sim
