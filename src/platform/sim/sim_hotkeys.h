#pragma once

// System-wide hot keys on the simulated desktop: grabs are kept in memory, combinations can be
// marked as held by another client, and `release` plays the release of a combination.

#include <map>
#include <set>

#include "platform/hotkeys.h"

namespace tovalo::sim {

class SimHotkeys final : public Hotkeys {
  public:
    HotkeyRegistration registerHotkey(const KeyCombination& combination,
                                      Handler onRelease) override;
    void unregisterHotkey(HotkeyID id) override;

    // Later registrations of `combination` fail as held by another client.
    void holdByOtherClient(const KeyCombination& combination);
    // Makes every registration fail as unavailable (no desktop connection).
    void setUnavailable(bool unavailable) { unavailable_ = unavailable; }

    // Runs the handler of the grab for `combination`; false when nothing grabs it.
    bool release(const KeyCombination& combination);

    bool isGrabbed(const KeyCombination& combination) const;
    std::size_t grabCount() const { return grabs_.size(); }

  private:
    struct Grab {
        KeyCombination combination;
        Handler handler;
    };

    std::map<HotkeyID, Grab> grabs_;
    std::set<std::pair<KeyCode, ModifierFlags>> heldElsewhere_;
    HotkeyID nextID_ = 1;
    bool unavailable_ = false;
};

}  // namespace tovalo::sim
