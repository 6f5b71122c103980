/*
 * Converts a global shortcut to and from its stored string. formatShortcut writes each present
 * modifier name in table order with a '+' after it, then '#' and the decimal keycode.
 * parseShortcut walks the '+'-separated tokens back through the same table and hands the remainder
 * to parseKeyCode. storedShortcut reads the string from the preferences and parses it.
 */
#include "app/stored_shortcut.h"

#include <array>
#include <charconv>

namespace tovalo {

namespace {

struct ModifierName {
    ModifierFlag flag;
    std::string_view name;
};

// The order of this table is both the order formatShortcut writes names in and the only order
// parseShortcut accepts.
constexpr std::array<ModifierName, 4> kModifierNames{{
    {ModifierFlag::shift, "shift"},
    {ModifierFlag::control, "control"},
    {ModifierFlag::alt, "alt"},
    {ModifierFlag::super, "super"},
}};

constexpr KeyCode kMinimumKeyCode = 8;
constexpr KeyCode kMaximumKeyCode = 255;

std::optional<KeyCode> parseKeyCode(std::string_view token) {
    // Rejects "" and a lone "#", so token.front() below always has a character to read.
    if (token.size() < 2 || token.front() != '#') {
        return std::nullopt;
    }
    token.remove_prefix(1);
    // One spelling per key: "#071" is not "#71", so a stored value is the form format writes.
    if (token.front() == '0') {
        return std::nullopt;
    }
    KeyCode keyCode = 0;
    // from_chars stops at the first non-digit, so the end check rejects trailing text such as
    // "#7x". Text after the digits, an overflow of KeyCode, or a value outside 8 to 255 all read
    // as no key.
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), keyCode);
    if (error != std::errc() || end != token.data() + token.size() || keyCode < kMinimumKeyCode ||
        keyCode > kMaximumKeyCode) {
        return std::nullopt;
    }
    return keyCode;
}

}  // namespace

std::string shortcutPreferenceKey(std::string_view name) {
    return "globalShortcut." + std::string(name);
}

std::string formatShortcut(const KeyCombination& combination) {
    std::string text;
    for (const ModifierName& modifier : kModifierNames) {
        if (hasModifier(combination.modifiers, modifier.flag)) {
            text += modifier.name;
            text += '+';
        }
    }
    text += '#';
    text += std::to_string(combination.keyCode);
    return text;
}

std::optional<KeyCombination> parseShortcut(std::string_view text) {
    KeyCombination combination;
    std::size_t nextModifier = 0;
    while (true) {
        const std::size_t plus = text.find('+');
        if (plus == std::string_view::npos) {
            break;
        }
        const std::string_view token = text.substr(0, plus);
        text.remove_prefix(plus + 1);
        // Names must come in the fixed order, so each appears at most once.
        while (nextModifier < kModifierNames.size() && kModifierNames[nextModifier].name != token) {
            ++nextModifier;
        }
        if (nextModifier == kModifierNames.size()) {
            return std::nullopt;
        }
        combination.modifiers = combination.modifiers | kModifierNames[nextModifier].flag;
        ++nextModifier;
    }
    // Whatever follows the last '+' must be the key. "shift+" leaves "", and "shift" alone has no
    // '#', so both fail here.
    auto keyCode = parseKeyCode(text);
    if (!keyCode) {
        return std::nullopt;
    }
    combination.keyCode = *keyCode;
    return combination;
}

std::optional<KeyCombination> storedShortcut(const PreferencesStore& store, std::string_view name) {
    auto text = store.stringValue(shortcutPreferenceKey(name));
    // An absent string and a rejected one both give nullopt, so callers cannot tell them apart.
    return text ? parseShortcut(*text) : std::nullopt;
}

}  // namespace tovalo
