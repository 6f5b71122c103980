/*
 * Takes the keyboard for the lifetime of a KeyboardGrab: the constructor finds every keycode
 * mapped to the Escape keysym, tries an active grab of the whole keyboard and, when that is
 * refused, falls back to passive grabs of those keycodes in each Lock and NumLock combination.
 * `mode_` records which grab is held and drives both retryWholeKeyboard and the destructor, which
 * releases exactly that grab and waits for the server to process it.
 */
#include "platform/x11/x11_keyboard_grab.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/debug_log.h"
#include "platform/x11/x11_connection.h"

namespace tovalo::x11 {
namespace {

constexpr xcb_keysym_t kEscapeKeysym = 0xff1b;

// NumLock is Mod2 on every common layout; Lock is Caps Lock. A passive grab matches modifiers
// exactly, so each combination needs its own.
constexpr std::array<std::uint16_t, 4> kLockCombinations{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                         XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

std::vector<xcb_keycode_t> escapeKeycodesOf(xcb_connection_t* connection) {
    std::vector<xcb_keycode_t> keycodes;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // With the usual keycode range of 8 to 255 this is 248, which fits the 8-bit count of the
    // request.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr));
    if (!mapping || mapping->keysyms_per_keycode == 0) {
        return keycodes;
    }
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The keysyms are one flat table, `keysyms_per_keycode` per keycode; for example with 7 per
    // keycode, index 63 belongs to keycode min_keycode + 9.
    for (int i = 0; i < length; ++i) {
        if (keysyms[i] == kEscapeKeysym) {
            const auto keycode =
                static_cast<xcb_keycode_t>(setup->min_keycode + i / mapping->keysyms_per_keycode);
            // Escape may sit in several columns of one keycode, so each keycode is kept once.
            if (std::find(keycodes.begin(), keycodes.end(), keycode) == keycodes.end()) {
                keycodes.push_back(keycode);
            }
        }
    }
    return keycodes;
}

}  // namespace

std::unique_ptr<KeyboardGrab> KeyboardGrab::acquire(xcb_connection_t* connection,
                                                    xcb_window_t root) {
    return std::unique_ptr<KeyboardGrab>(new KeyboardGrab(connection, root));
}

KeyboardGrab::KeyboardGrab(xcb_connection_t* connection, xcb_window_t root)
    : connection_(connection), root_(root), escapeKeycodes_(escapeKeycodesOf(connection)) {
    const std::uint8_t status = grabWholeKeyboard();
    if (status == XCB_GRAB_STATUS_SUCCESS) {
        mode_ = Mode::wholeKeyboard;
        return;
    }
    TOVALO_DEBUG_LOG("Picker", "keyboard grab failed; grabbing Escape alone",
                     {{"status", static_cast<std::int64_t>(status)}});
    grabEscapeOnly();
}

// The grab's status; 0xff when the server did not answer.
std::uint8_t KeyboardGrab::grabWholeKeyboard() {
    Reply<xcb_grab_keyboard_reply_t> reply(
        xcb_grab_keyboard_reply(connection_,
                                xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr));
    // 0xff is no grab status the server sends, so a missing reply never counts as success.
    return reply ? reply->status : std::uint8_t{0xff};
}

bool KeyboardGrab::retryWholeKeyboard() {
    if (mode_ == Mode::wholeKeyboard) {
        return true;
    }
    // Also tried from Mode::none, where no Escape grab exists to remove.
    if (grabWholeKeyboard() != XCB_GRAB_STATUS_SUCCESS) {
        return false;
    }
    // The Escape grabs are removed only after the whole keyboard is held, so Escape is covered at
    // every moment.
    if (mode_ == Mode::escapeOnly) {
        ungrabEscape();
    }
    mode_ = Mode::wholeKeyboard;
    TOVALO_DEBUG_LOG("Picker", "keyboard grabbed after all");
    return true;
}

void KeyboardGrab::grabEscapeOnly() {
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keycode : escapeKeycodes_) {
        for (const std::uint16_t modifiers : kLockCombinations) {
            cookies.push_back(xcb_grab_key_checked(connection_, 1, root_, modifiers, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // No Escape keycode at all also counts as refused, leaving the mode at none.
    bool refused = cookies.empty();
    for (const auto cookie : cookies) {
        // Each error is wrapped so it is freed; any single failure marks the whole set refused.
        if (Reply<xcb_generic_error_t> error{xcb_request_check(connection_, cookie)}) {
            refused = true;
        }
    }
    if (refused) {
        // Leave no partial set behind: Escape would work with some lock states only.
        ungrabEscape();
        TOVALO_DEBUG_LOG("Picker", "Escape cannot be grabbed either; Escape will not cancel");
        return;
    }
    mode_ = Mode::escapeOnly;
}

// Exactly the combinations grabbed, so other grabs of this client on the same key stay.
void KeyboardGrab::ungrabEscape() {
    for (const xcb_keycode_t keycode : escapeKeycodes_) {
        for (const std::uint16_t modifiers : kLockCombinations) {
            xcb_ungrab_key(connection_, keycode, root_, modifiers);
        }
    }
    // The ungrab requests are unchecked and only buffered until this flush.
    xcb_flush(connection_);
}

KeyboardGrab::~KeyboardGrab() {
    switch (mode_) {
        case Mode::wholeKeyboard:
            // Not flushed here; the reply request below flushes it.
            xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
            break;
        case Mode::escapeOnly:
            ungrabEscape();
            break;
        // Nothing was grabbed, so no round trip is needed.
        case Mode::none:
            return;
    }
    // One round trip: once this returns the server has let go, so a key typed right after
    // the selection ends (a script after `tovalo ctl select`) reaches its window.
    Reply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// A linear scan; the list holds very few keycodes.
bool KeyboardGrab::isEscape(xcb_keycode_t keycode) const {
    return std::find(escapeKeycodes_.begin(), escapeKeycodes_.end(), keycode) !=
           escapeKeycodes_.end();
}

}  // namespace tovalo::x11
