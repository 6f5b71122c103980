/*
 * Grabs each registered key combination on the root window in all four Lock and NumLock states,
 * arms it on a press whose modifiers match and runs its handler on the next release of that
 * keycode. The constructor subscribes to every event of the source, so key events and keymap
 * notifications all pass through handleEvent. `grabs_` holds one Grab per id: the combination, the
 * core mask last grabbed and the armed flag. When the keymap reports a change, regrabAll
 * recomputes each mask and grabs again. The destructor drops the subscription, then releases every
 * grab.
 */
#include "platform/x11/x11_hotkeys.h"

// xcb's XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <array>
#include <utility>
#include <vector>

#include "base/debug_log.h"

namespace tovalo::x11 {
namespace {

// The X protocol's BadAccess error code, which a key grab returns when another client already
// holds that key and modifier combination.
constexpr std::uint8_t kBadAccess = 10;

// The modifier bits a hot key's state is compared on: Shift, Control and Mod1..Mod5.
constexpr std::uint16_t kModifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                        XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                        XCB_MOD_MASK_5;

// The four masks a grab must cover, for example Control (4) with NumLock on Mod2 (16) gives 4, 6,
// 20 and 22. When `numLock` is 0 the list holds each of two masks twice.
std::array<std::uint16_t, 4> lockVariants(std::uint16_t mask, std::uint16_t numLock) {
    return {mask, static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK),
            static_cast<std::uint16_t>(mask | numLock),
            static_cast<std::uint16_t>(mask | XCB_MOD_MASK_LOCK | numLock)};
}

}  // namespace

