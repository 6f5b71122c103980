#pragma once

// Port to system-wide hot keys: grab a key combination for this program whatever application is
// in front, and hear each release of it. On X11 a passive grab on the root window for every
// Lock/NumLock state; the simulated desktop presses keys on request. Main thread: handlers run
// on the main thread.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/key_combination.h"

namespace tovalo {

using HotkeyID = std::uint64_t;

enum class HotkeyError {
    // Another client already holds the combination (on X11 the grab fails with BadAccess).
    heldByAnotherClient,
    // The key code names no key on this keyboard, or the combination cannot be grabbed at all.
    invalidCombination,
    // The desktop offers no system-wide hot keys (no display connection, for example).
    unavailable,
};

// Exactly one of the two is present.
struct HotkeyRegistration {
    std::optional<HotkeyID> id;
    std::optional<HotkeyError> error;
};

class Hotkeys {
  public:
    using Handler = std::function<void()>;

    virtual ~Hotkeys() = default;

    // Grabs `combination` and runs `onRelease` once per release of it (a key held down and
    // repeating is one release). Registering a combination this program already holds fails with
    // `heldByAnotherClient` too: one handler per combination.
    virtual HotkeyRegistration registerHotkey(const KeyCombination& combination,
                                              Handler onRelease) = 0;

    // Releases the grab; its handler never runs again. Unknown IDs are ignored.
    virtual void unregisterHotkey(HotkeyID id) = 0;
};

}  // namespace tovalo
