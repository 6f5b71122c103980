/*
 * Converts a menu item's keyboard equivalent into a QKeySequence for Qt to display. menuShortcut
 * chooses where the key comes from. A recorded combination goes through the keymap to a keysym and
 * then through keyFromKeysym. An equivalent without one uses its key string's first character
 * through keyFromCodePoint. Modifiers come from the combination when there is one, else from the
 * equivalent, and modifiersOf maps them; any path that ends with key 0 gives an empty sequence.
 */
#include "platform/qt/qt_menu_shortcut.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <QChar>
#include <QString>
#include <cstdint>

#include "base/utf8.h"
#include "platform/x11/x11_keymap.h"

namespace tovalo::qt {
namespace {

int keyFromCodePoint(char32_t codePoint) {
    // The private-use range U+F704 to U+F717 maps onto consecutive Qt function keys, so U+F706
    // gives Key_F1 + 2, which is F3.
    if (codePoint >= 0xF704 && codePoint <= 0xF717) {
        return Qt::Key_F1 + static_cast<int>(codePoint - 0xF704);
    }
    // NUL and code points above the Basic Multilingual Plane get no key, since a QChar holds only
    // one UTF-16 unit.
    if (codePoint == 0 || codePoint > 0xFFFF) {
        return 0;
    }
    // Qt names a character key by its upper-case code point.
    return QChar(static_cast<char16_t>(codePoint)).toUpper().unicode();
}

int keyFromKeysym(std::uint32_t keysym) {
    // XKB and Qt both number F1 to F35 consecutively, so the keysym's offset from F1 carries over
    // unchanged.
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) {
        return Qt::Key_F1 + static_cast<int>(keysym - XKB_KEY_F1);
    }
    switch (keysym) {
        case XKB_KEY_Return:
            return Qt::Key_Return;
        case XKB_KEY_KP_Enter:
            return Qt::Key_Enter;
        case XKB_KEY_Escape:
            return Qt::Key_Escape;
        case XKB_KEY_Tab:
            return Qt::Key_Tab;
        case XKB_KEY_BackSpace:
            return Qt::Key_Backspace;
        case XKB_KEY_Delete:
            return Qt::Key_Delete;
        case XKB_KEY_Insert:
            return Qt::Key_Insert;
        case XKB_KEY_Home:
            return Qt::Key_Home;
        case XKB_KEY_End:
            return Qt::Key_End;
        case XKB_KEY_Page_Up:
            return Qt::Key_PageUp;
        case XKB_KEY_Page_Down:
            return Qt::Key_PageDown;
        case XKB_KEY_Left:
            return Qt::Key_Left;
        case XKB_KEY_Right:
            return Qt::Key_Right;
        case XKB_KEY_Up:
            return Qt::Key_Up;
        case XKB_KEY_Down:
            return Qt::Key_Down;
        case XKB_KEY_Print:
            return Qt::Key_Print;
        case XKB_KEY_Pause:
            return Qt::Key_Pause;
        case XKB_KEY_Menu:
            return Qt::Key_Menu;
        case XKB_KEY_Help:
            return Qt::Key_Help;
        default:
            // Any other keysym is tried as the character it types; xkb_keysym_to_utf32 yields 0
            // for keysyms without one, and keyFromCodePoint turns that into no key.
            return keyFromCodePoint(xkb_keysym_to_utf32(keysym));
    }
}

Qt::KeyboardModifiers modifiersOf(ModifierFlags flags) {
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, hasModifier(flags, ModifierFlag::shift));
    modifiers.setFlag(Qt::ControlModifier, hasModifier(flags, ModifierFlag::control));
    modifiers.setFlag(Qt::AltModifier, hasModifier(flags, ModifierFlag::alt));
    // The super modifier is shown as Qt's Meta.
    modifiers.setFlag(Qt::MetaModifier, hasModifier(flags, ModifierFlag::super));
    return modifiers;
}

}  // namespace

QKeySequence menuShortcut(const MenuKeyEquivalent& equivalent, const x11::Keymap* keymap) {
    int key = 0;
    ModifierFlags flags = equivalent.modifiers;
    if (equivalent.combination) {
        if (keymap != nullptr) {
            key = keyFromKeysym(keymap->keysym(equivalent.combination->keyCode));
        }
        // The combination's modifiers replace the equivalent's own, even when no key was found,
        // though a key of 0 discards them below.
        flags = equivalent.combination->modifiers;
    } else if (!equivalent.key.empty()) {
        // Only the key's first UTF-8 sequence counts; an invalid sequence leaves no key.
        const Utf8Sequence first = utf8SequenceAt(equivalent.key, 0);
        key = first.valid ? keyFromCodePoint(first.codePoint) : 0;
    }
    if (key == 0) {
        return {};
    }
    return QKeySequence(QKeyCombination(modifiersOf(flags), static_cast<Qt::Key>(key)));
}

}  // namespace tovalo::qt
