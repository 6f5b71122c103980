/*
 * Builds an xkbcommon keymap from the X server's core keyboard and answers key lookups against it.
 * `load` sets up XKB and creates the context. It compiles the map through `reload`, and only after
 * that succeeds does it subscribe to new-keyboard and map notifications, keeping the XKB event
 * base so `handleEvent` can recognise them. `reload` swaps in a freshly compiled map and then
 * reads the core modifier mapping, which looks keys up in that new map. Lookups ask the server for
 * the current group on every call and read the unmodified level of that group.
 */
#include "platform/x11/x11_keymap.h"

// xcb's XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

namespace tovalo::x11 {
namespace {

// Every part of the keyboard map, used both as the parts whose changes are reported and as those
// selected, so any change to the mapping raises a MapNotify.
constexpr std::uint16_t kAllMapParts =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
    XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;

// All keymap failures share code 0 in the X11 domain; only the description tells them apart.
Error keymapError(const std::string& description) {
    return Error{kX11ErrorDomain, 0, description};
}

}  // namespace

std::shared_ptr<Keymap> Keymap::load(std::shared_ptr<Connection> connection, Error* error) {
    xcb_connection_t* c = connection->get();
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t eventBase = 0;
    std::uint8_t errorBase = 0;
    // Zero means the server lacks XKB or offers a version below what xkbcommon-x11 needs;
    // eventBase is the first event code the server gave XKB, kept for `handleEvent`.
    if (xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor,
                                    &eventBase, &errorBase) == 0) {
        if (error) {
            *error = keymapError("the X server has no usable XKB extension");
        }
        return nullptr;
    }
    const std::int32_t deviceID = xkb_x11_get_core_keyboard_device_id(c);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // A negative id means the server reported no core keyboard. The context, if created, is
    // released here because no Keymap exists yet to own it.
    if (deviceID < 0 || context == nullptr) {
        if (context) {
            xkb_context_unref(context);
        }
        if (error) {
            *error = keymapError("the X server names no core keyboard");
        }
        return nullptr;
    }
    // From here the Keymap owns the context, so the early return below releases it through the
    // destructor when the shared pointer drops.
    std::shared_ptr<Keymap> keymap(new Keymap(std::move(connection), context, deviceID, eventBase));
    if (!keymap->reload()) {
        if (error) {
            *error = keymapError("cannot read the keyboard mapping from the X server");
        }
        return nullptr;
    }
    // Hear of a new keyboard or a changed mapping (setxkbmap, a plugged keyboard).
    const std::uint16_t events =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    // Selected for the core keyboard's id only after the first successful reload; the flush sends
    // the request at once instead of with a later batch.
    xcb_xkb_select_events(c, static_cast<xcb_xkb_device_spec_t>(deviceID), events, 0, events,
                          kAllMapParts, kAllMapParts, nullptr);
    keymap->connection_->flush();
    return keymap;
}

Keymap::Keymap(std::shared_ptr<Connection> connection, xkb_context* context, std::int32_t deviceID,
               std::uint8_t eventBase)
    : connection_(std::move(connection)),
      context_(context),
      deviceID_(deviceID),
      eventBase_(eventBase) {}

Keymap::~Keymap() {
    if (keymap_) {
        xkb_keymap_unref(keymap_);
    }
    xkb_context_unref(context_);
}

bool Keymap::reload() {
    xkb_keymap* fresh = xkb_x11_keymap_new_from_device(context_, connection_->get(), deviceID_,
                                                       XKB_KEYMAP_COMPILE_NO_FLAGS);
    // On failure the previous keymap and modifier masks stay in place, so lookups keep working on
    // the old map.
    if (fresh == nullptr) {
        return false;
    }
    if (keymap_) {
        xkb_keymap_unref(keymap_);
    }
    keymap_ = fresh;
    // Must follow the assignment, because it looks keysyms up in the new map.
    readModifierMapping();
    return true;
}

void Keymap::readModifierMapping() {
    xcb_connection_t* c = connection_->get();
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    // Defaults are reset first, so a failed request or a keymap lacking these keys yields the
    // conventional Mod1, Mod4 and Mod2.
    altMask_ = XCB_MOD_MASK_1;
    superMask_ = XCB_MOD_MASK_4;
    numLockMask_ = XCB_MOD_MASK_2;
    if (!mapping) {
        return;
    }
    // The reply holds eight rows (Shift, Lock, Control, Mod1..Mod5) of `perModifier` keycodes
    // each; zero entries are unused slots.
    const int perModifier = mapping->keycodes_per_modifier;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    bool altFound = false;
    bool superFound = false;
    bool numLockFound = false;
    // Mod1..Mod5 are the modifiers a keymap may assign freely (Shift, Lock, Control are fixed).
    for (int modifier = 3; modifier < 8; ++modifier) {
        // Row 3 is Mod1, giving bit 0x08; row 7 is Mod5, giving 0x80.
        const auto bit = static_cast<std::uint16_t>(1U << modifier);
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0) {
                continue;
            }
            // Group 0 is read regardless of the active layout, at its unmodified level.
            switch (keysymInGroup(keycode, 0)) {
                case XKB_KEY_Alt_L:
                case XKB_KEY_Alt_R:
                case XKB_KEY_Meta_L:
                case XKB_KEY_Meta_R:
                    // The first row found wins: with Alt_L on Mod1 and Meta_L on Mod4, altMask_
                    // stays 0x08.
                    altMask_ = altFound ? altMask_ : bit;
                    altFound = true;
                    break;
                case XKB_KEY_Super_L:
                case XKB_KEY_Super_R:
                    superMask_ = superFound ? superMask_ : bit;
                    superFound = true;
                    break;
                case XKB_KEY_Num_Lock:
                    numLockMask_ = numLockFound ? numLockMask_ : bit;
                    numLockFound = true;
                    break;
                default:
                    break;
            }
        }
    }
}

