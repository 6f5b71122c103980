/*
 * Each call is recorded before the armed failure is checked, so failed calls still appear in
 * calls(). On failure the registered flag keeps its old value.
 */
#include "platform/sim/sim_launch_at_login.h"

namespace tovalo::sim {

std::optional<Error> SimLaunchAtLogin::registerAtLogin() {
    calls_.emplace_back("register");
    if (failure_) {
        return failure_;
    }
    registered_ = true;
    return std::nullopt;
}

std::optional<Error> SimLaunchAtLogin::unregisterAtLogin() {
    calls_.emplace_back("unregister");
    if (failure_) {
        return failure_;
    }
    registered_ = false;
    return std::nullopt;
}

}  // namespace tovalo::sim
