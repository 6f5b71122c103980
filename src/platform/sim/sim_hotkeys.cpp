/*
 * Keeps this program's grabs in a map keyed by id. Registration runs its checks in a fixed order:
 * the unavailable switch, then a zero keycode, then a combination held by another client or
 * already grabbed here, so the first check that fails names the error. release finds the grab for
 * a combination and runs its handler, which is how tests play a key release.
 */
#include "platform/sim/sim_hotkeys.h"

#include <utility>

namespace tovalo::sim {

HotkeyRegistration SimHotkeys::registerHotkey(const KeyCombination& combination,
                                              Handler onRelease) {
    if (unavailable_) {
        return {.id = std::nullopt, .error = HotkeyError::unavailable};
    }
    if (combination.keyCode == 0) {
        return {.id = std::nullopt, .error = HotkeyError::invalidCombination};
    }
    // A second registration of one of this program's own combinations fails the same way as a
    // foreign hold, so at most one grab matches any combination.
    if (heldElsewhere_.contains({combination.keyCode, combination.modifiers}) ||
        isGrabbed(combination)) {
        return {.id = std::nullopt, .error = HotkeyError::heldByAnotherClient};
    }
    // Ids start at 1 and go up by one on each success, so an unregistered id is never handed out
    // again.
    HotkeyID id = nextID_++;
    grabs_.emplace(id, Grab{combination, std::move(onRelease)});
    return {.id = id, .error = std::nullopt};
}

void SimHotkeys::unregisterHotkey(HotkeyID id) {
    // Erasing an unknown or already removed id does nothing.
    grabs_.erase(id);
}

void SimHotkeys::holdByOtherClient(const KeyCombination& combination) {
    heldElsewhere_.insert({combination.keyCode, combination.modifiers});
}

bool SimHotkeys::release(const KeyCombination& combination) {
    for (const auto& [id, grab] : grabs_) {
        if (grab.combination == combination) {
            // The handler may unregister this grab (or others); run a copy.
            Handler handler = grab.handler;
            if (handler) {
                handler();
            }
            // Returning right after the handler is needed because the handler may have erased
            // entries from grabs_, and the loop must not advance past them.
            return true;
        }
    }
    return false;
}

bool SimHotkeys::isGrabbed(const KeyCombination& combination) const {
    for (const auto& [id, grab] : grabs_) {
        if (grab.combination == combination) {
            return true;
        }
    }
    return false;
}

}  // namespace tovalo::sim