std::uint32_t Keymap::currentGroup() const {
    xcb_connection_t* c = connection_->get();
    Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(
        c, xcb_xkb_get_state(c, static_cast<xcb_xkb_device_spec_t>(deviceID_)), nullptr));
    // Falls back to group 0 when the request fails.
    return state ? state->group : 0;
}

std::uint32_t Keymap::keysymInGroup(KeyCode keyCode, std::uint32_t group) const {
    if (!hasKey(keyCode)) {
        return 0;
    }
    // hasKey guarantees at least one layout, so the modulo below never divides by zero; with 2
    // layouts and group 3, layout 1 is used.
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_, keyCode);
    // A key with fewer groups than the active one wraps, as XKB's default group rule does.
    const xkb_layout_index_t layout = group % layouts;
    const xkb_keysym_t* syms = nullptr;
    // Level 0 is the level without modifiers; only its first keysym is returned.
    const int count = xkb_keymap_key_get_syms_by_level(keymap_, keyCode, layout, 0, &syms);
    return count > 0 ? syms[0] : 0;
}

bool Keymap::hasKey(KeyCode keyCode) const {
    return keymap_ != nullptr && keyCode >= xkb_keymap_min_keycode(keymap_) &&
           keyCode <= xkb_keymap_max_keycode(keymap_) &&
           xkb_keymap_num_layouts_for_key(keymap_, keyCode) > 0;
}

std::uint32_t Keymap::keysym(KeyCode keyCode) const {
    // Costs one round trip to the server per call to learn the current group.
    return keysymInGroup(keyCode, currentGroup());
}

KeyCode Keymap::keyCodeOf(std::uint32_t keysym) const {
    if (keymap_ == nullptr || keysym == 0) {
        return 0;
    }
    const std::uint32_t group = currentGroup();
    // Scans keycodes in ascending order, so the lowest matching keycode wins. The group is
    // requested once per call, then every keycode is looked up.
    for (KeyCode key = xkb_keymap_min_keycode(keymap_); key <= xkb_keymap_max_keycode(keymap_);
         ++key) {
        if (keysymInGroup(key, group) == keysym) {
            return key;
        }
    }
    return 0;
}

std::optional<std::string> Keymap::character(KeyCode keyCode) const {
    const std::uint32_t sym = keysym(keyCode);
    // A keysym with no Unicode equivalent maps to 0 and is rejected by the control-range test
    // below.
    const std::uint32_t codePoint = sym == 0 ? 0 : xkb_keysym_to_utf32(sym);
    // Control characters (Return, Tab, Escape, Delete) type nothing that could be shown.
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0)) {
        return std::nullopt;
    }
    std::array<char, 8> text{};
    // The returned size counts the terminating NUL, so 'a' gives 2 and a one-byte string. A result
    // of 0 (no character) or -1 (buffer too small) ends in nullopt.
    const int size = xkb_keysym_to_utf8(sym, text.data(), text.size());
    if (size <= 1) {
        return std::nullopt;
    }
    return std::string(text.data(), static_cast<std::size_t>(size - 1));
}

std::uint16_t Keymap::modifierMask(ModifierFlags flags) const {
    // NumLock never enters this mask; callers that need it use numLockMask.
    unsigned mask = 0;
    mask |= hasModifier(flags, ModifierFlag::shift) ? unsigned{XCB_MOD_MASK_SHIFT} : 0U;
    mask |= hasModifier(flags, ModifierFlag::control) ? unsigned{XCB_MOD_MASK_CONTROL} : 0U;
    mask |= hasModifier(flags, ModifierFlag::alt) ? unsigned{altMask_} : 0U;
    mask |= hasModifier(flags, ModifierFlag::super) ? unsigned{superMask_} : 0U;
    return static_cast<std::uint16_t>(mask);
}

bool Keymap::handleEvent(const xcb_generic_event_t& event) {
    // Clearing the high bit treats events forwarded with SendEvent like those the server
    // generated.
    const std::uint8_t type = event.response_type & 0x7f;
    bool changed = false;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto& mapping = reinterpret_cast<const xcb_mapping_notify_event_t&>(event);
        // Keyboard and modifier mapping changes reload; pointer button remapping does not.
        changed = mapping.request != XCB_MAPPING_POINTER;
    } else if (type == eventBase_) {
        // Every XKB event carries its kind in the second byte.
        const std::uint8_t xkbType = event.pad0;
        changed = xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
    }
    // True only when a relevant event arrived and the reload succeeded.
    return changed && reload();
}

}  // namespace tovalo::x11
