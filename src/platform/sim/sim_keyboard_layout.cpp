/*
 * Builds the default layout from a row table at construction, giving each character in a row the
 * next keycode after the row's first one. character then looks a keycode up, and setCharacter
 * overwrites or adds a single key.
 */
#include "platform/sim/sim_keyboard_layout.h"

#include <string_view>
#include <utility>

namespace tovalo::sim {

namespace {

// First keycode of each row and the characters it types, left to right.
struct KeyRow {
    KeyCode first;
    std::string_view characters;
};

constexpr KeyRow usRows[] = {
    {10, "1234567890-="},
    {24, "qwertyuiop[]"},
    {38, "asdfghjkl;'`"},
    {51, "\\zxcvbnm,./"},
};

}  // namespace

SimKeyboardLayout::SimKeyboardLayout() {
    for (const KeyRow& row : usRows) {
        for (std::size_t index = 0; index < row.characters.size(); ++index) {
            // For example, the row {38, "asdfghjkl;'`"} maps 38 to "a", 39 to "s", and so on up to
            // 49 to "`".
            characters_[row.first + static_cast<KeyCode>(index)] =
                std::string(1, row.characters[index]);
        }
    }
}

std::optional<std::string> SimKeyboardLayout::character(KeyCode keyCode) const {
    auto found = characters_.find(keyCode);
    // A keycode absent from the map and a key set to empty text both give nullopt.
    if (found == characters_.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

void SimKeyboardLayout::setCharacter(KeyCode keyCode, std::string text) {
    characters_[keyCode] = std::move(text);
}

}  // namespace tovalo::sim
