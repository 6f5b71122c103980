// Global hot keys on a real X server: a grabbed combination fires once per release whichever
// window has the focus and whatever the Lock/NumLock state; a combination another client holds is
// refused without leaving a partial grab behind; the keymap answers what keys type on the current
// layout and follows a layout change.

#include "platform/x11/x11_hotkeys.h"

#include <xcb/xcb.h>
// xcb's XKB header names a field `explicit`, a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/x11/x11_keymap.h"
#include "x11_desktop_fixture.h"

namespace tovalo::x11::testing {
namespace {

class X11HotkeysTest : public X11DesktopTest {
  protected:
    void SetUp() override {
        X11DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Error error;
        keymap_ = Keymap::load(connection_, &error);
        ASSERT_TRUE(keymap_) << error.description;
        hotkeys_ = std::make_unique<X11Hotkeys>(events_, keymap_);
    }

    void TearDown() override {
        hotkeys_.reset();
        X11DesktopTest::TearDown();
    }

    KeyCode key(std::uint32_t keysym) {
        const KeyCode code = keymap_->keyCodeOf(keysym);
        EXPECT_NE(code, 0U) << "no key types keysym " << keysym;
        return code;
    }

    // A client of its own, as another program holding keys would be.
    std::shared_ptr<Connection> otherClient() {
        Error error;
        auto other = Connection::open(session_->displayName(), &error);
        EXPECT_TRUE(other) << error.description;
        return other;
    }