X11Hotkeys::X11Hotkeys(std::shared_ptr<X11EventSource> events, std::shared_ptr<Keymap> keymap)
    : events_(std::move(events)), keymap_(std::move(keymap)) {
    xcb_connection_t* c = events_->connection()->get();
    // Without this a held key sends a release before every repeated press, each a "release".
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // Asks to change the flag (mask) and set it (value); the reply's value says whether the server
    // now has it set.
    Reply<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
        c, xcb_xkb_per_client_flags(c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    if (!flags || (flags->value & flag) == 0) {
        TOVALO_DEBUG_LOG("Hotkeys", "no detectable auto-repeat: a held hot key may fire again");
    }
    // Every event passes through handleEvent, including the keymap notifications that lead to
    // regrabAll.
    subscription_ =
        events_->subscribeAll([this](const xcb_generic_event_t& event) { handleEvent(event); });
}

X11Hotkeys::~X11Hotkeys() {
    // Dropped first so no event reaches handleEvent while the grabs are torn down.
    subscription_.reset();
    for (const auto& [id, grab] : grabs_) {
        ungrabKey(grab.combination.keyCode, grab.mask);
    }
    // xcb_ungrab_key requests are only buffered; without the flush the server might not see them
    // before the connection goes.
    events_->connection()->flush();
}

HotkeyRegistration X11Hotkeys::registerHotkey(const KeyCombination& combination,
                                              Handler onRelease) {
    if (events_->connection()->hasFailed()) {
        return {std::nullopt, HotkeyError::unavailable};
    }
    // Modifier flags outside `allModifierFlags` are refused rather than silently dropped by
    // modifierMask.
    if (!keymap_->hasKey(combination.keyCode) || (combination.modifiers & ~allModifierFlags) != 0) {
        return {std::nullopt, HotkeyError::invalidCombination};
    }
    // A combination this object already holds is refused with the same error as one held by
    // another client.
    for (const auto& [id, grab] : grabs_) {
        if (grab.combination == combination) {
            return {std::nullopt, HotkeyError::heldByAnotherClient};
        }
    }
    const std::uint16_t mask = keymap_->modifierMask(combination.modifiers);
    if (const auto error = grabKey(combination.keyCode, mask)) {
        return {std::nullopt, error};
    }
    const HotkeyID id = nextID_++;
    grabs_.emplace(id, Grab{combination, mask, std::move(onRelease)});
    return {id, std::nullopt};
}

void X11Hotkeys::unregisterHotkey(HotkeyID id) {
    const auto found = grabs_.find(id);
    if (found == grabs_.end()) {
        return;
    }
    ungrabKey(found->second.combination.keyCode, found->second.mask);
    grabs_.erase(found);
    events_->connection()->flush();
}

std::optional<HotkeyError> X11Hotkeys::grabKey(KeyCode keyCode, std::uint16_t mask) {
    const auto& connection = events_->connection();
    std::vector<xcb_void_cookie_t> cookies;
    for (const std::uint16_t modifiers : lockVariants(mask, keymap_->numLockMask())) {
        // All four requests go out before any is checked, so their replies come back in a single
        // round trip.
        cookies.push_back(xcb_grab_key_checked(connection->get(), 1, connection->root(), modifiers,
                                               static_cast<xcb_keycode_t>(keyCode),
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    std::optional<HotkeyError> failure;
    for (const auto cookie : cookies) {
        // Only the first error decides the result; later ones are still checked so every cookie is
        // consumed.
        if (const auto error = connection->check(cookie); error && !failure) {
            failure = error->errorCode == kBadAccess ? HotkeyError::heldByAnotherClient
                                                     : HotkeyError::invalidCombination;
        }
    }
    if (failure) {
        // Ungrabbing never touches another client's grab, so undoing all four is safe.
        ungrabKey(keyCode, mask);
        connection->flush();
    }
    return failure;
}

void X11Hotkeys::ungrabKey(KeyCode keyCode, std::uint16_t mask) {
    const auto& connection = events_->connection();
    for (const std::uint16_t modifiers : lockVariants(mask, keymap_->numLockMask())) {
        xcb_ungrab_key(connection->get(), static_cast<xcb_keycode_t>(keyCode), connection->root(),
                       modifiers);
    }
}

void X11Hotkeys::regrabAll() {
    for (auto& [id, grab] : grabs_) {
        // Computed from the new keymap, whose modifier bits may have moved.
        const std::uint16_t mask = keymap_->modifierMask(grab.combination.modifiers);
        // The old NumLock bit is gone with the old keymap; AnyModifier clears every variant.
        xcb_ungrab_key(events_->connection()->get(),
                       static_cast<xcb_keycode_t>(grab.combination.keyCode),
                       events_->connection()->root(), XCB_MOD_MASK_ANY);
        grab.mask = mask;
        grab.isPressed = false;
        // On failure the Grab stays registered with its new mask but holds no grab, so it never
        // arms until a later keymap change grabs it again.
        if (grabKey(grab.combination.keyCode, mask)) {
            TOVALO_DEBUG_LOG("Hotkeys",
                             "a hot key could not be grabbed again after a keymap change",
                             {{"keycode", std::to_string(grab.combination.keyCode)}});
        }
    }
    events_->connection()->flush();
}

void X11Hotkeys::handleEvent(const xcb_generic_event_t& event) {
    // Masking off the high bit treats events sent with SendEvent like those from the server.
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_KEY_PRESS) {
        const auto& press = reinterpret_cast<const xcb_key_press_event_t&>(event);
        // Lock is not among kModifierBits and NumLock is removed here, so a press with Caps Lock
        // or NumLock on compares equal to the stored mask.
        const std::uint16_t state = press.state & kModifierBits & ~keymap_->numLockMask();
        for (auto& [id, grab] : grabs_) {
            // More than one grab could match only if two held the same keycode and mask; each one
            // is armed.
            if (grab.combination.keyCode == press.detail && grab.mask == state) {
                grab.isPressed = true;
            }
        }
        return;
    }
    if (type == XCB_KEY_RELEASE) {
        const auto& release = reinterpret_cast<const xcb_key_release_event_t&>(event);
        for (auto& [id, grab] : grabs_) {
            // Release matches by keycode alone; only the first armed grab in id order fires.
            if (grab.combination.keyCode == release.detail && grab.isPressed) {
                grab.isPressed = false;
                // The handler may unregister this or other hot keys.
                const Handler handler = grab.onRelease;
                if (handler) {
                    handler();
                }
                return;
            }
        }
        return;
    }
    // Events other than key presses and releases go to the keymap, which returns true when its
    // mapping changed.
    if (keymap_->handleEvent(event)) {
        regrabAll();
    }
}

}  // namespace tovalo::x11
