#pragma once

// System-wide hot keys on X11: a passive grab of the key on the root window, once for each state
// of Lock and NumLock (the server matches modifiers exactly, so a grab without them would miss
// every press while Caps Lock or NumLock is on). The press arms the hot key, the release of the
// same key fires it; releases match by keycode alone because the modifiers are often let go
// first. The connection asks XKB for detectable auto-repeat, so a held key is one release.
// A combination another client holds fails with BadAccess and is reported, nothing half-grabbed
// stays behind. When the keymap changes the grabs are renewed (modifier bits may have moved).
// Main thread: handlers run from the event source's dispatch.

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "base/subscription.h"
#include "platform/hotkeys.h"
#include "platform/x11/x11_event_source.h"
#include "platform/x11/x11_keymap.h"

namespace tovalo::x11 {

class X11Hotkeys final : public Hotkeys {
  public:
    X11Hotkeys(std::shared_ptr<X11EventSource> events, std::shared_ptr<Keymap> keymap);
    ~X11Hotkeys() override;
    X11Hotkeys(const X11Hotkeys&) = delete;
    X11Hotkeys& operator=(const X11Hotkeys&) = delete;

    HotkeyRegistration registerHotkey(const KeyCombination& combination,
                                      Handler onRelease) override;
    void unregisterHotkey(HotkeyID id) override;

  private:
    struct Grab {
        KeyCombination combination;
        // The core modifier mask grabbed, without Lock and NumLock.
        std::uint16_t mask = 0;
        Handler onRelease;
        bool isPressed = false;
    };

    // Grabs the key with every Lock/NumLock variant of `mask`; on failure none stays grabbed.
    std::optional<HotkeyError> grabKey(KeyCode keyCode, std::uint16_t mask);
    void ungrabKey(KeyCode keyCode, std::uint16_t mask);
    void handleEvent(const xcb_generic_event_t& event);
    void regrabAll();

    const std::shared_ptr<X11EventSource> events_;
    const std::shared_ptr<Keymap> keymap_;
    std::map<HotkeyID, Grab> grabs_;
    HotkeyID nextID_ = 1;
    Subscription subscription_;
};

}  // namespace tovalo::x11