    bool grabs(Connection& client, KeyCode code, std::uint16_t modifiers) {
        return !client.check(xcb_grab_key_checked(client.get(), 1, client.root(), modifiers,
                                                  static_cast<xcb_keycode_t>(code),
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }

    // Presses with xdotool while the xterm has the focus, then waits for the handler.
    bool pressAndWait(const std::string& keys, const int& fired, int expected) {
        run({"xdotool", "key", keys});
        return pumpUntil([&] { return fired >= expected; }, 5s);
    }

    // Returns once every key event sent before it has been handled: X delivers in order, so
    // when a sentinel hot key pressed last has fired, whatever came earlier has been seen.
    void settle() {
        if (!sentinel_) {
            sentinel_ = hotkeys_->registerHotkey(
                {key(XKB_KEY_F12), ModifierFlag::control | ModifierFlag::shift},
                [this] { ++sentinelCount_; });
            ASSERT_TRUE(sentinel_->id) << "the sentinel hot key could not be grabbed";
        }
        const int expected = sentinelCount_ + 1;
        // Control-Alt-F12 would switch virtual terminals; modifiers held by the test are
        // released around the press and pressed again after it.
        run({"xdotool", "key", "--clearmodifiers", "ctrl+shift+F12"});
        ASSERT_TRUE(pumpUntil([&] { return sentinelCount_ >= expected; }, 5s));
    }

    // Caps Lock and NumLock on or off, as their keys would leave them.
    void setLocks(bool on) {
        const auto locks = static_cast<std::uint8_t>(XCB_MOD_MASK_LOCK | keymap_->numLockMask());
        connection_->check(xcb_xkb_latch_lock_state_checked(
            connection_->get(), XCB_XKB_ID_USE_CORE_KBD, locks, on ? locks : 0, 0, 0, 0, 0, 0));
    }

    std::shared_ptr<Keymap> keymap_;
    std::unique_ptr<X11Hotkeys> hotkeys_;
    std::optional<HotkeyRegistration> sentinel_;
    int sentinelCount_ = 0;
};

TEST_F(X11HotkeysTest, FiresOncePerReleaseWhateverTheFocusAndLockState) {
    const Client xterm = startXterm("focused");
    ASSERT_NE(xterm.window, XCB_WINDOW_NONE);
    run({"xdotool", "windowactivate", "--sync", hex(xterm.window)});

    int fired = 0;
    const auto registration = hotkeys_->registerHotkey(
        {key(XKB_KEY_k), ModifierFlag::control | ModifierFlag::alt}, [&] { ++fired; });
    ASSERT_TRUE(registration.id) << "grab refused";

    // The press alone arms it; the release fires.
    run({"xdotool", "keydown", "ctrl+alt+k"});
    settle();
    EXPECT_EQ(fired, 0) << "fired on the press";
    run({"xdotool", "keyup", "ctrl+alt+k"});
    ASSERT_TRUE(pumpUntil([&] { return fired == 1; }, 5s));

    // Every Lock/NumLock variant is ours: another program cannot take any of them.
    {
        auto other = otherClient();
        const std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
        const std::uint16_t numLock = keymap_->numLockMask();
        for (const std::uint16_t locks :
             {std::uint16_t{0}, std::uint16_t{XCB_MOD_MASK_LOCK}, numLock,
              static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)}) {
            EXPECT_FALSE(
                grabs(*other, key(XKB_KEY_k), static_cast<std::uint16_t>(controlAlt | locks)))
                << "variant with locks " << locks << " left free";
        }
    }

    // Caps Lock and NumLock on: the same combination still fires.
    setLocks(true);
    EXPECT_TRUE(pressAndWait("ctrl+alt+k", fired, 2)) << "missed with Caps Lock and NumLock on";
    setLocks(false);

    // Other modifiers are another combination.
    run({"xdotool", "key", "ctrl+alt+shift+k"});
    run({"xdotool", "key", "ctrl+k"});
    EXPECT_TRUE(pressAndWait("ctrl+alt+k", fired, 3));
    EXPECT_EQ(fired, 3);

    // Released: the combination goes back to the focused window and to other clients.
    hotkeys_->unregisterHotkey(*registration.id);
    run({"xdotool", "key", "ctrl+alt+k"});
    settle();
    EXPECT_EQ(fired, 3);
    auto other = otherClient();
    EXPECT_TRUE(grabs(*other, key(XKB_KEY_k), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
}

TEST_F(X11HotkeysTest, HoldingTheKeysIsOneRelease) {
    int fired = 0;
    ASSERT_TRUE(hotkeys_
                    ->registerHotkey({key(XKB_KEY_r), ModifierFlag::control | ModifierFlag::alt},
                                     [&] { ++fired; })
                    .id);
    // Count what the server sends while the keys are held: auto-repeat presses of the key.
    int presses = 0;
    int releases = 0;
    auto count = events_->subscribeAll([&](const xcb_generic_event_t& event) {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const std::uint8_t type = event.response_type & 0x7f;
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) &&
            key.detail == keymap_->keyCodeOf(XKB_KEY_r)) {
            (type == XCB_KEY_PRESS ? presses : releases) += 1;
        }
    });
    run({"xdotool", "keydown", "ctrl+alt+r"});
    if (!pumpUntil([&] { return presses >= 3; }, 5s)) {
        run({"xdotool", "keyup", "ctrl+alt+r"});
        GTEST_SKIP() << "this server does not repeat held keys";
    }
    run({"xdotool", "keyup", "ctrl+alt+r"});
    ASSERT_TRUE(pumpUntil([&] { return fired >= 1; }, 5s));
    settle();
    EXPECT_EQ(fired, 1) << presses << " presses, " << releases << " releases";
    EXPECT_EQ(releases, 1) << "auto-repeat sent releases while the key was held";
}

TEST_F(X11HotkeysTest, RefusesWhatIsHeldAndLeavesNoPartialGrab) {
    auto other = otherClient();
    const KeyCode j = key(XKB_KEY_j);
    const std::uint16_t controlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // The other program holds only the NumLock variant: three of our four grabs would succeed.
    ASSERT_TRUE(grabs(*other, j, static_cast<std::uint16_t>(controlAlt | keymap_->numLockMask())));

    int fired = 0;
    const auto refused =
        hotkeys_->registerHotkey({j, ModifierFlag::control | ModifierFlag::alt}, [&] { ++fired; });
    EXPECT_FALSE(refused.id);
    EXPECT_EQ(refused.error, HotkeyError::heldByAnotherClient);
    // None of our grabs stayed: a third program can take the plain variant.
    auto third = otherClient();
    EXPECT_TRUE(grabs(*third, j, controlAlt));
    run({"xdotool", "key", "ctrl+alt+j"});
    settle();
    EXPECT_EQ(fired, 0);

    struct Case {
        const char* name;
        KeyCombination combination;
        HotkeyError expected;
    };
    const auto first = hotkeys_->registerHotkey(
        {key(XKB_KEY_F7), static_cast<ModifierFlags>(ModifierFlag::super)}, [] {});
    ASSERT_TRUE(first.id);
    const Case cases[] = {
        {"this program holds it already",
         {key(XKB_KEY_F7), static_cast<ModifierFlags>(ModifierFlag::super)},
         HotkeyError::heldByAnotherClient},
        {"no such key",
         {0, static_cast<ModifierFlags>(ModifierFlag::control)},
         HotkeyError::invalidCombination},
        {"key code beyond the keyboard", {4096, 0}, HotkeyError::invalidCombination},
        {"unknown modifier bits", {key(XKB_KEY_F8), 0x100}, HotkeyError::invalidCombination},
    };
    for (const auto& c : cases) {
        const auto result = hotkeys_->registerHotkey(c.combination, [] {});
        EXPECT_FALSE(result.id) << c.name;
        EXPECT_EQ(result.error, c.expected) << c.name;
    }
}

TEST_F(X11HotkeysTest, GrabsFollowNumLockToItsNewModifierBit) {
    int fired = 0;
    ASSERT_TRUE(hotkeys_
                    ->registerHotkey({key(XKB_KEY_n), ModifierFlag::control | ModifierFlag::alt},
                                     [&] { ++fired; })
                    .id);
    const auto controlAltMod3 =
        static_cast<std::uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_3);
    auto other = otherClient();
    // NumLock moves from Mod2 to Mod3, as some keymaps have it.
    ASSERT_EQ(run({"xmodmap", "-e", "clear mod2", "-e", "add mod3 = Num_Lock"}).exitCode, 0);
    const bool moved = pumpUntil([&] { return keymap_->numLockMask() == XCB_MOD_MASK_3; }, 5s);
    // The grabs followed: the NumLock variant under the new bit is held.
    const bool taken = moved && !grabs(*other, key(XKB_KEY_n), controlAltMod3);
    run({"xmodmap", "-e", "clear mod3", "-e", "add mod2 = Num_Lock"});
    pumpUntil([&] { return keymap_->numLockMask() == XCB_MOD_MASK_2; }, 5s);
    EXPECT_TRUE(moved) << "the keymap did not see NumLock move";
    EXPECT_TRUE(taken) << "the grab was not renewed for NumLock's new bit";
    EXPECT_TRUE(pressAndWait("ctrl+alt+n", fired, 1));
}

TEST_F(X11HotkeysTest, KeymapTellsWhatKeysTypeOnTheCurrentLayout) {
    const KeyCode y = key(XKB_KEY_y);
    EXPECT_EQ(keymap_->character(key(XKB_KEY_a)), "a");
    EXPECT_EQ(keymap_->character(key(XKB_KEY_comma)), ",");
    EXPECT_EQ(keymap_->character(key(XKB_KEY_Return)), std::nullopt);
    EXPECT_EQ(keymap_->character(key(XKB_KEY_F5)), std::nullopt);
    EXPECT_EQ(keymap_->character(0), std::nullopt);

    // A German layout swaps Y and Z: the same key now types "z" (the keymap follows the change).
    auto follow = events_->subscribeAll(
        [&](const xcb_generic_event_t& event) { keymap_->handleEvent(event); });
    ASSERT_EQ(run({"setxkbmap", "-layout", "de"}).exitCode, 0);
    EXPECT_TRUE(pumpUntil([&] { return keymap_->character(y) == "z"; }, 5s))
        << "still types " << keymap_->character(y).value_or("nothing");
    run({"setxkbmap", "-layout", "us"});
    EXPECT_TRUE(pumpUntil([&] { return keymap_->character(y) == "y"; }, 5s));
}

}  // namespace
}  // namespace tovalo::x11::testing
