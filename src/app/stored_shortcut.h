#pragma once

// How a recorded global shortcut is kept in the preferences: one string per shortcut name under
// "globalShortcut.<name>", the modifier names in a fixed order and the key's X11 keycode, joined
// by "+": "shift+control+#71" (Control-Shift-F5), "#67" (F1 alone). Modifier names: "shift",
// "control", "alt", "super", each at most once, in that order. Keycodes are 8 to 255. Anything
// else (another type, unknown names, repeats, a missing or out-of-range key, leading zeros,
// spaces) reads as no shortcut, so a damaged value never grabs a key.

#include <optional>
#include <string>
#include <string_view>

#include "base/preferences_store.h"
#include "platform/key_combination.h"

namespace tovalo {

std::string shortcutPreferenceKey(std::string_view name);

std::string formatShortcut(const KeyCombination& combination);
std::optional<KeyCombination> parseShortcut(std::string_view text);

// The shortcut stored for `name`; absent when none is, or when the stored value is unusable.
std::optional<KeyCombination> storedShortcut(const PreferencesStore& store, std::string_view name);

}  // namespace tovalo
