#pragma once

// Port to the current keyboard layout: the text a key produces without modifiers, for showing a
// shortcut's key. On X11 read through xkbcommon from the server's current keymap; the simulated
// desktop has a small fixed layout. Main thread.

#include <optional>
#include <string>

#include "platform/key_combination.h"

namespace tovalo {

class KeyboardLayout {
  public:
    virtual ~KeyboardLayout() = default;

    // The UTF-8 text the key types on the current layout with no modifiers; absent when it
    // types nothing printable or the key does not exist.
    virtual std::optional<std::string> character(KeyCode keyCode) const = 0;
};

}  // namespace tovalo
