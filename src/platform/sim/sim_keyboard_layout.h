#pragma once

// A fixed US-like layout for tests over the X11 keycodes of the letter and digit rows (for
// example 38 types "a", 10 types "1"); keys can be remapped to try other layouts.

#include <map>

#include "platform/keyboard_layout.h"

namespace tovalo::sim {

class SimKeyboardLayout final : public KeyboardLayout {
  public:
    SimKeyboardLayout();

    std::optional<std::string> character(KeyCode keyCode) const override;

    // `text` empty: the key types nothing.
    void setCharacter(KeyCode keyCode, std::string text);

  private:
    std::map<KeyCode, std::string> characters_;
};

}  // namespace tovalo::sim
