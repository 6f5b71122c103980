#pragma once

// A key combination as the desktop's keyboard reports it: the key's code (its position on the
// keyboard, independent of the layout; on X11 the server's keycode) and the modifier keys held
// with it. Global shortcuts are stored and grabbed as these; menus show them.

#include <cstdint>

namespace tovalo {

using KeyCode = std::uint32_t;

// Modifier keys, as bits. `super` is the logo key.
enum class ModifierFlag : std::uint32_t {
    shift = 1U << 0,
    control = 1U << 1,
    alt = 1U << 2,
    super = 1U << 3,
};

using ModifierFlags = std::uint32_t;

constexpr ModifierFlags operator|(ModifierFlag a, ModifierFlag b) {
    return static_cast<ModifierFlags>(a) | static_cast<ModifierFlags>(b);
}
constexpr ModifierFlags operator|(ModifierFlags a, ModifierFlag b) {
    return a | static_cast<ModifierFlags>(b);
}
constexpr bool hasModifier(ModifierFlags flags, ModifierFlag flag) {
    return (flags & static_cast<ModifierFlags>(flag)) != 0;
}

// Every defined modifier bit.
inline constexpr ModifierFlags allModifierFlags = 0xFU;

struct KeyCombination {
    KeyCode keyCode = 0;
    ModifierFlags modifiers = 0;

    friend bool operator==(const KeyCombination&, const KeyCombination&) = default;
};

}  // namespace tovalo
