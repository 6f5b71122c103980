#pragma once

// How a recorded shortcut's key shows as a menu item's key equivalent. Named keys (Return,
// arrows, F1...F20, ...) have fixed glyphs; any other key shows the character it types on the
// current layout. A glyph longer than one character becomes the key-equivalent character of its
// key (" " for Space, U+F704...U+F717 for F1...F20), or nothing. Key codes are X11 keycodes
// (evdev + 8).

#include <optional>
#include <string>

#include "platform/key_combination.h"
#include "platform/keyboard_layout.h"

namespace tovalo {

// The named key's glyph, else the character the key types on `layout` (null: no layout is
// known); absent when neither.
std::optional<std::string> keyGlyph(KeyCode keyCode, const KeyboardLayout* layout);

// The key equivalent for a menu item: one character (letters in lower case) or "".
std::string keyEquivalent(KeyCode keyCode, const KeyboardLayout* layout);

}  // namespace tovalo
