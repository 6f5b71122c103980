/*
 * Builds the readable text of a key combination: the prefixes of the present modifiers in a fixed
 * order, then the key's name. The key name comes first from a fixed table of X11 keycodes. Failing
 * that, it is the character the layout says the key types, and failing both it is the keycode
 * itself.
 */
#include "app/shortcut_display_text.h"

#include <array>
#include <string_view>

namespace tovalo {

namespace {

struct KeyName {
    KeyCode keyCode;
    std::string_view name;
};

// X11 keycodes of the evdev keyboard.
constexpr std::array<KeyName, 35> kKeyNames{{
    {36, "Return"}, {22, "Backspace"}, {119, "Del"},  {115, "End"},  {9, "Esc"},      {146, "Help"},
    {110, "Home"},  {65, "Space"},     {23, "Tab"},   {112, "PgUp"}, {117, "PgDown"}, {111, "Up"},
    {114, "Right"}, {116, "Down"},     {113, "Left"}, {67, "F1"},    {68, "F2"},      {69, "F3"},
    {70, "F4"},     {71, "F5"},        {72, "F6"},    {73, "F7"},    {74, "F8"},      {75, "F9"},
    {76, "F10"},    {95, "F11"},       {96, "F12"},   {191, "F13"},  {192, "F14"},    {193, "F15"},
    {194, "F16"},   {195, "F17"},      {196, "F18"},  {197, "F19"},  {198, "F20"},
}};

std::string keyName(KeyCode keyCode, const KeyboardLayout* layout) {
    for (const auto& key : kKeyNames) {
        if (key.keyCode == keyCode) {
            return std::string(key.name);
        }
    }
    // If no layout is given, or the layout yields nothing or an empty string, the code falls
    // through to the keycode form, so keycode 133 gives "#133".
    if (layout) {
        if (auto character = layout->character(keyCode); character && !character->empty()) {
            std::string text = *character;
            // Only a single ASCII lower-case letter is raised. "q" shows as "Q", while "1" or a
            // multi-byte character stays as typed.
            if (text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
                text[0] = static_cast<char>(text[0] - 'a' + 'A');
            }
            return text;
        }
    }
    // Appended rather than `"#" + ...`: GCC 12's -Wrestrict misreads that form at -O3.
    std::string unnamed = "#";
    unnamed += std::to_string(keyCode);
    return unnamed;
}

}  // namespace

std::string shortcutDisplayText(const KeyCombination& combination, const KeyboardLayout* layout) {
    std::string text;
    // The order of this list fixes the order of the prefixes. Control, Shift and F5 give
    // "Ctrl+Shift+F5" whatever order the flags were set in.
    for (const auto& [flag, name] :
         {std::pair{ModifierFlag::control, "Ctrl+"}, std::pair{ModifierFlag::alt, "Alt+"},
          std::pair{ModifierFlag::shift, "Shift+"}, std::pair{ModifierFlag::super, "Super+"}}) {
        if (hasModifier(combination.modifiers, flag)) {
            text += name;
        }
    }
    text += keyName(combination.keyCode, layout);
    return text;
}

}  // namespace tovalo
