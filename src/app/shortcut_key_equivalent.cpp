/*
 * Turns a keycode into a menu key equivalent. keyGlyph returns a fixed glyph for a named key, or
 * else the layout's character. keyEquivalent reduces that glyph to at most one character: a single
 * character passes through in lower case. A longer glyph becomes a private-use character if it
 * belongs to a function key; otherwise the result is an empty string.
 */
#include "app/shortcut_key_equivalent.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "base/utf8.h"

namespace tovalo {

namespace {

struct NamedKey {
    KeyCode keyCode;
    std::string_view glyph;
};

// X11 keycodes of the evdev keyboard.
constexpr std::array<NamedKey, 35> kNamedKeys{{
    {36, "\xE2\x86\xA9"},    // Return ↩
    {22, "\xE2\x8C\xAB"},    // BackSpace ⌫
    {119, "\xE2\x8C\xA6"},   // Delete ⌦
    {115, "\xE2\x86\x98"},   // End ↘
    {9, "\xE2\x8E\x8B"},     // Escape ⎋
    {146, "?\xE2\x83\x9D"},  // Help ?⃝
    {110, "\xE2\x86\x96"},   // Home ↖
    {65, " "},               // space
    {23, "\xE2\x87\xA5"},    // Tab ⇥
    {112, "\xE2\x87\x9E"},   // Prior ⇞
    {117, "\xE2\x87\x9F"},   // Next ⇟
    {111, "\xE2\x86\x91"},   // Up ↑
    {114, "\xE2\x86\x92"},   // Right →
    {116, "\xE2\x86\x93"},   // Down ↓
    {113, "\xE2\x86\x90"},   // Left ←
    {67, "F1"},
    {68, "F2"},
    {69, "F3"},
    {70, "F4"},
    {71, "F5"},
    {72, "F6"},
    {73, "F7"},
    {74, "F8"},
    {75, "F9"},
    {76, "F10"},
    {95, "F11"},
    {96, "F12"},
    {191, "F13"},
    {192, "F14"},
    {193, "F15"},
    {194, "F16"},
    {195, "F17"},
    {196, "F18"},
    {197, "F19"},
    {198, "F20"},
}};

constexpr KeyCode kSpaceKeyCode = 65;
constexpr std::array<KeyCode, 20> kFunctionKeyCodes{67, 68, 69,  70,  71,  72,  73,  74,  75,  76,
                                                    95, 96, 191, 192, 193, 194, 195, 196, 197, 198};
constexpr char32_t kF1FunctionKeyCharacter = 0xF704;

// Counts characters, not bytes, by stepping over whole UTF-8 sequences. "↩" is three bytes but
// counts as one.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size(); ++count) {
        offset += utf8SequenceAt(text, offset).length;
    }
    return count;
}

// Lower case for ASCII letters; other characters as they are.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return text;
}

}  // namespace

// The table wins over the layout, so a named key shows its glyph even when the layout would type
// something for it.
std::optional<std::string> keyGlyph(KeyCode keyCode, const KeyboardLayout* layout) {
    for (const NamedKey& key : kNamedKeys) {
        if (key.keyCode == keyCode) {
            return std::string(key.glyph);
        }
    }
    return layout ? layout->character(keyCode) : std::nullopt;
}

std::string keyEquivalent(KeyCode keyCode, const KeyboardLayout* layout) {
    const std::string glyph = keyGlyph(keyCode, layout).value_or("");
    // An empty glyph (no named key and no layout character) also returns here, as "". Arrows and
    // Return are one character each, so they pass as they are. "F5" has two characters and goes
    // on.
    if (characterCount(glyph) < 2) {
        return lowercased(glyph);
    }
    if (keyCode == kSpaceKeyCode) {
        return " ";
    }
    // The index into kFunctionKeyCodes is the offset from U+F704. F1 (keycode 67, index 0) gives
    // U+F704, F12 (keycode 96, index 11) gives U+F70F, and F20 (index 19) gives U+F717.
    for (std::size_t index = 0; index < kFunctionKeyCodes.size(); ++index) {
        if (kFunctionKeyCodes[index] == keyCode) {
            std::string character;
            appendUtf8(character, kF1FunctionKeyCharacter + static_cast<char32_t>(index));
            return character;
        }
    }
    // Any other glyph of two or more characters gets no key equivalent. Examples are Help's "?"
    // with its combining circle, or a layout string of several characters.
    return "";
}

}  // namespace tovalo
