#pragma once

// The keyboard as the X server maps it, read through xkbcommon: what a key types on the current
// layout, the key symbol it produces, and which real modifier bits stand for Alt, Super and
// NumLock on this server (the core protocol's Mod1..Mod5 are assigned by the keymap). Reloaded
// when the server announces a new keyboard or mapping (`handleEvent`). The current layout group
// is asked of the server at each lookup, so a layout switch shows at once. Main thread; owned by
// the program and shared with the hot keys.

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "platform/key_combination.h"
#include "platform/keyboard_layout.h"
#include "platform/x11/x11_connection.h"

struct xkb_context;
struct xkb_keymap;

namespace tovalo::x11 {

class Keymap final : public KeyboardLayout {
  public:
    // Nullptr with `error` filled when the server has no usable XKB extension.
    static std::shared_ptr<Keymap> load(std::shared_ptr<Connection> connection, Error* error);

    ~Keymap() override;
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    std::optional<std::string> character(KeyCode keyCode) const override;

    // The key symbol the key produces on the current layout without modifiers; 0 for none.
    std::uint32_t keysym(KeyCode keyCode) const;
    // The first keycode producing `keysym` without modifiers on the current layout; 0 for none.
    KeyCode keyCodeOf(std::uint32_t keysym) const;
    bool hasKey(KeyCode keyCode) const;

    // The core protocol's modifier mask for `flags`; NumLock's own bit.
    std::uint16_t modifierMask(ModifierFlags flags) const;
    std::uint16_t numLockMask() const { return numLockMask_; }

    // Reloads the keymap when `event` says the keyboard or its mapping changed; true then.
    bool handleEvent(const xcb_generic_event_t& event);

  private:
    Keymap(std::shared_ptr<Connection> connection, xkb_context* context, std::int32_t deviceID,
           std::uint8_t eventBase);
    bool reload();
    void readModifierMapping();
    std::uint32_t currentGroup() const;
    std::uint32_t keysymInGroup(KeyCode keyCode, std::uint32_t group) const;

    const std::shared_ptr<Connection> connection_;
    xkb_context* context_;
    xkb_keymap* keymap_ = nullptr;
    const std::int32_t deviceID_;
    const std::uint8_t eventBase_;
    std::uint16_t altMask_ = XCB_MOD_MASK_1;
    std::uint16_t superMask_ = XCB_MOD_MASK_4;
    std::uint16_t numLockMask_ = XCB_MOD_MASK_2;
};

}  // namespace tovalo::x11
