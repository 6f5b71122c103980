#pragma once

// A recorded shortcut as Linux desktops write it: the modifiers in the order Ctrl, Alt, Shift,
// Super, then the key, joined by "+" ("Ctrl+Shift+F5", "Super+Space"). Named keys have their
// usual names; any other key shows the character it types on the current layout, letters in
// upper case; a key that types nothing known shows its keycode ("#133").

#include <string>

#include "platform/key_combination.h"
#include "platform/keyboard_layout.h"

namespace tovalo {

// `layout` may be null (named keys only).
std::string shortcutDisplayText(const KeyCombination& combination, const KeyboardLayout* layout);

}  // namespace tovalo
